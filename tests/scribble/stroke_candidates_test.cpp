#include "scribble/kernels/stroke_candidates.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lumeq::scribble {
namespace {

struct CountCase {
    uint32_t w, h;
    float density;
    uint32_t expected;
};

TEST(StrokeCandidateCount, DependsOnAspectAndDensityWithSinglePrecisionRounding) {
    const CountCase cases[] = {
        {1920, 1080, 0.65f, 37155},
        {1280, 720, 0.65f, 37155},
        {3840, 2160, 0.65f, 37155},
        {1080, 1920, 0.5f, 29155},
        {512, 512, 0.0f, 1400},
        {1, 1, 0.0f, 1400},
        {64, 48, 0.65f, 27866},
        // Each operation rounded to float in the fixed order: the exact value
        // is 26900 and 40350, the device and the engine both get one less.
        {2557, 2557, 0.85f, 26899},
        {2529, 1686, 0.85f, 40349},
    };
    for (const CountCase& c : cases) {
        EXPECT_EQ(strokeCandidateCount(c.w, c.h, c.density), c.expected)
            << c.w << " x " << c.h << " at density " << c.density;
    }
}

TEST(StrokeCandidateCount, ThinFramesSeedByTheirPixels) {
    const CountCase cases[] = {
        // Up to 8:1, and any shape at least 1080 across, by the aspect ratio.
        {8, 1, 0.65f, 167200},
        {1, 8, 0.65f, 167200},
        {8192, 1024, 0.65f, 167200},
        {2880, 360, 0.65f, 167200},
        {16384, 1080, 0.65f, 317060},
        {1080, 16384, 1.0f, 476349},
        // Beyond 8:1 and below 1080 across: 8:1's count, or the area at
        // 1080 across when that is more. By the aspect ratio 16384 x 1 would
        // seed 342,425,600 (514,457,600 at density 1), 4096 x 2 42,803,200.
        {9, 1, 0.65f, 167200},
        {16384, 1, 0.65f, 167200},
        {1, 16384, 0.65f, 167200},
        {16384, 1, 1.0f, 251200},
        {4096, 2, 0.65f, 167200},
        {2, 16384, 0.0f, 11200},
        {2890, 360, 0.65f, 167200},
        {16384, 1079, 0.65f, 316767},
        {1079, 16384, 1.0f, 475908},
    };
    for (const CountCase& c : cases) {
        EXPECT_EQ(strokeCandidateCount(c.w, c.h, c.density), c.expected)
            << c.w << " x " << c.h << " at density " << c.density;
    }
}

TEST(StrokeCandidateCount, AProxySeedsTheFullFramesCandidates) {
    struct Case {
        const char* what;
        uint32_t w, h;
        RenderScale scale;
        uint32_t expected;
    };
    const Case cases[] = {
        {"1920 x 1080 at scale 1", 1920, 1080, {}, 37155},
        {"half of 1920 x 1080", 960, 540, {0.5f, 0.5f}, 37155},
        {"a quarter of 1920 x 1080", 480, 270, {0.25f, 0.25f}, 37155},
        // The proxy's own shape would give 1.125 and 3.56 times the square's count.
        {"1920 x 1080 halved across", 960, 1080, {0.5f, 1.0f}, 37155},
        {"1920 x 1080 quartered down", 1920, 270, {1.0f, 0.25f}, 37155},
        // The full frame is the proxy's size over the scale: 961 pixels at half are 1922.
        {"961 x 540 at half", 961, 540, {0.5f, 0.5f}, 37194},
    };
    for (const Case& c : cases) {
        Settings s{};
        s.w = c.w;
        s.h = c.h;
        s.density = 0.65f;
        setRenderScale(s, c.scale);
        EXPECT_EQ(strokeCandidateCount(s), c.expected) << c.what;
    }
}

TEST(StrokeCandidateCount, EmptyOrMeaninglessInputGivesNoCandidates) {
    EXPECT_EQ(strokeCandidateCount(0, 1080, 0.65f), 0u);
    EXPECT_EQ(strokeCandidateCount(1920, 0, 0.65f), 0u);
    EXPECT_EQ(strokeCandidateCount(64, 64, std::numeric_limits<float>::quiet_NaN()), 0u);
    EXPECT_EQ(strokeCandidateCount(64, 64, -1.0f), 0u);
    EXPECT_EQ(strokeCandidateCount(64, 64, std::numeric_limits<float>::infinity()), UINT32_MAX);
}

}  // namespace
}  // namespace lumeq::scribble
