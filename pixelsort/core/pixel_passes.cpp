#include "pixelsort/core/pixel_passes.hpp"

#include "simd/per_width.hpp"

namespace lumeq::pixelsort {

// The tables are defined once per width by pixel_passes_simd.cpp.
LUMEQ_SIMD_PER_WIDTH_LOOKUP(const PixelPasses, kPixelPasses, pixelPassesFor)

}  // namespace lumeq::pixelsort
