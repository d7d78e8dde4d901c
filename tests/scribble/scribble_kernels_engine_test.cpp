// The three kernels on the device, run by the engine on whole frames, against
// the CPU reference: "flow" and "finish" element by element, "trace" through
// properties that do not depend on the device's sine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/scribble/engine_frame.hpp"
#include "tests/scribble/image_compare.hpp"
#include "tests/scribble/ink_measures.hpp"
#include "tests/scribble/kernel_fixtures.hpp"
#include "scribble/kernels/stroke_candidates.hpp"
#include "tests/scribble/kernel_runner.hpp"
#include "tests/scribble/scribble_reference.hpp"

namespace lumeq::scribble::test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

Values premultiplied(Values v) {
    v.premult = 1.0f;
    return v;
}

// A picture with pixels that are not numbers, infinite, or both at once.
Image brokenPixelsImage(uint32_t w, uint32_t h) {
    Image image = ringsImage(w, h);
    image[5 * w + 7] = {kNaN, 0.5f, 0.5f, 1.0f};
    image[20 * w + 30] = {kInf, 0.2f, 0.2f, 1.0f};
    image[21 * w + 31] = {kInf, -kInf, 0.0f, 1.0f};
    image[30 * w + 10] = {0.5f, 0.5f, 0.5f, kNaN};
    return image;
}

// Direction of the field only matters where it is anisotropic.
ComponentMask directionWhereAnisotropic(const Image& reference) {
    return [&reference](size_t i, int c) { return c >= 2 || reference[i].z > 0.05f; };
}

TEST(ScribbleKernelsOnEngine, FlowFieldMatchesTheReference) {
    struct Case {
        const char* name;
        uint32_t w, h;
        Image source;
        Values values;
    };
    const Case cases[] = {
        {"rings", 96, 64, ringsImage(96, 64), Values{}},
        {"rings, 320 x 200", 320, 200, ringsImage(320, 200), Values{}},
        {"noise", 64, 48, noiseImage(64, 48, 7), Values{}},
        // Alpha 0 and 1e-6 are not divided, 2e-6 is.
        {"premultiplied", 80, 60, premultipliedImage(80, 60), premultiplied(Values{})},
        {"premultiplied picture read as straight", 80, 60, premultipliedImage(80, 60), Values{}},
        // Colours that are not numbers count as luminance 0 and leave the field finite.
        {"broken pixels", 64, 48, brokenPixelsImage(64, 48), Values{}},
    };
    for (const Case& c : cases) {
        const FrameReadback frame = renderFrame(c.source, c.w, c.h, c.values, 4);
        const Image expected = reference::flow(c.source, makeSettings(c.w, c.h, c.values));
        EXPECT_TRUE(imagesNear(frame.field, expected, c.w, 2e-5f, 1e-4f, directionWhereAnisotropic(expected)))
            << c.name;
        for (const Float4& f : frame.field) {
            ASSERT_TRUE(std::isfinite(f.x) && std::isfinite(f.y) && std::isfinite(f.z) && std::isfinite(f.w)) << c.name;
        }
    }
}

TEST(ScribbleKernelsOnEngine, NearlyTransparentPremultipliedPixelsAreNotDivided) {
    // Colour 0.5 at alpha 1e-6: divided it would read as luminance 1.
    const uint32_t w = 16, h = 16;
    Image source(w * h, Float4{0.5f, 0.5f, 0.5f, 1e-6f});
    Values v = premultiplied(Values{});
    v.style = 2.0f;  // over the picture, whose colour is then multiplied by alpha
    const FrameReadback frame = renderFrame(source, w, h, v, 4);
    EXPECT_NEAR(frame.field[8 * w + 8].w, 0.5f, 1e-6f);
    // Wherever ink lands or not, the colour under the line is the undivided
    // 0.5, mixed with the line colour and multiplied by alpha: about 1e-6 at
    // every pixel, where a division would give about 0.5.
    ASSERT_GT(measureInk(frame.ink, w, h).footprint, 0u) << "no ink: only the paper would be checked";
    const Image expected = reference::finish(source, frame.ink, makeSettings(w, h, v));
    EXPECT_TRUE(imagesNear(frame.output, expected, w, 1e-10f, 1e-5f));
    for (const Float4& out : frame.output) {
        ASSERT_LT(out.x, 1e-5f);
        ASSERT_EQ(out.w, 1e-6f);
    }
}

TEST(ScribbleKernelsOnEngine, FinishMatchesTheReferenceOnTheDeviceInk) {
    const uint32_t w = 80, h = 60;
    const Image source = premultipliedImage(w, h);
    struct Case {
        const char* name;
        float style, premult, amount;
    };
    const Case cases[] = {
        {"dark lines on paper", 0.0f, 0.0f, 1.0f},
        {"light lines on paper, premultiplied", 1.0f, 1.0f, 1.0f},
        {"over the picture, premultiplied", 2.0f, 1.0f, 1.0f},
        {"over the picture, straight, partly blended", 2.0f, 0.0f, 0.6f},
        {"paper, premultiplied, partly blended", 0.0f, 1.0f, 0.35f},
    };
    for (const Case& c : cases) {
        Values v;
        v.style = c.style;
        v.premult = c.premult;
        v.amount = c.amount;
        v.lr = 0.9f, v.lg = 0.2f, v.lb = 0.1f;
        v.br = 0.3f, v.bg = 0.6f, v.bb = 1.0f;
        const FrameReadback frame = renderFrame(source, w, h, v, 2);
        const InkMeasures ink = measureInk(frame.ink, w, h);
        ASSERT_GT(ink.footprint, 0u) << c.name << ": no ink to composite";
        const Image expected = reference::finish(source, frame.ink, makeSettings(w, h, v));
        EXPECT_TRUE(imagesNear(frame.output, expected, w, 2e-6f, 2e-5f)) << c.name;
    }
}

TEST(ScribbleKernelsOnEngine, AmountZeroReturnsTheSourceExactly) {
    const uint32_t w = 40, h = 30;
    Image source = premultipliedImage(w, h);
    source[3] = {-0.0f, 1e30f, -7.5f, 2.0f};
    source[4] = {kInf, -kInf, 0.125f, 0.0f};
    for (float amount : {0.0f, -0.5f}) {
        Values v;
        v.amount = amount;
        v.style = 2.0f;
        v.premult = 1.0f;
        const FrameReadback frame = renderFrame(source, w, h, v, 1);
        EXPECT_EQ(std::memcmp(frame.output.data(), source.data(), source.size() * sizeof(Float4)), 0)
            << "amount " << amount;
    }
}

TEST(ScribbleKernelsOnEngine, InkIsTheSameFromRunToRunAndForAnyBanding) {
    // 37155 candidates at this aspect, so the engine runs 19 bands of 2048.
    const uint32_t w = 192, h = 108;
    const Image source = ringsImage(w, h);
    const Values v;
    const FrameReadback first = renderFrame(source, w, h, v, 2);
    const FrameReadback again = renderFrame(source, w, h, v, 2);
    ASSERT_GT(measureInk(first.ink, w, h).footprint, 0u);
    EXPECT_EQ(first.ink, again.ink);
    EXPECT_EQ(std::memcmp(first.output.data(), again.output.data(), first.output.size() * sizeof(Float4)), 0);

    // The same field traced in one dispatch and in bands of one group.
    KernelRunner runner;
    const Settings s = makeSettings(w, h, v);
    const uint32_t n = strokeCandidateCount(w, h, v.density);
    ASSERT_EQ(n, 37155u);
    const uint32_t whole = (n + 63) / 64 * 64;
    EXPECT_EQ(runner.trace(first.field, s, 2, 0, n, whole), first.ink);
    EXPECT_EQ(runner.trace(first.field, s, 2, 0, n, 64), first.ink);
}

// Ink summed over tiles of 32 x 32 pixels, each within 30 % of the reference:
// a few dozen strokes a tile, so a device whose sine seeds other strokes still
// draws the same amount in the same places.
::testing::AssertionResult inkResembles(const Ink& device, const Ink& cpu, uint32_t w, uint32_t h) {
    const uint32_t tile = 32;
    const uint32_t tilesX = (w + tile - 1) / tile, tilesY = (h + tile - 1) / tile;
    std::vector<uint64_t> sums[2] = {std::vector<uint64_t>(tilesX * tilesY), std::vector<uint64_t>(tilesX * tilesY)};
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            sums[0][(y / tile) * tilesX + x / tile] += device[y * w + x];
            sums[1][(y / tile) * tilesX + x / tile] += cpu[y * w + x];
        }
    }
    for (size_t t = 0; t < sums[0].size(); ++t) {
        const double d = static_cast<double>(sums[0][t]), c = static_cast<double>(sums[1][t]);
        if (std::fabs(d - c) > 0.3 * c + 4096.0) {
            return ::testing::AssertionFailure()
                   << "tile " << t % tilesX << ", " << t / tilesX << ": device " << d << ", reference " << c;
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(ScribbleKernelsOnEngine, StrokeInkResemblesTheReference) {
    // Same field, so only the device's sine and rounding tell the strokes apart.
    const uint32_t w = 128, h = 96;
    struct Case {
        const char* name;
        float style;
        int32_t divisor;
    };
    const Case cases[] = {
        {"dark on light, divisor 1", 0.0f, 1},
        {"dark on light, divisor 4", 0.0f, 4},
        {"light on dark, divisor 2", 1.0f, 2},
    };
    const Image source = ringsImage(w, h);
    for (const Case& c : cases) {
        Values v;
        v.style = c.style;
        const FrameReadback frame = renderFrame(source, w, h, v, c.divisor);
        const Ink expected = reference::trace(frame.field, makeSettings(w, h, v), static_cast<uint32_t>(c.divisor));
        ASSERT_GT(measureInk(expected, w, h).total, 0u) << c.name;
        EXPECT_TRUE(inkResembles(frame.ink, expected, w, h)) << c.name;
    }
}

TEST(ScribbleKernelsOnEngine, ThinFramesDrawTheReferencesInk) {
    // Past 8:1 a frame below 1080 across seeds 8:1's candidates, not its
    // aspect ratio's (512 x 2 would seed 5,350,400): about 160 a pixel here,
    // so the ink covers the frame wherever the picture has tone.
    struct Case {
        uint32_t w, h;
        int32_t divisor;
    };
    const Case cases[] = {{512, 2, 4}, {1, 384, 1}};
    for (const Case& c : cases) {
        const Image source = ringsImage(c.w, c.h);
        const Values v;
        ASSERT_EQ(strokeCandidateCount(c.w, c.h, v.density), 167200u);
        const FrameReadback frame = renderFrame(source, c.w, c.h, v, c.divisor);
        const Settings s = makeSettings(c.w, c.h, v);
        const Ink expected = reference::trace(frame.field, s, static_cast<uint32_t>(c.divisor));
        const InkMeasures drawn = measureInk(frame.ink, c.w, c.h);
        EXPECT_GT(drawn.footprint, 9 * uint64_t{c.w} * c.h / 10) << c.w << " x " << c.h;
        EXPECT_TRUE(inkResembles(frame.ink, expected, c.w, c.h)) << c.w << " x " << c.h;
        EXPECT_TRUE(imagesNear(frame.output, reference::finish(source, frame.ink, s), c.w, 1e-5f, 1e-5f))
            << c.w << " x " << c.h;
    }
}

TEST(ScribbleKernelsOnEngine, NoToneToDrawLeavesNoInk) {
    const uint32_t w = 64, h = 48;
    struct Case {
        const char* name;
        float grey, style;
    };
    const Case cases[] = {
        {"white picture, dark lines", 1.0f, 0.0f},
        {"black picture, light lines", 0.0f, 1.0f},
        {"black picture, over the video", 0.0f, 2.0f},
    };
    for (const Case& c : cases) {
        Values v;
        v.style = c.style;
        const FrameReadback frame = renderFrame(greyImage(w, h, [&](float, float) { return c.grey; }), w, h, v, 4);
        EXPECT_EQ(measureInk(frame.ink, w, h).total, 0u) << c.name;
    }
}

TEST(ScribbleKernelsOnEngine, StrokesRunAlongTheEdges) {
    // Stripes across x: the tangent is vertical, so the ink changes much
    // more from column to column than from row to row; the other way for
    // stripes across y. (The reference gives ratios of 8 to 19.)
    const uint32_t w = 96, h = 96;
    const Image acrossX = greyImage(w, h, [](float x, float) { return 0.5f + 0.5f * std::sin(x * 0.6f); });
    const Image acrossY = greyImage(w, h, [](float, float y) { return 0.5f + 0.5f * std::sin(y * 0.6f); });
    for (int32_t divisor : {1, 4}) {
        const InkMeasures vertical = measureInk(renderFrame(acrossX, w, h, Values{}, divisor).ink, w, h);
        const InkMeasures horizontal = measureInk(renderFrame(acrossY, w, h, Values{}, divisor).ink, w, h);
        EXPECT_GT(vertical.alongX, 4 * vertical.alongY) << "divisor " << divisor;
        EXPECT_GT(horizontal.alongY, 4 * horizontal.alongX) << "divisor " << divisor;
    }
}

TEST(ScribbleKernelsOnEngine, FlatPictureDrawsAtEveryDivisor) {
    // A flat picture has an empty field, where atan2 is undefined: divisor 1
    // must draw there as divisors 2 and 4 do through the square roots.
    const uint32_t w = 64, h = 64;
    const Image black = greyImage(w, h, [](float, float) { return 0.0f; });
    for (int32_t divisor : {1, 2, 4}) {
        const FrameReadback frame = renderFrame(black, w, h, Values{}, divisor);
        const Ink expected =
            reference::trace(frame.field, makeSettings(w, h, Values{}), static_cast<uint32_t>(divisor));
        EXPECT_GT(measureInk(frame.ink, w, h).total, 0u) << "divisor " << divisor;
        EXPECT_TRUE(inkResembles(frame.ink, expected, w, h)) << "divisor " << divisor;
    }
}

}  // namespace
}  // namespace lumeq::scribble::test
