// The CPU device behind the engine's GPU API (gpu_api.hpp): buffers in host
// memory, the C++ kernels registered with it (native_kernels.hpp), and a
// dispatch that runs its thread groups on a pool of worker threads, claimed
// one group at a time, before it returns; getData therefore finds every
// query passed. Failures read " CpuResult=" and the signed code with its
// meaning.
#pragma once

#include "gpu/gpu_api.hpp"

namespace lumeq::gpu::cpu {

inline constexpr GpuResult kCpuOutOfMemory = -1;
inline constexpr GpuResult kCpuInvalidCall = -2;
inline constexpr GpuResult kCpuUnknownKernel = -3;

// Lives for the whole process.
GpuApi& cpuApi();

// What one device may hold in all: half the machine's physical memory, at
// least 1 GiB; the largest buffer is the API's 32-bit byte width.
uint64_t cpuMemoryBudget();

}  // namespace lumeq::gpu::cpu
