#include "machine/usable_cpus.hpp"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <bit>
#include <thread>

namespace lumeq::machine {

unsigned usableCpuCount() {
    const unsigned machine = std::max(1u, std::thread::hardware_concurrency());
    // A process with threads in several processor groups (more than 64 CPUs)
    // gets no mask (zero): the machine's count stands there.
    DWORD_PTR processMask = 0;
    DWORD_PTR systemMask = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask) || processMask == 0) return machine;
    return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(processMask)));
}

}  // namespace lumeq::machine
