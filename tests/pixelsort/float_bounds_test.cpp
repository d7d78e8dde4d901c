/*
 * Checks that the float limits from floatAtLeast and floatAtMost decide v >= x, v <= x and v > x
 * exactly as the same comparison in double does. For each bound the test gathers a few special
 * floats and the bound's nearest neighbours, then compares both answers for each of them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "pixelsort/core/float_bounds.hpp"

namespace lumeq::pixelsort {
namespace {

// The float stand-ins must agree with the double comparison for every float,
// in particular the floats right around the bound.
TEST(FloatBounds, AgreeWithDoubleComparisons) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr float kFloatMax = std::numeric_limits<float>::max();
    // As floats, 1e-300 rounds to zero, 1e-45 falls between zero and the smallest subnormal, and
    // 3.5e38 lies beyond the largest value, so a plain cast would change these bounds.
    const std::vector<double> bounds{0.0,
                                     -0.0,
                                     0.15,
                                     0.2126,
                                     1.0 / 3.0,
                                     0.00001,
                                     1.0,
                                     -0.5,
                                     1e-45,
                                     1e-300,
                                     3.5e38,
                                     -3.5e38,
                                     double{kFloatMax},
                                     kInf,
                                     -kInf,
                                     std::nextafter(0.5, 1.0),
                                     std::nextafter(0.5, 0.0)};
    for (double x : bounds) {
        std::vector<float> probes{
            0.0f,      -0.0f,     std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
            kFloatMax, -kFloatMax};
        // Finite doubles beyond the float range must not be cast, as the result is undefined; the
        // fixed probes alone cover such bounds.
        if (std::fabs(x) <= kFloatMax) {
            float near = static_cast<float>(x);
            // Three steps down, then seven probes going up: the rounded bound itself and three
            // floats on either side.
            for (int i = 0; i < 3; ++i) near = std::nextafter(near, -std::numeric_limits<float>::infinity());
            for (int i = 0; i < 7; ++i) {
                probes.push_back(near);
                near = std::nextafter(near, std::numeric_limits<float>::infinity());
            }
        }
        const float atLeast = floatAtLeast(x);
        const float atMost = floatAtMost(x);
        for (float v : probes) {
            EXPECT_EQ(v >= atLeast, double{v} >= x) << "v " << v << " x " << x;
            EXPECT_EQ(v <= atMost, double{v} <= x) << "v " << v << " x " << x;
            EXPECT_EQ(v > atMost, double{v} > x) << "v " << v << " x " << x;
        }
    }
}

}  // namespace
}  // namespace lumeq::pixelsort
