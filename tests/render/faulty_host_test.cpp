// Each effect facing a host that hands it images it cannot use, fails to hand
// them at all, or describes them wrongly: a failure status, the output as the
// host gave it, and every fetched image given back exactly once. What only one
// effect meets (aborts, control values, the engine's size limits) is tested in
// that effect's own faulty-host file.
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "host/plugin_library.hpp"
#include "tests/render/render_fixture.hpp"

namespace lumeq::test {
namespace {

using host::ImageFault;

struct Effect {
    const char* bundle;
    // Of the source and the output: away from the origin, so that absolute and
    // local coordinates differ.
    OfxRectI bounds;
};

const Effect kEffects[] = {
    {"QYXPixelSort", {-3, 2, 10, 11}},
    {"QYXScribble", {-5, 3, 59, 51}},
};

class EffectFacingFaults : public RenderFixture, public ::testing::WithParamInterface<Effect> {
protected:
    explicit EffectFacingFaults(bool lyingHost = false) : RenderFixture(GetParam().bundle, lyingHost) {}

    // Keeps the bundles loaded between tests, so that Scribble's engine (and
    // the kernels' compilation) is made once, not per test.
    static void SetUpTestSuite() {
        for (const Effect& e : kEffects) {
            pinned().push_back(std::make_unique<host::PluginLibrary>(lumeq::test::bundlePath(e.bundle)));
        }
    }
    static void TearDownTestSuite() { pinned().clear(); }

    OfxRectI bounds() const { return GetParam().bounds; }
    std::shared_ptr<ImageBuffer> source() const { return lumeq::test::noiseImage(bounds(), 1); }
    std::shared_ptr<ImageBuffer> untouchedOutput() const { return untouchedImage(bounds()); }

private:
    static std::vector<std::unique_ptr<host::PluginLibrary>>& pinned() {
        static std::vector<std::unique_ptr<host::PluginLibrary>> libraries;
        return libraries;
    }
};

std::string effectName(const ::testing::TestParamInfo<Effect>& info) { return info.param.bundle; }

using FaultyHost = EffectFacingFaults;

TEST_P(FaultyHost, RefusedFormatsFailAndBothImagesGoBack) {
    struct Case {
        const char* clip;
        ImageFormat format;
    };
    const Case cases[] = {
        {"Source", {kOfxBitDepthByte, kOfxImageComponentRGBA}},
        {"Source", {kOfxBitDepthShort, kOfxImageComponentRGBA}},
        {"Source", {kOfxBitDepthHalf, kOfxImageComponentRGBA}},
        {"Source", {kOfxBitDepthFloat, kOfxImageComponentRGB}},
        {"Source", {kOfxBitDepthFloat, kOfxImageComponentAlpha}},
        {"Output", {kOfxBitDepthByte, kOfxImageComponentRGBA}},
        {"Output", {kOfxBitDepthShort, kOfxImageComponentRGBA}},
        {"Output", {kOfxBitDepthHalf, kOfxImageComponentRGBA}},
        {"Output", {kOfxBitDepthFloat, kOfxImageComponentRGB}},
        {"Output", {kOfxBitDepthFloat, kOfxImageComponentAlpha}},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.clip) + " " + c.format.depth + " " + c.format.components;
        const bool sourceRefused = std::string(c.clip) == "Source";
        auto input = sourceRefused ? imageOf(c.format, bounds()) : source();
        auto output = sourceRefused ? untouchedOutput() : imageOf(c.format, bounds());
        const auto outputBefore = pixelBytes(*output);
        const std::uint64_t sourceFetches = instance->clip("Source").fetchCount();
        const std::uint64_t outputFetches = instance->clip("Output").fetchCount();
        EXPECT_EQ(render(input, output, bounds()), kOfxStatFailed) << what;
        EXPECT_EQ(pixelBytes(*output), outputBefore) << what << ": the output was written";
        EXPECT_EQ(instance->clip("Source").fetchCount(), sourceFetches + 1) << what;
        EXPECT_EQ(instance->clip("Output").fetchCount(), outputFetches + 1) << what;
    }
}

TEST_P(FaultyHost, FailedFetchesGiveBackWhatWasFetchedOnce) {
    expectNoSuiteErrors = false;  // the failed fetches themselves are recorded
    struct Case {
        const char* what;
        const char* clip;
        ImageFault fault;
    };
    const Case cases[] = {
        {"output fetch fails", "Output", ImageFault::FetchFails},
        {"source fetch fails", "Source", ImageFault::FetchFails},
        {"output fetch OK without an image", "Output", ImageFault::NullHandle},
        {"source fetch OK without an image", "Source", ImageFault::NullHandle},
        {"output image without pixels", "Output", ImageFault::NullData},
        {"source image without pixels", "Source", ImageFault::NullData},
    };
    for (const Case& c : cases) {
        host::Clip& faulty = instance->clip(c.clip);
        faulty.setFault(c.fault);
        const auto output = untouchedOutput();
        const std::uint64_t fetched = host.imagesFetched();
        EXPECT_EQ(render(source(), output, bounds()), kOfxStatFailed) << c.what;
        // Both clips were asked; only the images the host really gave count.
        const std::uint64_t given = c.fault == ImageFault::NullData ? 2 : 1;
        EXPECT_EQ(host.imagesFetched(), fetched + given) << c.what;
        EXPECT_EQ(pixelBytes(*output), pixelBytes(*untouchedOutput())) << c.what << ": the output was written";
        faulty.setFault(ImageFault::None);
    }
    for (const host::SuiteError& e : host.errors()) {
        EXPECT_NE(e.function, "clipReleaseImage") << "an image was given back twice or made up: " << e.detail;
    }
    // The same instance renders again once the host behaves.
    EXPECT_EQ(render(source(), untouchedOutput(), bounds()), kOfxStatOK);
}

class LyingHost : public EffectFacingFaults {
protected:
    LyingHost() : EffectFacingFaults(/*lyingHost=*/true) {}
};

TEST_P(LyingHost, ImagesDescribedAgainstThemselvesAreRefusedUntouched) {
    // Each lie contradicts itself (a stride shorter than the row it claims,
    // bounds turned over or wider than an int can count), so the plug-in can
    // see through it; trusting it would read or write past the pixels the
    // host holds.
    const OfxRectI b = bounds();
    const int row = (b.x2 - b.x1) * 16;
    struct Case {
        const char* what;
        const char* clip;
        ImageLie lie;
    };
    const Case cases[] = {
        {"output x2 below x1", "Output", {.bounds = OfxRectI{b.x2, b.y1, b.x1, b.y2}}},
        {"output y2 below y1", "Output", {.bounds = OfxRectI{b.x1, b.y2, b.x2, b.y1}}},
        {"source x2 below x1", "Source", {.bounds = OfxRectI{b.x2, b.y1, b.x1, b.y2}}},
        {"output wider than int32", "Output", {.bounds = OfxRectI{INT_MIN, b.y1, INT_MAX, b.y1 + 1}}},
        {"source taller than int32", "Source", {.bounds = OfxRectI{b.x1, INT_MIN, b.x2, INT_MAX}}},
        // Well inside every size limit: only the stride it keeps gives it away.
        {"source twice as wide as its rows", "Source", {.bounds = OfxRectI{b.x1, b.y1, b.x2 + (b.x2 - b.x1), b.y2}}},
        {"output rows closer than a row", "Output", {.rowBytes = row - 1}},
        {"output rows top-down closer than a row", "Output", {.rowBytes = -(row - 8)}},
        {"output rows all at one place", "Output", {.rowBytes = 0}},
        {"source rows one pixel apart", "Source", {.rowBytes = 16}},
        {"source rows top-down a byte closer than a row", "Source", {.rowBytes = -(row - 1)}},
        {"source rows top-down a pixel and a half closer than a row", "Source", {.rowBytes = -(row - 24)}},
    };
    for (const Case& c : cases) {
        lies().set(c.clip, c.lie);
        const auto output = untouchedOutput();
        EXPECT_EQ(render(source(), output, b), kOfxStatFailed) << c.what;
        EXPECT_EQ(pixelBytes(*output), pixelBytes(*untouchedOutput())) << c.what << ": the output was written";
        EXPECT_TRUE(output->guardsIntact()) << c.what;
        lies().set(c.clip, {});
    }
}

INSTANTIATE_TEST_SUITE_P(Effects, FaultyHost, ::testing::ValuesIn(kEffects), effectName);
INSTANTIATE_TEST_SUITE_P(Effects, LyingHost, ::testing::ValuesIn(kEffects), effectName);

}  // namespace
}  // namespace lumeq::test
