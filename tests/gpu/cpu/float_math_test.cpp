// The CPU kernels' own transcendental functions against the C library's
// double-precision ones, in float ulps, over the ranges the kernels use and
// beyond; and their special values.
#include "gpu/cpu/float_math.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>

namespace lumeq::gpu::cpu::math {
namespace {

// Distance in representable floats; both finite.
int64_t ulps(float a, float b) {
    // Turns the bit pattern into a number that rises with the float. Negative floats have bits
    // that grow with their magnitude, so they are mirrored: -0.0f is INT32_MIN and gives 0, the
    // same as 0.0f, and the next float below it gives -1.
    auto ordered = [](float f) {
        const int32_t i = std::bit_cast<int32_t>(f);
        return i < 0 ? int64_t{INT32_MIN} - i : int64_t{i};
    };
    // The difference is taken in 64 bits, as two floats of opposite sign can lie almost 2^32 steps
    // apart.
    return std::llabs(ordered(a) - ordered(b));
}

struct UnaryRange {
    const char* name;
    float (*ours)(float);
    double (*reference)(double);
    float low, high;
    int64_t maxUlps;
};

TEST(CpuFloatMath, UnaryFunctionsStayWithinAFewUlpsOfTheDoubleLibrary) {
    // The last exp rows stay inside what a float can hold: e^88.7 is just below the largest float,
    // and e^-103 is still above the smallest subnormal.
    const UnaryRange ranges[] = {
        {"sin near zero", math::sin, [](double x) { return std::sin(x); }, -1e-3f, 1e-3f, 1},
        {"sin one turn", math::sin, [](double x) { return std::sin(x); }, -6.3f, 6.3f, 1},
        {"sin stroke bends", math::sin, [](double x) { return std::sin(x); }, -100.0f, 1000.0f, 1},
        {"sin hash arguments", math::sin, [](double x) { return std::sin(x); }, 1e5f, 1.4e8f, 1},
        {"cos one turn", math::cos, [](double x) { return std::cos(x); }, -6.3f, 6.3f, 1},
        {"cos far", math::cos, [](double x) { return std::cos(x); }, -1e6f, 1e6f, 1},
        {"exp of ink", math::exp, [](double x) { return std::exp(x); }, -80.0f, 0.0f, 1},
        {"exp whole range", math::exp, [](double x) { return std::exp(x); }, -87.0f, 88.7f, 1},
        {"exp subnormal results", math::exp, [](double x) { return std::exp(x); }, -103.0f, -88.0f, 1},
    };
    constexpr int kSteps = 20000;
    for (const UnaryRange& r : ranges) {
        int64_t worst = 0;
        float worstAt = r.low;
        // Both ends are included, giving 20001 points for each range.
        for (int i = 0; i <= kSteps; ++i) {
            const float x = r.low + (r.high - r.low) * (float(i) / float(kSteps));
            // The double result is rounded to float first, so 1 ulp means the neighbour of the
            // correctly rounded value, give or take the library's own error.
            const int64_t d = ulps(r.ours(x), static_cast<float>(r.reference(x)));
            if (d > worst) {
                worst = d;
                worstAt = x;
            }
        }
        EXPECT_LE(worst, r.maxUlps) << r.name << ", worst at " << worstAt;
    }
}

TEST(CpuFloatMath, PowAndAtan2StayWithinAFewUlpsOfTheDoubleLibrary) {
    int64_t worstPow = 0, worstAtan2 = 0;
    for (int i = 0; i <= 400; ++i) {
        for (int j = 0; j <= 50; ++j) {
            // Tones in [0, 1] to the 1.1th as the strokes use, and a wider spread.
            const float x = std::ldexp(float(i) / 400.0f + 0.001f, (j % 5) * 8 - 16);
            // Runs from -6 to 6 in steps of 0.24, while j also picks the power of two in x, from
            // 2^-16 to 2^16.
            const float y = -6.0f + 12.0f * float(j) / 50.0f;
            // Skips results that a float can't hold, as ulps takes finite values only. For i = 0
            // and j = 0, x is about 1.5e-8 and its power of -6 about 8e46, so that pair is left
            // out.
            if (std::isfinite(std::pow(double(x), double(y))) && std::pow(double(x), double(y)) < 1e38)
                worstPow = std::max(worstPow, ulps(math::pow(x, y), float(std::pow(double(x), double(y)))));
            worstPow = std::max(
                worstPow, ulps(math::pow(float(i) / 400.0f, 1.1f), float(std::pow(double(float(i) / 400.0f), 1.1))));
            const float a = -3.0f + 6.0f * float(i) / 400.0f;
            // Spreads b over scales from 1/8 to 8. It is 0 at j = 25 and a is 0 at i = 200, so the
            // grid includes both axes and the origin.
            const float b = std::ldexp(-1.0f + 2.0f * float(j) / 50.0f, j % 7 - 3);
            worstAtan2 = std::max(worstAtan2, ulps(math::atan2(a, b), float(std::atan2(double(a), double(b)))));
            // The swapped arguments cover the other side of the diagonal, where the ratio is
            // inverted.
            worstAtan2 = std::max(worstAtan2, ulps(math::atan2(b, a), float(std::atan2(double(b), double(a)))));
        }
    }
    EXPECT_LE(worstPow, 2);
    EXPECT_LE(worstAtan2, 1);
}

TEST(CpuFloatMath, SpecialValuesFollowIeee) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(std::isnan(math::sin(inf)));
    EXPECT_TRUE(std::isnan(math::cos(-inf)));
    EXPECT_TRUE(std::isnan(math::sin(nan)));
    // Compared as bits, because -0.0f == 0.0f would hide a lost sign.
    EXPECT_EQ(std::bit_cast<uint32_t>(math::sin(-0.0f)), std::bit_cast<uint32_t>(-0.0f));
    EXPECT_EQ(math::exp(-inf), 0.0f);
    EXPECT_EQ(math::exp(inf), inf);
    EXPECT_EQ(math::exp(0.0f), 1.0f);
    EXPECT_TRUE(std::isnan(math::exp(nan)));
    EXPECT_EQ(math::pow(0.0f, 1.1f), 0.0f);
    EXPECT_EQ(math::pow(1.0f, 1.1f), 1.0f);
    EXPECT_EQ(math::pow(0.5f, 0.0f), 1.0f);
    EXPECT_TRUE(std::isnan(math::pow(-0.5f, 1.1f)));
    EXPECT_EQ(math::atan2(0.0f, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(math::atan2(1.0f, 0.0f), std::numbers::pi_v<float> / 2);
    EXPECT_FLOAT_EQ(math::atan2(0.0f, -1.0f), std::numbers::pi_v<float>);
    // The sign of the zero picks the side of the cut: -0.0f gives -pi where 0.0f above gives pi.
    EXPECT_FLOAT_EQ(math::atan2(-0.0f, -1.0f), -std::numbers::pi_v<float>);
    EXPECT_FLOAT_EQ(math::atan2(inf, inf), std::numbers::pi_v<float> / 4);
    EXPECT_TRUE(std::isnan(math::atan2(nan, 1.0f)));
    // Huge arguments stay defined (whatever their accuracy) and in range.
    for (float x : {1e10f, -3e38f, 3.4e38f}) {
        // Fails on NaN as well, since any comparison with NaN is false.
        EXPECT_LE(std::fabs(math::sin(x)), 1.0f) << x;
        EXPECT_LE(std::fabs(math::cos(x)), 1.0f) << x;
    }
}

}  // namespace
}  // namespace lumeq::gpu::cpu::math
