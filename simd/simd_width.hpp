// The vector width that per-width code runs at: the widest the processor and
// the operating system support, among the widths the build compiled.
#pragma once

namespace lumeq::simd {

enum class SimdWidth : int {
    scalar = 0,  // no vector code: the plain C++ forms
    sse4 = 1,  // 128-bit vectors (SSE4.1)
    avx2 = 2,  // 256-bit vectors (AVX2)
    avx512 = 3,  // 512-bit vectors (AVX-512 F, BW, DQ, VL)
};

inline constexpr SimdWidth kAllSimdWidths[] = {SimdWidth::scalar, SimdWidth::sse4, SimdWidth::avx2, SimdWidth::avx512};
// The widths with vector code of their own.
inline constexpr SimdWidth kVectorSimdWidths[] = {SimdWidth::sse4, SimdWidth::avx2, SimdWidth::avx512};

// The widest width this processor runs and this build has code for, found
// once per process.
SimdWidth supportedSimdWidth();

// The width per-width code dispatches on: supportedSimdWidth(), unless a test
// has forced a narrower one (simd/simd_seams.hpp).
SimdWidth activeSimdWidth();

const char* simdWidthName(SimdWidth width);

}  // namespace lumeq::simd
