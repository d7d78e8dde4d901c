// Square root and floor of every lane by the processor's own instructions
// (every width compiled here has SSE4.1's round): the IEEE results, the same
// bits as std::sqrt of each lane and as an exact floor that keeps -0, NaN and
// whole values as they are. For sources listed with lumeq_simd_sources only.
#pragma once

#include <immintrin.h>

#include "simd/vectors.hpp"

namespace lumeq::simd::LUMEQ_SIMD_TARGET {

LUMEQ_SIMD_INLINE Floats sqrtLanes(Floats v) {
#if LUMEQ_SIMD_BYTES == 64
    return _mm512_mask_sqrt_ps(v, static_cast<__mmask16>(-1), v);  // (the unmasked form trips GCC 12's warnings)
#elif LUMEQ_SIMD_BYTES == 32
    return _mm256_sqrt_ps(v);
#else
    return _mm_sqrt_ps(v);
#endif
}

LUMEQ_SIMD_INLINE Floats floorLanes(Floats v) {
#if LUMEQ_SIMD_BYTES == 64
    return _mm512_mask_floor_ps(v, static_cast<__mmask16>(-1), v);
#elif LUMEQ_SIMD_BYTES == 32
    return _mm256_floor_ps(v);
#else
    return _mm_floor_ps(v);
#endif
}

}  // namespace lumeq::simd::LUMEQ_SIMD_TARGET
