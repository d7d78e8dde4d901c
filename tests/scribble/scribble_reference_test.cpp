// Checks that the CPU reference means what the kernels mean, so that device
// results compared against it are compared against the right thing.
#include "tests/scribble/scribble_reference.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/scribble/kernel_fixtures.hpp"

namespace lumeq::scribble {
namespace {

using reference::Float2;
using reference::Float4;
using test::Values;

TEST(ScribbleReference, TangentFromDoubledAngleMatchesHalfAngleUpToSign) {
    for (float degrees : {0.0f, 30.0f, 45.0f, 90.0f, 135.0f, 170.0f, -60.0f, -120.0f}) {
        const float theta = degrees * 3.14159265f / 180.0f;
        const Float2 doubled = {std::cos(2.0f * theta), std::sin(2.0f * theta)};
        const Float2 t = reference::fieldTangent(doubled);
        const float phi = reference::halfAngle(doubled);
        // Same line as the angle theta, and as the atan2 path of divisor 1.
        EXPECT_NEAR(std::fabs(t.x * std::cos(theta) + t.y * std::sin(theta)), 1.0f, 1e-5f) << degrees;
        EXPECT_NEAR(std::fabs(t.x * std::cos(phi) + t.y * std::sin(phi)), 1.0f, 1e-5f) << degrees;
    }
}

TEST(ScribbleReference, EmptyFieldGivesTheTangentOneZeroOnBothPaths) {
    for (const Float2 v : {Float2{0.0f, 0.0f}, Float2{-0.0f, 0.0f}, Float2{0.0f, -0.0f}, Float2{1e-13f, -1e-13f}}) {
        const Float2 t = reference::fieldTangent(v);
        EXPECT_EQ(t.x, 1.0f);
        EXPECT_EQ(t.y, 0.0f);
    }
    // atan2 has no value at the origin on the devices; the kernels take 0.
    EXPECT_EQ(reference::halfAngle({0.0f, 0.0f}), 0.0f);
    EXPECT_EQ(reference::halfAngle({0.0f, -0.0f}), 0.0f);
}

TEST(ScribbleReference, FlowTangentRunsAcrossTheGradient) {
    const uint32_t w = 40, h = 30;
    const Settings s = test::makeSettings(w, h, Values{});
    struct Case {
        const char* name;
        reference::Image image;
        Float2 expected;  // doubled-angle vector of the tangent
    };
    const Case cases[] = {
        {"luminance rising along x: vertical tangent",
         test::greyImage(w, h, [](float x, float) { return x / 40.0f; }),
         {-1.0f, 0.0f}},
        {"luminance rising along y: horizontal tangent",
         test::greyImage(w, h, [](float, float y) { return y / 30.0f; }),
         {1.0f, 0.0f}},
        {"luminance rising along the diagonal: tangent at -45 degrees",
         test::greyImage(w, h, [](float x, float y) { return (x + y) / 70.0f; }),
         {0.0f, -1.0f}},
    };
    for (const Case& c : cases) {
        const reference::Image field = reference::flow(c.image, s);
        const Float4 f = field[15 * w + 20];
        EXPECT_NEAR(f.x, c.expected.x, 1e-4f) << c.name;
        EXPECT_NEAR(f.y, c.expected.y, 1e-4f) << c.name;
        EXPECT_GT(f.z, 0.85f) << c.name;  // the diagonal steps pixel by pixel
        EXPECT_FLOAT_EQ(f.w, c.image[15 * w + 20].x) << c.name;
    }
    const reference::Image flat = reference::flow(test::greyImage(w, h, [](float, float) { return 0.3f; }), s);
    EXPECT_EQ(flat[15 * w + 20].x, 0.0f);
    EXPECT_EQ(flat[15 * w + 20].y, 0.0f);
    EXPECT_EQ(flat[15 * w + 20].z, 0.0f);
}

TEST(ScribbleReference, LumDividesOnlyVisiblePremultipliedPixelsAndIgnoresNaN) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        Float4 pixel;
        float premult;
        float expected;
    };
    const Case cases[] = {
        {{0.2f, 0.2f, 0.2f, 0.5f}, 1.0f, 0.4f},  // divided by alpha
        {{0.2f, 0.2f, 0.2f, 0.5f}, 0.0f, 0.2f},  // straight colour
        {{0.5f, 0.5f, 0.5f, 1e-6f}, 1.0f, 0.5f},  // alpha at the bound: not divided
        {{0.5f, 0.5f, 0.5f, 0.0f}, 1.0f, 0.5f},  // transparent: not divided
        {{0.5f, 0.5f, 0.5f, 2e-6f}, 1.0f, 1.0f},  // divided, then clamped
        {{nan, 0.0f, 0.0f, 1.0f}, 0.0f, 0.0f},  // no number: 0
        {{inf, -inf, 0.0f, 1.0f}, 0.0f, 0.0f},  // inf - inf: 0
        {{inf, 0.0f, 0.0f, 1.0f}, 0.0f, 1.0f},  // clamped
        {{0.5f, 0.5f, 0.5f, nan}, 1.0f, 0.5f},  // alpha no number: not divided
    };
    for (const Case& c : cases) {
        Values v;
        v.premult = c.premult;
        const Settings s = test::makeSettings(1, 1, v);
        EXPECT_FLOAT_EQ(reference::lum({c.pixel}, s, {0.0f, 0.0f}), c.expected)
            << c.pixel.x << " " << c.pixel.y << " " << c.pixel.z << " " << c.pixel.w << " premult " << c.premult;
    }
}

TEST(ScribbleReference, SegmentStampsAnAntiAliasedCapsule) {
    const uint32_t w = 32, h = 16;
    const Settings s = test::makeSettings(w, h, Values{});
    reference::Ink ink(w * h, 0);
    // Axis y = 8 from x = 8 to 24, width 4: full ink within 1.6 of the axis,
    // fading to none at 2.7, pixels sampled at their centres.
    reference::segment(ink, s, {8.0f, 8.0f}, {24.0f, 8.0f}, 1.0f, 4.0f);
    const int rows[][2] = {{8, 7}, {9, 6}, {10, 5}, {11, 4}};  // centres 0.5, 1.5, 2.5, 3.5 off the axis
    EXPECT_EQ(ink[8 * w + 16], 4096u);
    EXPECT_EQ(ink[9 * w + 16], 4096u);
    EXPECT_GT(ink[10 * w + 16], 0u);
    EXPECT_LT(ink[10 * w + 16], 4096u);
    EXPECT_EQ(ink[11 * w + 16], 0u);
    for (const auto& pair : rows) {
        EXPECT_EQ(ink[pair[0] * w + 16], ink[pair[1] * w + 16]) << "rows " << pair[0] << " and " << pair[1];
    }
    // Round caps: (26.5, 8.5) is 2.55 from the end point, (27.5, 8.5) 3.5.
    EXPECT_GT(ink[8 * w + 26], 0u);
    EXPECT_EQ(ink[8 * w + 27], 0u);

    // A stamp whose value truncates to 0 adds nothing.
    reference::Ink faint(w * h, 0);
    reference::segment(faint, s, {8.0f, 8.0f}, {24.0f, 8.0f}, 0.2f / 4096.0f, 4.0f);
    for (uint32_t v : faint) {
        ASSERT_EQ(v, 0u);
    }
}

TEST(ScribbleReference, CoverageOfOneUnitOfInk) {
    EXPECT_EQ(reference::coverage(0), 0.0f);
    EXPECT_NEAR(reference::coverage(4096), 0.632f, 0.0005f);
    EXPECT_NEAR(reference::coverage(4096 * 20), 1.0f, 1e-6f);
}

}  // namespace
}  // namespace lumeq::scribble
