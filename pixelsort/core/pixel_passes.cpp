#include "pixelsort/core/pixel_passes.hpp"

namespace lumeq::pixelsort {

#if LUMEQ_SIMD_TARGETS
// Defined once per width by pixel_passes_simd.cpp.
namespace sse4 {
extern const PixelPasses kPixelPasses;
}
namespace avx2 {
extern const PixelPasses kPixelPasses;
}
namespace avx512 {
extern const PixelPasses kPixelPasses;
}
#endif

const PixelPasses* pixelPassesFor(simd::SimdWidth width) {
#if LUMEQ_SIMD_TARGETS
    switch (width) {
        case simd::SimdWidth::sse4: return &sse4::kPixelPasses;
        case simd::SimdWidth::avx2: return &avx2::kPixelPasses;
        case simd::SimdWidth::avx512: return &avx512::kPixelPasses;
        case simd::SimdWidth::scalar: break;
    }
#else
    (void)width;
#endif
    return nullptr;
}

}  // namespace lumeq::pixelsort
