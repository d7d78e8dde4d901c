// The transcendental functions of the CPU kernels, written here rather than
// taken from the C library, so that every build (Linux and Windows, any libm)
// computes the same bits. Each takes and gives float; inside they work in
// double, operation by operation in a fixed order (no contraction), which
// keeps them within about one float ulp over the ranges the kernels use.
//
// Range reduction of sin and cos is exact to about 2^-100 for |x| < 1.5e8;
// past that an exact remainder by a double 2 pi comes first, so accuracy
// degrades with |x| (as on a GPU) while the result stays defined and in
// [-1, 1]. Special values follow IEEE (NaN in, NaN out; sin and cos of an
// infinity are NaN).
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace lumeq::gpu::cpu::math {

namespace detail {

inline constexpr double kTwoOverPi = 6.36619772367581382433e-01;
// pi/2 in three parts of 26, 26 and 53 bits: k times either of the first two
// is exact for k < 2^27.
inline constexpr double kPiOver2Part1 = 1.5707963109016418e+00;
inline constexpr double kPiOver2Part2 = 1.5893254712295857e-08;
inline constexpr double kPiOver2Part3 = 6.123233995736766e-17;
inline constexpr float kLargeArgument = 1.5e8f;
inline constexpr double kTwoPi = 6.28318530717958623200e+00;

inline bool isNan(float x) { return (std::bit_cast<uint32_t>(x) & 0x7FFFFFFFu) > 0x7F800000u; }
inline bool isInfOrNan(float x) { return (std::bit_cast<uint32_t>(x) & 0x7F800000u) == 0x7F800000u; }

// Round to nearest for |x| < 2^52, without the rounding mode or the C library.
inline double roundToInteger(double x) {
    constexpr double kShift = 6755399441055744.0;  // 1.5 * 2^52
    return (x + kShift) - kShift;
}

// sin and cos on [-pi/4, pi/4] (minimax polynomials for float accuracy).
inline double sinKernel(double x) {
    constexpr double s1 = -1.66666666416265235595e-01;
    constexpr double s2 = 8.33332938588946318e-03;
    constexpr double s3 = -1.98393348360966317347e-04;
    constexpr double s4 = 2.71831149398982190640e-06;
    const double z = x * x;
    const double w = z * z;
    const double r = s3 + z * s4;
    const double s = z * x;
    return (x + s * (s1 + z * s2)) + s * w * r;
}

inline double cosKernel(double x) {
    constexpr double c0 = -4.99999997251031003120e-01;
    constexpr double c1 = 4.16666233237390631894e-02;
    constexpr double c2 = -1.38867637746099294692e-03;
    constexpr double c3 = 2.43904487962774090654e-05;
    const double z = x * x;
    const double w = z * z;
    const double r = c2 + z * c3;
    return ((1.0 + z * c0) + w * c1) + (w * z) * r;
}

// x = k * pi/2 + r, |r| <= about pi/4; returns r and k mod 4.
inline double reduceQuarterTurns(float x, int& quadrant) {
    double d = x;
    // fmod is exact by definition, so the same on every system.
    if (!(x > -kLargeArgument && x < kLargeArgument)) d = std::fmod(d, kTwoPi);
    const double k = roundToInteger(d * kTwoOverPi);
    const double r = ((d - k * kPiOver2Part1) - k * kPiOver2Part2) - k * kPiOver2Part3;
    // k is an integer below 2^27 in magnitude; only its two low bits matter.
    const double kMod4 = k - 4.0 * roundToInteger((k - 1.5) * 0.25);
    quadrant = static_cast<int>(kMod4) & 3;
    return r;
}

// 2^k for integer k in [-1074, 1023].
inline double powerOfTwo(int k) {
    if (k < -1022) return std::bit_cast<double>(uint64_t{1} << (k + 1074));
    return std::bit_cast<double>(static_cast<uint64_t>(k + 1023) << 52);
}

// e^x in double for |x| < 746 (the float range and some), via 2^k * e^r.
inline double expDouble(double x) {
    constexpr double kLog2e = 1.44269504088896338700e+00;
    constexpr double kLn2Hi = 6.93147180369123816490e-01;
    constexpr double kLn2Lo = 1.90821492927058770002e-10;
    const double k = roundToInteger(x * kLog2e);
    const double r = (x - k * kLn2Hi) - k * kLn2Lo;  // |r| <= 0.35
    // Taylor series to r^10: error below 2^-52 relative on that range.
    double p = 1.0 / 3628800.0;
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
    const int ki = static_cast<int>(k);
    // Split the scale so that neither factor leaves the double range.
    return p * powerOfTwo(ki / 2) * powerOfTwo(ki - ki / 2);
}

// ln x in double for finite x > 0 given as float.
inline double logOfFloat(float x) {
    constexpr double kLn2 = 6.93147180559945286227e-01;
    uint32_t bits = std::bit_cast<uint32_t>(x);
    int exponent = 0;
    if (bits < 0x00800000u) {  // subnormal: scale into the normal range
        bits = std::bit_cast<uint32_t>(x * 16777216.0f);
        exponent = -24;
    }
    exponent += static_cast<int>(bits >> 23) - 127;
    // Mantissa in [sqrt(1/2), sqrt(2)).
    uint32_t mantissaBits = (bits & 0x007FFFFFu) | 0x3F800000u;
    double m = std::bit_cast<float>(mantissaBits);
    if (m > 1.41421356237309504880) {
        m *= 0.5;
        exponent += 1;
    }
    // ln m = 2 atanh(s), s = (m - 1) / (m + 1), |s| < 0.172.
    const double s = (m - 1.0) / (m + 1.0);
    const double s2 = s * s;
    double p = 1.0 / 17.0;
    p = p * s2 + 1.0 / 15.0;
    p = p * s2 + 1.0 / 13.0;
    p = p * s2 + 1.0 / 11.0;
    p = p * s2 + 1.0 / 9.0;
    p = p * s2 + 1.0 / 7.0;
    p = p * s2 + 1.0 / 5.0;
    p = p * s2 + 1.0 / 3.0;
    p = p * s2 + 1.0;
    return 2.0 * s * p + exponent * kLn2;
}

// atan on [0, 1].
inline double atanUnit(double a) {
    constexpr double kPiOver4 = 7.85398163397448278999e-01;
    constexpr double kTanPiOver8 = 4.14213562373095145475e-01;
    double base = 0.0;
    if (a > kTanPiOver8) {  // atan a = pi/4 + atan((a - 1) / (a + 1))
        a = (a - 1.0) / (a + 1.0);
        base = kPiOver4;
    }
    // Taylor series, |a| <= tan(pi/8): 13 terms reach 2^-53.
    const double z = a * a;
    double p = -1.0 / 27.0;
    p = p * z + 1.0 / 25.0;
    p = p * z - 1.0 / 23.0;
    p = p * z + 1.0 / 21.0;
    p = p * z - 1.0 / 19.0;
    p = p * z + 1.0 / 17.0;
    p = p * z - 1.0 / 15.0;
    p = p * z + 1.0 / 13.0;
    p = p * z - 1.0 / 11.0;
    p = p * z + 1.0 / 9.0;
    p = p * z - 1.0 / 7.0;
    p = p * z + 1.0 / 5.0;
    p = p * z - 1.0 / 3.0;
    p = p * z + 1.0;
    return base + a * p;
}

}  // namespace detail

inline float sin(float x) {
    if (detail::isInfOrNan(x)) return x - x;  // NaN for both
    if (x == 0.0f) return x;  // keeps the sign of zero
    int quadrant = 0;
    const double r = detail::reduceQuarterTurns(x, quadrant);
    switch (quadrant) {
        case 0: return static_cast<float>(detail::sinKernel(r));
        case 1: return static_cast<float>(detail::cosKernel(r));
        case 2: return static_cast<float>(-detail::sinKernel(r));
        default: return static_cast<float>(-detail::cosKernel(r));
    }
}

inline float cos(float x) {
    if (detail::isInfOrNan(x)) return x - x;
    int quadrant = 0;
    const double r = detail::reduceQuarterTurns(x, quadrant);
    switch (quadrant) {
        case 0: return static_cast<float>(detail::cosKernel(r));
        case 1: return static_cast<float>(-detail::sinKernel(r));
        case 2: return static_cast<float>(-detail::cosKernel(r));
        default: return static_cast<float>(detail::sinKernel(r));
    }
}

inline float exp(float x) {
    if (detail::isNan(x)) return x;
    if (x > 89.0f) return std::numeric_limits<float>::infinity();
    if (x < -104.0f) return 0.0f;
    return static_cast<float>(detail::expDouble(x));
}

// x^y as HLSL defines it for x >= 0 (exp2(y * log2(x))); NaN for x < 0.
inline float pow(float x, float y) {
    if (detail::isNan(x) || detail::isNan(y) || x < 0.0f) return std::numeric_limits<float>::quiet_NaN();
    if (y == 0.0f) return 1.0f;
    if (x == 0.0f) return y > 0.0f ? 0.0f : std::numeric_limits<float>::infinity();
    if (x == std::numeric_limits<float>::infinity()) return y > 0.0f ? x : 0.0f;
    const double t = static_cast<double>(y) * detail::logOfFloat(x);
    if (t > 89.0) return std::numeric_limits<float>::infinity();
    if (t < -104.0) return 0.0f;
    return static_cast<float>(detail::expDouble(t));
}

// The angle of (x, y) in [-pi, pi], with IEEE's signs of zero and infinities.
inline float atan2(float y, float x) {
    constexpr double kPi = 3.14159265358979311600e+00;
    constexpr double kPiOver2 = 1.57079632679489655800e+00;
    if (detail::isNan(x) || detail::isNan(y)) return std::numeric_limits<float>::quiet_NaN();
    const bool yNegative = std::bit_cast<uint32_t>(y) >> 31;
    const bool xNegative = std::bit_cast<uint32_t>(x) >> 31;
    const double ay = yNegative ? -static_cast<double>(y) : static_cast<double>(y);
    const double ax = xNegative ? -static_cast<double>(x) : static_cast<double>(x);
    constexpr double kInf = std::numeric_limits<double>::infinity();
    double angle;  // of (ax, ay), in [0, pi/2]
    if (ax == kInf && ay == kInf)
        angle = kPiOver2 * 0.5;
    else if (ay == 0.0 && ax == 0.0)
        angle = 0.0;
    else if (ay <= ax)
        angle = ax == kInf ? 0.0 : detail::atanUnit(ay / ax);
    else
        angle = ay == kInf ? kPiOver2 : kPiOver2 - detail::atanUnit(ax / ay);
    if (xNegative) angle = kPi - angle;
    return static_cast<float>(yNegative ? -angle : angle);
}

}  // namespace lumeq::gpu::cpu::math
