// The Scribble kernels compiled as C++, for the CPU device.
#pragma once

namespace lumeq::scribble {

// Hands the kernels to the CPU device (gpu/cpu/native_kernels.hpp), whose
// compileKernel then takes kScribbleKernelSource. Any number of calls, from
// any thread.
void registerCpuKernels();

}  // namespace lumeq::scribble
