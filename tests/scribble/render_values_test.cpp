// The conversion of the Scribble controls into the kernels' values and the
// quality divisor, without a host or a device.
#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <cmath>
#include <cstring>

#include "scribble/render_values.hpp"

namespace lumeq::scribble {
namespace {

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(ScribbleRenderValues, ValuesInTheOrderOfSettingsRoundedToNearest) {
    // Distinct values everywhere, each a double that is not a float, so a
    // value in the wrong place or truncated instead of rounded shows.
    ControlReadings c;
    c.density = 0.1;
    c.length = 0.2;
    c.thickness = 0.3;
    c.curve = 0.4;
    c.amount = 0.7;
    c.style = 2;
    c.motion = 0.0;
    c.seed = 0.9;
    c.sourcePremultiplied = false;
    c.lineRed = 0.11;
    c.lineGreen = 0.12;
    c.lineBlue = 0.13;
    c.paperRed = 0.21;
    c.paperGreen = 0.22;
    c.paperBlue = 1.0 / 3.0;
    c.resolution = 1;
    const RenderValues r = renderValues(c, 12.0);
    const float expected[15] = {0.1f, 0.2f,  0.3f,  0.4f,  0.7f,  2.0f,  0.0f,          0.9f,
                                0.0f, 0.11f, 0.12f, 0.13f, 0.21f, 0.22f, 0x1.555556p-2f};
    for (int i = 0; i < 15; ++i) {
        EXPECT_TRUE(sameBits(r.values[std::size_t(i)], expected[i]))
            << "value " << i << ": " << r.values[std::size_t(i)];
    }
    EXPECT_EQ(r.qualityDivisor, 2);

    // 1/3 lies nearer the float above its truncation: rounding, not chopping.
    EXPECT_GT(double(r.values[14]), 1.0 / 3.0);

    c.sourcePremultiplied = true;
    EXPECT_EQ(renderValues(c, 12.0).values[8], 1.0f);
}

TEST(ScribbleRenderValues, StyleIsItsEntryIndexAsAFloat) {
    for (const int style : {0, 1, 2, 5, -1}) {
        ControlReadings c;
        c.style = style;
        EXPECT_EQ(renderValues(c, 0.0).values[5], float(style)) << style;
    }
}

TEST(ScribbleRenderValues, MotionPhaseIsMotionTimesTimeTimesAFortiethInSinglePrecision) {
    struct Case {
        double motion, time;
        float phase;
    };
    const Case cases[] = {
        {1.0, 40.0, 1.0f},
        {1.0, 20.0, 0.5f},
        {0.5, 80.0, 1.0f},
        {0.0, 40.0, 0.0f},
        {0.0, -1e30, -0.0f},
        {1.0, -40.0, -1.0f},
        {0.25, 0.0, 0.0f},
        // Each rounds once per operation in this order: computed in double, or
        // as motion * (time * 0.025f), they come out one place lower.
        {0.3, 7.0, 0x1.ae147ep-5f},
        {0.55, 29.0, 0x1.9851eep-2f},
        {0.65, 17.0, 0x1.1ae146p-2f},
    };
    for (const Case& c : cases) {
        ControlReadings controls;
        controls.motion = c.motion;
        const float phase = renderValues(controls, c.time).values[6];
        EXPECT_TRUE(sameBits(phase, c.phase)) << c.motion << " at " << c.time << ": " << std::hexfloat << phase;
        EXPECT_TRUE(sameBits(motionPhase(c.motion, c.time), c.phase));
    }
}

TEST(ScribbleRenderValues, QualityDivisorFromResolution) {
    struct Case {
        int resolution;
        std::int32_t divisor;
    };
    const Case cases[] = {{2, 1}, {1, 2}, {0, 4}, {3, 4}, {-1, 4}, {INT_MIN, 4}, {INT_MAX, 4}};
    for (const Case& c : cases) {
        ControlReadings controls;
        controls.resolution = c.resolution;
        EXPECT_EQ(renderValues(controls, 0.0).qualityDivisor, c.divisor) << c.resolution;
        EXPECT_EQ(qualityDivisorFor(c.resolution), c.divisor) << c.resolution;
    }
}

TEST(ScribbleRenderValues, RenderScaleAsTheHostGivesItWithNoneMeaningTheFullFrame) {
    struct Case {
        double x, y;
        float expectedX, expectedY;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {0.0, 0.0, 1.0f, 1.0f},
        {0.5, 0.25, 0.5f, 0.25f},
        {0.0, 0.5, 1.0f, 0.5f},
        {1.0 / 3.0, 1.0, 1.0f / 3.0f, 1.0f},
        // Passed on as they are for the engine to refuse.
        {-0.5, 100.0, -0.5f, 100.0f},
        {std::numeric_limits<double>::quiet_NaN(), 1e300, nan, std::numeric_limits<float>::infinity()},
    };
    for (const Case& c : cases) {
        ControlReadings controls;
        controls.renderScaleX = c.x;
        controls.renderScaleY = c.y;
        const RenderScale scale = renderValues(controls, 0.0).renderScale;
        EXPECT_TRUE(sameBits(scale.x, c.expectedX)) << c.x;
        EXPECT_TRUE(sameBits(scale.y, c.expectedY)) << c.y;
    }
}

}  // namespace
}  // namespace lumeq::scribble
