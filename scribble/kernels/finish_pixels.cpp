#include "scribble/kernels/finish_pixels.hpp"

#include "simd/per_width.hpp"

namespace lumeq::scribble {

// Defined once per width by finish_pixels_simd.cpp.
LUMEQ_SIMD_PER_WIDTH_LOOKUP(const FinishPixelsAtWidth, kFinishPixels, finishPixelsTableFor)

FinishPixelsAtWidth finishPixelsFor(simd::SimdWidth width) {
    const FinishPixelsAtWidth* table = finishPixelsTableFor(width);
    return table ? *table : nullptr;
}

}  // namespace lumeq::scribble
