// The machine's physical memory in bytes, 0 when the system does not say.
#pragma once

#include <cstdint>

namespace lumeq::gpu::cpu {

uint64_t physicalMemoryBytes();

}  // namespace lumeq::gpu::cpu
