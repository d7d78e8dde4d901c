/*
 * Physical memory from sysconf, as page count times page size.
 */
#include "gpu/cpu/physical_memory.hpp"

#include <unistd.h>

namespace lumeq::gpu::cpu {

uint64_t physicalMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    // Widened before multiplying: 1048576 pages of 4096 bytes overflow 32 bits.
    return uint64_t(pages) * uint64_t(pageSize);
}

}  // namespace lumeq::gpu::cpu
