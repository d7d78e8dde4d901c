/*
 * Physical memory as GlobalMemoryStatusEx reports it.
 */
#include "gpu/cpu/physical_memory.hpp"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace lumeq::gpu::cpu {

uint64_t physicalMemoryBytes() {
    MEMORYSTATUSEX status{};
    // The call fails unless dwLength already holds the structure's size.
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return 0;
    return status.ullTotalPhys;
}

}  // namespace lumeq::gpu::cpu
