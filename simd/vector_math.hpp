// Gathers, square root and floor of every lane by the processor's own instructions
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

// Lane i: base[index[i]] where lane i of mask is set (-1), else 0; lanes
// left out are not read. The processor's gather where the width has one.
LUMEQ_SIMD_INLINE Floats gatherLanes(const float* base, Ints index, Ints mask) {
#if LUMEQ_SIMD_BYTES == 64
    return _mm512_mask_i32gather_ps(_mm512_setzero_ps(), _mm512_movepi32_mask((__m512i)mask), (__m512i)index, base, 4);
#elif LUMEQ_SIMD_BYTES == 32
    const Floats maskBits = (Floats)mask;
    return _mm256_mask_i32gather_ps(_mm256_setzero_ps(), base, (__m256i)index, maskBits, 4);
#else
    Floats v{};
    for (int i = 0; i < kLanes; ++i)
        if (mask[i]) v[i] = base[index[i]];
    return v;
#endif
}

}  // namespace lumeq::simd::LUMEQ_SIMD_TARGET
