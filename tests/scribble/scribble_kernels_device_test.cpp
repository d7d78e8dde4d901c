// Single kernels on the device with inputs the engine never makes: bands of
// any height, a made-up field with one stroke on it, made-up ink.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "scribble/kernels/stroke_candidates.hpp"
#include "tests/scribble/image_compare.hpp"
#include "tests/scribble/ink_measures.hpp"
#include "tests/scribble/kernel_fixtures.hpp"
#include "tests/scribble/kernel_runner.hpp"
#include "tests/scribble/scribble_reference.hpp"

namespace lumeq::scribble::test {
namespace {

KernelRunner& runner() {
    static KernelRunner instance;
    return instance;
}

TEST(ScribbleKernelsOnDevice, FlowBandsOfAnyHeightGiveTheSameField) {
    const uint32_t w = 70, h = 90;
    const Image source = ringsImage(w, h);
    const Settings s = makeSettings(w, h, Values{});
    const Image whole = runner().flow(source, s, 256);
    EXPECT_TRUE(imagesNear(whole, reference::flow(source, s), w, 2e-5f, 1e-4f,
                           [&](size_t i, int c) { return c >= 2 || whole[i].z > 0.05f; }));
    for (uint32_t rows : {16u, 48u}) {
        const Image banded = runner().flow(source, s, rows);
        EXPECT_EQ(std::memcmp(banded.data(), whole.data(), whole.size() * sizeof(Float4)), 0) << rows << " rows";
    }
}

// Every pixel the same field element: tangent at angle theta (doubled in x,
// y), full anisotropy, luminance 0, so that dark lines always keep a stroke.
Image uniformField(uint32_t w, uint32_t h, Float2 doubledAngle) {
    return Image(static_cast<size_t>(w) * h, Float4{doubledAngle.x, doubledAngle.y, 1.0f, 0.0f});
}

// The ink of the one stroke of a 128 x 128 frame at density 0: 1400
// candidates, and one group from 1399 on runs exactly the last of them.
struct LoneStroke {
    InkMeasures device, cpu;
};
// At a render scale, the field and the frame are the 128 x 128 frame's reduced.
LoneStroke loneStroke(const Image& field, const Values& v, uint32_t divisor, RenderScale scale = {}) {
    const uint32_t w = static_cast<uint32_t>(128.0f * scale.x), h = static_cast<uint32_t>(128.0f * scale.y);
    const Settings s = makeSettings(w, h, v, scale);
    reference::Ink cpuInk(size_t{w} * h, 0);
    if (reference::trace(field, s, divisor, 1399, 1400, cpuInk) != 1) {
        ADD_FAILURE() << "the reference rejected the stroke";
    }
    return {measureInk(runner().trace(field, s, divisor, 1399, 1400, 64), w, h), measureInk(cpuInk, w, h)};
}

TEST(ScribbleKernelsOnDevice, OneStrokeRunsAlongAMadeUpField) {
    // Length 0.3 at this size: 9 to 26 pixels a side; width 0.22, so at most
    // two pixel centres across a straight line. "Curve" 1 bends it by a few
    // pixels at most, the field pulling it back.
    ASSERT_EQ(strokeCandidateCount(128, 128, 0.0f), 1400u);
    struct Case {
        const char* name;
        Float2 doubledAngle;
        bool horizontal;
        float curve;
        uint32_t maxAcross;
    };
    const Case cases[] = {
        {"horizontal field", {1.0f, 0.0f}, true, 0.0f, 4},
        {"vertical field", {-1.0f, 0.0f}, false, 0.0f, 4},
        {"horizontal field, curved", {1.0f, 0.0f}, true, 1.0f, 8},
    };
    for (const Case& c : cases) {
        for (float seed : {0.125f, 0.5f, 0.875f}) {
            Values v;
            v.density = 0.0f;
            v.length = 0.3f;
            v.curve = c.curve;
            v.seed = seed;
            for (uint32_t divisor : {1u, 4u}) {
                const LoneStroke stroke = loneStroke(uniformField(128, 128, c.doubledAngle), v, divisor);
                for (const InkMeasures* m : {&stroke.device, &stroke.cpu}) {
                    const char* who = m == &stroke.device ? "device" : "reference";
                    ::testing::ScopedTrace where(__FILE__, __LINE__,
                                                 std::string(c.name) + ", " + who + ", seed " + std::to_string(seed) +
                                                     ", divisor " + std::to_string(divisor));
                    ASSERT_GT(m->footprint, 0u);
                    const uint32_t along = c.horizontal ? m->spanX() : m->spanY();
                    const uint32_t across = c.horizontal ? m->spanY() : m->spanX();
                    EXPECT_GE(along, 9u);
                    EXPECT_LE(across, c.maxAcross);
                    // A thin line: about two pixels of ink for every pixel of length.
                    EXPECT_LE(m->footprint, 2u * along + 4u);
                }
            }
        }
    }
}

TEST(ScribbleKernelsOnDevice, AtARenderScaleAStrokeIsTheFullFramesScaledPerAxisWithItsInkPerArea) {
    // A field at 45 degrees in the full frame; half across and a quarter down
    // the stroke runs at about 27 degrees, twice as wide as high, and lays an
    // eighth of the ink.
    const RenderScale scale{0.5f, 0.25f};
    const Image fullField = uniformField(128, 128, {0.0f, 1.0f});
    const Image proxyField = uniformField(64, 32, {0.0f, 1.0f});
    bool seen = false;
    for (float seed : {0.125f, 0.25f, 0.5f, 0.75f, 0.875f}) {
        Values v;
        v.density = 0.0f;
        v.length = 0.3f;
        v.curve = 0.0f;
        v.seed = seed;
        for (uint32_t divisor : {1u, 4u}) {
            const LoneStroke full = loneStroke(fullField, v, divisor);
            const LoneStroke proxy = loneStroke(proxyField, v, divisor, scale);
            // A stroke cut by the image edge proves nothing.
            if (full.cpu.minX < 2 || full.cpu.minY < 2 || full.cpu.maxX > 125 || full.cpu.maxY > 125) continue;
            seen = true;
            for (const bool device : {true, false}) {
                const InkMeasures& f = device ? full.device : full.cpu;
                const InkMeasures& p = device ? proxy.device : proxy.cpu;
                SCOPED_TRACE(std::string(device ? "device" : "reference") + ", seed " + std::to_string(seed) +
                             ", divisor " + std::to_string(divisor));
                ASSERT_GT(f.spanX(), 10u);
                EXPECT_NEAR(double(p.spanX()), 0.5 * f.spanX(), 2.0);
                EXPECT_NEAR(double(p.spanY()), 0.25 * f.spanY(), 2.0);
                EXPECT_NEAR(double(p.total), 0.125 * double(f.total), 0.08 * 0.125 * double(f.total));
            }
        }
    }
    EXPECT_TRUE(seen) << "every stroke was cut by the edge";
}

TEST(ScribbleKernelsOnDevice, ShortStrokesTakeEightStepsOfTheDivisorsLength) {
    // Length 0 at 128 x 128: at most 9 steps a side of 0.75 pixel at divisor
    // 1, so the floor of 8 steps holds for every divisor and a stroke spans
    // 2 x 8 steps of 0.75 x 1, 1.4 or 2 pixels (12, 16.8, 24), plus its caps.
    // A stroke cut by the image edge proves nothing: try other seeds then.
    struct Case {
        uint32_t divisor, minSpan, maxSpan;
    };
    const Case cases[] = {{1, 11, 17}, {2, 16, 21}, {4, 23, 28}};
    const Image field = uniformField(128, 128, {1.0f, 0.0f});
    for (const Case& c : cases) {
        bool deviceSeen = false, cpuSeen = false;
        for (float seed : {0.25f, 0.5f, 0.75f, 0.125f, 0.875f, 0.0625f}) {
            Values v;
            v.density = 0.0f;
            v.length = 0.0f;
            v.curve = 0.0f;
            v.seed = seed;
            const LoneStroke stroke = loneStroke(field, v, c.divisor);
            for (const InkMeasures* m : {&stroke.device, &stroke.cpu}) {
                if (m->footprint == 0 || m->minX < 2 || m->maxX > 125) {
                    continue;
                }
                (m == &stroke.device ? deviceSeen : cpuSeen) = true;
                EXPECT_GE(m->spanX(), c.minSpan) << "divisor " << c.divisor << ", seed " << seed;
                EXPECT_LE(m->spanX(), c.maxSpan) << "divisor " << c.divisor << ", seed " << seed;
            }
        }
        EXPECT_TRUE(deviceSeen && cpuSeen) << "every stroke was cut by the edge, divisor " << c.divisor;
    }
}

TEST(ScribbleKernelsOnDevice, CandidatesFromTheCountOnDrawNothing) {
    // The kernel's own count, thin frames' included, is the engine's.
    struct Case {
        uint32_t w, h;
        float density;
        uint32_t count;
        Float2 doubledAngle;  // strokes along the longer side
    };
    const Case cases[] = {
        {64, 64, 0.0f, 1400, {1.0f, 0.0f}},
        {512, 2, 0.65f, 167200, {1.0f, 0.0f}},
        {3, 256, 0.0f, 11200, {-1.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        Values v;
        v.density = c.density;
        const Settings s = makeSettings(c.w, c.h, v);
        ASSERT_EQ(strokeCandidateCount(s), c.count) << c.w << " x " << c.h;
        const Image field = uniformField(c.w, c.h, c.doubledAngle);
        EXPECT_EQ(measureInk(runner().trace(field, s, 1, c.count, c.count + 4096, 2048), c.w, c.h).total, 0u)
            << c.w << " x " << c.h;
        EXPECT_GT(measureInk(runner().trace(field, s, 1, c.count - 64, c.count, 64), c.w, c.h).total, 0u)
            << c.w << " x " << c.h;
    }
}

TEST(ScribbleKernelsOnDevice, FinishTurnsInkIntoCoverage) {
    // Black lines on white paper: the result is 1 - coverage.
    const uint32_t w = 16, h = 4;
    const uint32_t inks[] = {0, 1, 2048, 4096, 8192, 65536, 1u << 30, UINT32_MAX};
    reference::Ink ink(w * h, 0);
    for (uint32_t i = 0; i < w * h; ++i) {
        ink[i] = inks[i % 8];
    }
    const Image source(w * h, Float4{0.25f, 0.5f, 0.75f, 1.0f});
    const Settings s = makeSettings(w, h, Values{});
    const Image device = runner().finish(source, ink, s);
    EXPECT_TRUE(imagesNear(device, reference::finish(source, ink, s), w, 2e-6f, 1e-5f));
    EXPECT_NEAR(device[3].x, 1.0f - 0.632f, 5e-4f);  // ink 4096: one unit
    EXPECT_EQ(device[0].x, 1.0f);  // no ink: the paper
    EXPECT_EQ(device[7].x, 0.0f);  // saturated: the line
}

}  // namespace
}  // namespace lumeq::scribble::test
