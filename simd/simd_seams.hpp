// For tests and benchmarks only: run every per-width kernel at a chosen width,
// so that each width's code is checked on a processor that supports wider.
// The plug-ins never force a width.
#pragma once

#include "simd/simd_width.hpp"

namespace lumeq::simd::detail {

// False, and nothing changed, when the processor or the build cannot run the
// width. Process-wide; meant to be set while no kernel runs.
bool forceSimdWidth(SimdWidth width);

// Back to supportedSimdWidth().
void stopForcingSimdWidth();

}  // namespace lumeq::simd::detail
