/*
 * Detects the processor's widest usable vector width on first request and keeps it for the
 * process. One atomic can hold a forced width, which dispatch reads first, falling back to the
 * detected one when it is negative.
 */
#include "simd/simd_width.hpp"

#include <atomic>

#include "simd/simd_seams.hpp"

namespace lumeq::simd {

namespace {

SimdWidth detectWidth() {
#if LUMEQ_SIMD_TARGETS && (defined(__GNUC__) || defined(__clang__))
    // The compiler's run-time library asks the processor (cpuid) and whether
    // the system saves the wider registers (xgetbv), on Linux and Windows alike.
    __builtin_cpu_init();
    // All four subsets are required together: a processor with only some of them drops to the AVX2
    // test.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512vl"))
        return SimdWidth::avx512;
    if (__builtin_cpu_supports("avx2")) return SimdWidth::avx2;
    if (__builtin_cpu_supports("sse4.1")) return SimdWidth::sse4;
#endif
    // Also the answer when the build has no vector targets, so only scalar can then be forced.
    return SimdWidth::scalar;
}

// -1: not forced.
std::atomic<int> forced{-1};

}  // namespace

SimdWidth supportedSimdWidth() {
    static const SimdWidth width = detectWidth();
    return width;
}

SimdWidth activeSimdWidth() {
    // Loaded once, so the sign test and the cast see the same value.
    const int f = forced.load(std::memory_order_relaxed);
    return f < 0 ? supportedSimdWidth() : static_cast<SimdWidth>(f);
}

const char* simdWidthName(SimdWidth width) {
    switch (width) {
        case SimdWidth::scalar: return "scalar";
        case SimdWidth::sse4: return "sse4";
        case SimdWidth::avx2: return "avx2";
        case SimdWidth::avx512: return "avx512";
    }
    return "unknown";
}

namespace detail {

bool forceSimdWidth(SimdWidth width) {
    // Relies on enumerators rising with width: where avx2 (2) is supported, avx512 (3) is refused.
    if (static_cast<int>(width) > static_cast<int>(supportedSimdWidth())) return false;
    forced.store(static_cast<int>(width), std::memory_order_relaxed);
    return true;
}

void stopForcingSimdWidth() { forced.store(-1, std::memory_order_relaxed); }

}  // namespace detail

}  // namespace lumeq::simd
