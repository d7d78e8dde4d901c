/*
 * Checks the single-colour functions against values worked out by hand, then holds the vector key
 * pass to those same functions. The first half covers hue, saturation, luminance and
 * unpremultiplying on chosen colours. The second fills a long line from a fixed seed, runs the
 * pass for each of three keys with and without premultiplied input, and compares its output arrays
 * pixel by pixel. The second half takes its expected values from the single-colour forms, so a
 * mistake made in both would show only in the first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "pixelsort/core/float_bounds.hpp"
#include "pixelsort/core/line_scratch.hpp"
#include "pixelsort/core/pixel_colour.hpp"
#include "pixelsort/core/pixel_passes.hpp"
#include "tests/pixelsort/simd_widths.hpp"
#include "tests/support/sorter_image.hpp"

namespace lumeq::pixelsort {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct HueCase {
    const char* name;
    Rgb colour;
    int step;  // expected key is step / 24; -1 for NaN
};

class HueKey : public ::testing::TestWithParam<HueCase> {};

TEST_P(HueKey, QuantisesToTwentyFourSteps) {
    const HueCase& c = GetParam();
    const float key = sortKey(c.colour, 2);
    if (c.step < 0) {
        EXPECT_TRUE(std::isnan(key));
    } else {
        // Compared exactly, not within a tolerance: green must give the very float 8/24, because
        // equal hues have to tie when sorted.
        EXPECT_EQ(key, static_cast<float>(c.step) / 24.0f);
    }
    // NaN is unequal to itself, so agreement on being NaN is checked first and the values only
    // when there is a number.
    EXPECT_EQ(std::isnan(sortKey(c.colour, 77)), std::isnan(key)) << "any key other than 0 and 1 is hue";
    if (!std::isnan(key)) {
        EXPECT_EQ(sortKey(c.colour, 77), key);
    }
}

// A step is 15 degrees, rounded to the nearest. Hue 351 is 23.4 steps and stays 23, while 352.5 is
// 23.5, rounds to 24 and wraps to 0, joining red. Negative channels still have a hue: (-1, -2, -3)
// has spread 2 and (g - b) / 2 = 0.5, so 30 degrees, step 2. Greys and barely coloured pixels are
// given step 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, HueKey,
    ::testing::Values(
        HueCase{"red", {1.0f, 0.0f, 0.0f}, 0}, HueCase{"grey", {0.5f, 0.5f, 0.5f}, 0},
        HueCase{"near_grey", {0.5f, 0.500004f, 0.5f}, 0}, HueCase{"low_saturation", {1.0f, 0.995f, 0.995f}, 0},
        HueCase{"green", {0.0f, 1.0f, 0.0f}, 8}, HueCase{"blue", {0.0f, 0.0f, 1.0f}, 16},
        HueCase{"yellow_tie_takes_red_branch", {1.0f, 1.0f, 0.0f}, 4},
        HueCase{"cyan_tie_takes_green_branch", {0.0f, 1.0f, 1.0f}, 12}, HueCase{"magenta", {1.0f, 0.0f, 1.0f}, 20},
        HueCase{"hue_345", {1.0f, 0.0f, 0.25f}, 23}, HueCase{"hue_352_5_wraps_to_red", {1.0f, 0.0f, 0.125f}, 0},
        HueCase{"hue_351_stays_23", {1.0f, 0.0f, 0.15f}, 23}, HueCase{"negative_channels", {-1.0f, -2.0f, -3.0f}, 2},
        // Not finite: the hue is NaN and the pixel can never sort.
        HueCase{"nan_channel", {kNaN, 0.5f, 0.2f}, -1}, HueCase{"nan_in_last_channel", {0.9f, 0.5f, kNaN}, -1},
        HueCase{"difference_overflows", {3e38f, 3e38f, -3e38f}, -1},
        HueCase{"infinite_and_minus_infinite", {kInf, 0.0f, -kInf}, -1},
        // A finite result stays as defined even for an infinite colour.
        HueCase{"infinite_red", {kInf, 0.0f, 0.0f}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SaturationKey, IsSpreadOverMaximumAndZeroForBlack) {
    EXPECT_EQ(sortKey({1.0f, 0.5f, 0.5f}, 1), 0.5f);
    EXPECT_EQ(sortKey({0.0f, 0.0f, 0.0f}, 1), 0.0f);
    // Plain division would give 1 here, as the spread equals the maximum.
    EXPECT_EQ(sortKey({0.00001f, 0.0f, 0.0f}, 1), 0.0f) << "mx at the threshold counts as black";
    EXPECT_EQ(sortKey({0.2f, 0.2f, 0.2f}, 1), 0.0f);
}

TEST(Luminance, UsesSinglePrecisionRec709InOrder) {
    const Rgb c{0.3f, 0.6f, 0.9f};
    // Float addition depends on grouping, so red and green are added first and blue last; another
    // order could differ in the last bit and fail the exact comparison.
    const float expected = (0.2126f * 0.3f + 0.7152f * 0.6f) + 0.0722f * 0.9f;
    EXPECT_EQ(luminance(c), expected);
    EXPECT_EQ(sortKey(c, 0), expected);
}

TEST(Unpremultiply, DividesByAlphaOnlyWhenPremultipliedAndAboveThreshold) {
    // Powers of two, so dividing by 0.5 is exact and the results can be compared with plain
    // equality.
    const Pixel p{0.25f, 0.125f, 0.0625f, 0.5f};
    const Rgb straight = unpremultiply(p, true);
    EXPECT_EQ(straight.r, 0.5f);
    EXPECT_EQ(straight.g, 0.25f);
    EXPECT_EQ(straight.b, 0.125f);
    const Rgb asStored = unpremultiply(p, false);
    EXPECT_EQ(asStored.r, 0.25f);
    EXPECT_EQ(asStored.b, 0.0625f);
    // Zero, the threshold itself, a negative and NaN must all give black, not a division by a
    // useless alpha.
    for (float alpha : {0.0f, 0.00001f, -1.0f, kNaN}) {
        const Rgb black = unpremultiply({0.3f, 0.2f, 0.1f, alpha}, true);
        EXPECT_EQ(black.r, 0.0f) << alpha;
        EXPECT_EQ(black.g, 0.0f) << alpha;
        EXPECT_EQ(black.b, 0.0f) << alpha;
    }
}

}  // namespace
}  // namespace lumeq::pixelsort

namespace lumeq::pixelsort {
namespace {

// The keying pass at each vector width must give, for every colour however
// odd and every alpha, the values of the single-colour forms: straight colour,
// key, hue step and eligibility, bit for bit.
class KeyPassAtWidth : public test::AtEverySimdWidth {};

TEST_P(KeyPassAtWidth, MatchesTheSingleColourForms) {
    const PixelPasses* passes = pixelPassesFor(GetParam());
    ASSERT_NE(passes, nullptr);
    std::mt19937 rng(99);
    // Values where shortcuts tend to go wrong: both zeros, denormals, numbers whose differences
    // overflow, the float just below 1, and two values on either side of the tiny-value threshold.
    const std::vector<float> palette{0.0f,
                                     -0.0f,
                                     1.0f,
                                     0.5f,
                                     0.25f,
                                     0.125f,
                                     1e-6f,
                                     1e-40f,
                                     -1e-40f,
                                     -0.5f,
                                     2.0f,
                                     3e38f,
                                     -3e38f,
                                     0.995f,
                                     0.999f,
                                     kInf,
                                     -kInf,
                                     kNaN,
                                     std::nextafter(1.0f, 0.0f),
                                     0.00001f,
                                     0.0000101f};
    // Both ends of the range are inclusive, hence the minus one.
    std::uniform_int_distribution<size_t> pick(0, palette.size() - 1);
    std::uniform_real_distribution<float> any(-0.5f, 1.5f);
    constexpr int32_t kCount = 100003;  // not a whole number of groups: the pass says how far it went
    std::vector<Pixel> colours;
    for (int i = 0; i < kCount; ++i) {
        auto channel = [&] { return (i % 3 == 0) ? any(rng) : palette[pick(rng)]; };
        // Colour style repeats every 3 pixels and alpha style every 5, so each pairing of ordinary
        // and odd values turns up within 15 pixels.
        const float alpha = (i % 5 == 0) ? palette[pick(rng)] : any(rng);
        colours.push_back({channel(), channel(), channel(), alpha});
    }
    // The pass gets its thresholds as floats, while the expected eligibility below compares alpha
    // as a double. The two must agree even for the palette values next to the threshold.
    const float tinyAtMost = floatAtMost(kTinyValue);
    for (const int32_t key : {kKeyLuminance, kKeySaturation, 2}) {
        for (const bool premultiplied : {false, true}) {
            LineScratch s(kCount);
            KeyPass k{};
            k.source = reinterpret_cast<const std::byte*>(colours.data());
            k.sourceStep = kPixelBytes;
            k.count = kCount;
            k.kind = key == kKeyLuminance    ? KeyKind::luminance
                     : key == kKeySaturation ? KeyKind::saturation
                                             : KeyKind::hue;
            k.premultiplied = premultiplied;
            k.tinyAtMost = tinyAtMost;
            k.tinyAtLeast = floatAtLeast(kTinyValue);
            k.saturationAtLeast = floatAtLeast(kHueMinimumSaturation);
            k.lowest = 0.25f;
            k.highest = 1.0f;
            // Puts the cut-off inside the part the pass handles: it must reach at least 99940
            // pixels, so no fewer than 937 are checked beyond position 99003.
            k.eligibleEnd = kCount - 1000;
            k.order = s.order.data();
            k.keys = s.keys.data();
            k.eligible = s.eligible.data();
            k.hueSteps = s.hueSteps.data();
            k.straight = s.straight.data();
            const int32_t done = passes->keys(k);
            // The pass may leave a tail for its caller, but of 63 pixels at most.
            ASSERT_GT(done, kCount - 64);
            ASSERT_LE(done, kCount);
            for (int32_t p = 0; p < done; ++p) {
                const Pixel& px = colours[static_cast<size_t>(p)];
                const Rgb c = unpremultiply(px, premultiplied);
                const float lum = luminance(c);
                const float expectedKey = sortKey(c, key);
                // Spells out each condition separately. The finite tests matter on their own,
                // since a saturation or hue key can be NaN or infinite independently of the range
                // limits.
                const bool eligible = double{px.a} > kTinyValue && std::isfinite(expectedKey) && std::isfinite(lum) &&
                                      lum >= 0.25f && lum <= 1.0f && p < k.eligibleEnd;
                // Called only when an assertion fails, so the text isn't built for each of the
                // many passing pixels.
                const auto where = [&] {
                    return ::testing::Message() << "key " << key << " premultiplied " << premultiplied << " at " << p
                                                << ": " << px.r << " " << px.g << " " << px.b << " " << px.a;
                };
                ASSERT_EQ(s.order[p], p) << where();
                // Any NaN will do for a NaN key; otherwise the bits must match, which tells -0
                // from +0 where equality would not.
                ASSERT_TRUE(std::isnan(expectedKey) ? std::isnan(s.keys[p])
                                                    : test::bitsOf(expectedKey) == test::bitsOf(s.keys[p]))
                    << where() << " key " << s.keys[p] << " expected " << expectedKey;
                ASSERT_EQ(s.eligible[p], eligible ? 1 : 0) << where();
                const Pixel& straight = s.straight[p];
                // Here even NaNs are compared by their bits, and alpha must come through
                // unchanged.
                for (const auto& [got, want] : {std::pair{straight.r, c.r}, std::pair{straight.g, c.g},
                                                std::pair{straight.b, c.b}, std::pair{straight.a, px.a}}) {
                    ASSERT_EQ(test::bitsOf(got), test::bitsOf(want)) << where();
                }
                // Hue steps are checked only for the hue key. A negative step is expected as 0 in
                // the array.
                if (k.kind == KeyKind::hue) {
                    const int step = hueStep(c);
                    ASSERT_EQ(s.hueSteps[p], step < 0 ? 0 : step) << where();
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, KeyPassAtWidth, ::testing::ValuesIn(simd::kVectorSimdWidths), test::simdWidthTestName);

}  // namespace
}  // namespace lumeq::pixelsort
