// The Scribble kernels compiled with the project for backends that take
// bytecode made ahead (gpu/built_kernels.hpp). Windows: the DXBC in dxbc/,
// made by scripts/make-dxbc.sh. Linux: nothing here, as the SPIR-V library
// (cmake/SpirvKernels.cmake) registers itself.
#pragma once

namespace lumeq::scribble {

// Registers them under kScribbleKernelSource; any number of calls, from any thread.
void registerBuiltKernels();

}  // namespace lumeq::scribble
