// For tests and benchmarks only: the CPU device's "trace" stamping through
// the kernel text's own segment() (a locked add a pixel, as compiled from
// the text) instead of by tiles, to compare the two. The plug-ins never set it.
#pragma once

namespace lumeq::scribble::detail {

// Process-wide; meant to be set while no kernel runs.
void stampWithTheKernelText(bool yes);

}  // namespace lumeq::scribble::detail
