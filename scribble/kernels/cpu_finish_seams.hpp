// For tests and benchmarks only: which form of "finish" the CPU device runs,
// so that the form in lanes can be checked and timed against the kernel text
// compiled as C++. The plug-ins never change it.
#pragma once

namespace lumeq::scribble::detail {

enum class CpuFinishForm { inLanes, kernelText };

// Process-wide; meant to be set while no kernel runs.
void useCpuFinishForm(CpuFinishForm form);

}  // namespace lumeq::scribble::detail
