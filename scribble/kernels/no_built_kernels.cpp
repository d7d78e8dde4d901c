// Builds without DXBC of the kernels: Linux, whose SPIR-V registers itself,
// and a Windows build whose DXBC no longer follows the kernel text.
#include "scribble/kernels/scribble_built_kernels.hpp"

namespace lumeq::scribble {

void registerBuiltKernels() {}

}  // namespace lumeq::scribble
