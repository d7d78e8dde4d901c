// For tests and benchmarks only: which form of "flow" the CPU device runs,
// so that the form by tables can be checked and timed against the kernel
// text compiled as C++. The plug-ins never change it.
#pragma once

namespace lumeq::scribble::detail {

// byTablesFromSource: the tables with every tap's luminance read from the
// source, the path a worker takes rather than wait for another's rows.
enum class CpuFlowForm { byTables, byTablesFromSource, kernelText };

// Process-wide; meant to be set while no kernel runs.
void useCpuFlowForm(CpuFlowForm form);

}  // namespace lumeq::scribble::detail
