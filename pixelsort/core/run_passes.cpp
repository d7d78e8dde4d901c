#include "pixelsort/core/run_passes.hpp"

#include "simd/per_width.hpp"

namespace lumeq::pixelsort {

// The tables are defined once per width by run_passes_simd.cpp.
LUMEQ_SIMD_PER_WIDTH_LOOKUP(const RunPasses, kRunPasses, runPassesFor)

}  // namespace lumeq::pixelsort
