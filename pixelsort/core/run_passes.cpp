#include "pixelsort/core/run_passes.hpp"

namespace lumeq::pixelsort {

#if LUMEQ_SIMD_TARGETS
// Defined once per width by run_passes_simd.cpp.
namespace sse4 {
extern const RunPasses kRunPasses;
}
namespace avx2 {
extern const RunPasses kRunPasses;
}
namespace avx512 {
extern const RunPasses kRunPasses;
}
#endif

const RunPasses* runPassesFor(simd::SimdWidth width) {
#if LUMEQ_SIMD_TARGETS
    switch (width) {
        case simd::SimdWidth::sse4: return &sse4::kRunPasses;
        case simd::SimdWidth::avx2: return &avx2::kRunPasses;
        case simd::SimdWidth::avx512: return &avx512::kRunPasses;
        case simd::SimdWidth::scalar: break;
    }
#else
    (void)width;
#endif
    return nullptr;
}

}  // namespace lumeq::pixelsort
