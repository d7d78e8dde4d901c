// Gathers, square root and floor of every lane by the processor's own instructions
// (every width compiled here has SSE4.1's round): the IEEE results, the same
// bits as std::sqrt of each lane and as an exact floor that keeps -0, NaN and
// whole values as they are; the kernels' prelude's min, max, clamp and
// conversions of floor and ceil to int, lane by lane; and e^x of every lane,
// the project's own float exp (gpu/cpu/float_math.hpp) operation by operation
// in double lanes, so each lane has its bits. For sources listed with
// lumeq_simd_sources only.
#pragma once

#include <immintrin.h>

#include <cstring>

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

// The prelude's float max and min: the operand that is a number where one
// is NaN.
LUMEQ_SIMD_INLINE Floats largerOf(Floats a, Floats b) { return ((a > b) | (b != b)) ? a : b; }
LUMEQ_SIMD_INLINE Floats smallerOf(Floats a, Floats b) { return ((a < b) | (b != b)) ? a : b; }
LUMEQ_SIMD_INLINE Ints largerOf(Ints a, Ints b) { return b > a ? b : a; }
LUMEQ_SIMD_INLINE Ints smallerOf(Ints a, Ints b) { return b < a ? b : a; }

// The prelude's clamp(v, lo, hi) of numbers lo and hi: v > lo ? v : lo, then
// low < hi ? low : hi (a NaN v gives lo).
LUMEQ_SIMD_INLINE Floats clampTo(Floats v, Floats lo, Floats hi) {
    const Floats low = v > lo ? v : lo;
    return low < hi ? low : hi;
}
LUMEQ_SIMD_INLINE Floats clampToUnit(Floats v) { return clampTo(v, splat<Floats>(0.0f), splat<Floats>(1.0f)); }

// (int)ceil(v) and (int)floor(v) of the prelude, for v a number below 2^23
// in magnitude: truncate, then step up or down where truncation went the
// other way. (The prelude's signed zeros do not survive the conversion to
// int either.)
LUMEQ_SIMD_INLINE Ints ceilingToInt(Floats v) {
    const Ints t = __builtin_convertvector(v, Ints);
    return t + (__builtin_convertvector(t, Floats) < v ? splat<Ints>(1) : splat<Ints>(0));
}
LUMEQ_SIMD_INLINE Ints floorToInt(Floats v) {
    const Ints t = __builtin_convertvector(v, Ints);
    return t - (__builtin_convertvector(t, Floats) > v ? splat<Ints>(1) : splat<Ints>(0));
}

LUMEQ_SIMD_INLINE Ints bitsOf(Floats v) {
    Ints bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// Lanes that are not numbers (float_math's isNan).
LUMEQ_SIMD_INLINE Ints nanLanes(Floats x) { return (bitsOf(x) & 0x7FFFFFFF) > 0x7F800000; }

// float_math's roundToInteger: to nearest for |x| < 2^52.
LUMEQ_SIMD_INLINE Doubles roundToInteger(Doubles x) {
    const Doubles shift = splat<Doubles>(6755399441055744.0);
    return (x + shift) - shift;
}

// float_math's powerOfTwo(k) for k in [-1074, 1023].
LUMEQ_SIMD_INLINE Doubles powerOfTwo(Vector<int64_t> k) {
    using Longs = Vector<int64_t>;
    const Longs normal = (k + 1023) << 52;
    const Longs subnormal = Longs{} + 1;
    const Longs tiny = subnormal << ((k < -1022 ? k : Longs{} - 1022) + 1074);
    const Longs bits = k < -1022 ? tiny : normal;
    Doubles v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// float_math's expDouble, for lanes with |x| < 746.
LUMEQ_SIMD_INLINE Doubles expDouble(Doubles x) {
    using Longs = Vector<int64_t>;
    constexpr double kLog2e = 1.44269504088896338700e+00;
    constexpr double kLn2Hi = 6.93147180369123816490e-01;
    constexpr double kLn2Lo = 1.90821492927058770002e-10;
    const Doubles k = roundToInteger(x * kLog2e);
    const Doubles r = (x - k * kLn2Hi) - k * kLn2Lo;
    Doubles p = splat<Doubles>(1.0 / 3628800.0);
    p = p * r + 1.0 / 362880.0;
    p = p * r + 1.0 / 40320.0;
    p = p * r + 1.0 / 5040.0;
    p = p * r + 1.0 / 720.0;
    p = p * r + 1.0 / 120.0;
    p = p * r + 1.0 / 24.0;
    p = p * r + 1.0 / 6.0;
    p = p * r + 0.5;
    p = p * r + 1.0;
    p = p * r + 1.0;
    const Longs ki = __builtin_convertvector(__builtin_convertvector(k, Ints), Longs);
    const Longs half = ki / 2;
    return p * powerOfTwo(half) * powerOfTwo(ki - half);
}

// float_math's exp: NaN stays, above 89 infinity, below -104 zero.
LUMEQ_SIMD_INLINE Floats expLanes(Floats x) {
    const Ints nan = nanLanes(x);
    const Ints over = x > 89.0f;
    const Ints under = x < -104.0f;
    const Ints special = nan | over | under;
    const Doubles e = expDouble(__builtin_convertvector(special ? splat<Floats>(0.0f) : x, Doubles));
    const Floats usual = __builtin_convertvector(e, Floats);
    return nan ? x : over ? splat<Floats>(__builtin_inff()) : under ? splat<Floats>(0.0f) : usual;
}

}  // namespace lumeq::simd::LUMEQ_SIMD_TARGET
