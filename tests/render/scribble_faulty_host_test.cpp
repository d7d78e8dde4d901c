// Scribble facing a host that hands it images larger than the engine takes,
// holds controls outside their range or asks it to stop: a failure status and
// the output as the host gave it. The faults both effects meet the same way
// are in faulty_host_test.cpp.
#include <cmath>
#include <cstdlib>
#include <limits>

#include "gpu/device_request.hpp"
#include "scribble/engine/band_plan.hpp"
#include "tests/render/scribble_fixture.hpp"

namespace lumeq::test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST_F(ScribbleRender, SizesTheEngineCannotTakeFailUntouched) {
    struct Case {
        const char* what;
        OfxRectI source;
        OfxRectI output;
    };
    const Case cases[] = {
        {"source without columns", {4, 3, 4, 51}, kBounds},  {"source without rows", {-5, 9, 59, 9}, kBounds},
        {"output without rows", kBounds, {-5, 9, 59, 9}},    {"source 16385 wide", {-8000, 3, 8385, 4}, kBounds},
        {"output 16385 tall", kBounds, {0, -8000, 1, 8385}},
    };
    for (const Case& c : cases) {
        const auto output = untouchedOutput(c.output);
        const auto before = pixelBytes(*output);
        EXPECT_EQ(render(pictureSource(c.source), output, c.output), kOfxStatFailed) << c.what;
        EXPECT_EQ(pixelBytes(*output), before) << c.what << ": the output was written";
        EXPECT_TRUE(output->guardsIntact()) << c.what;
    }
}

TEST_F(ScribbleRender, ControlValuesTheKernelsCannotTakeFailUntouched) {
    // A host that does not hold the controls to their range.
    struct Case {
        const char* what;
        ScribbleControls controls;
        double time;
    };
    const Case cases[] = {
        {"density not a number", {.density = kNaN}, 0.0},       {"density above 1", {.density = 1.5}, 0.0},
        {"density below 0", {.density = -0.01}, 0.0},           {"seed beyond float", {.seed = 1e300}, 0.0},
        {"line colour not a number", {.lineGreen = kNaN}, 0.0}, {"motion phase beyond float", {.motion = 1e30}, 1e20},
    };
    const auto source = pictureSource();
    for (const Case& c : cases) {
        setControls(*instance, c.controls);
        const auto output = untouchedOutput();
        EXPECT_EQ(renderAt(c.time, source, output, kBounds), kOfxStatFailed) << c.what;
        EXPECT_EQ(pixelBytes(*output), pixelBytes(*untouchedOutput())) << c.what << ": the output was written";
    }
    // The extremes of the range itself are fine.
    setControls(*instance, {.density = 1.0, .amount = 0.0, .seed = 0.0});
    EXPECT_EQ(render(source, untouchedOutput(), kBounds), kOfxStatOK);
}

// The bands of "flow", "trace" and "finish" a frame of `bounds` runs with
// the default values on the device the test draws on: a GPU's watchdog
// bounds them, the CPU device has none.
std::array<std::uint64_t, 3> bandsOnThisDevice(const OfxRectI& bounds) {
    const bool watchdog = gpu::parseDeviceRequest(std::getenv(gpu::kDeviceVariable)) != gpu::DeviceRequest::cpu;
    std::array<std::uint64_t, 3> bands{};
    for (int k = 0; k < 3; ++k)
        bands[size_t(k)] = scribble::engine::planKernelBands(
                               static_cast<scribble::engine::Kernel>(k), std::uint32_t(bounds.x2 - bounds.x1),
                               std::uint32_t(bounds.y2 - bounds.y1), kDefaultValues.values[0], watchdog)
                               .bandCount();
    return bands;
}

TEST_F(ScribbleRender, AbortAtAnyPointFailsWithTheOutputUntouched) {
    const auto source = pictureSource();
    const auto expected = engineFrame(*source, *untouchedOutput(), kDefaultValues, kBounds);
    // A 64 x 48 frame runs 16 bands on a GPU ("flow" 1, "trace" 14, "finish"
    // 1), 6 on the CPU device ("trace" 4). It asks once when it holds the
    // engine, before every band, at least once while waiting for each, and at
    // least once while waiting for the readback: 34 questions at the fewest
    // on a GPU.
    const std::array<std::uint64_t, 3> bands = bandsOnThisDevice(kBounds);
    const std::uint64_t fewestQuestions = 2 + 2 * (bands[0] + bands[1] + bands[2]);
    // About halfway through "trace".
    const std::uint64_t withinTrace = 2 + 2 * bands[0] + bands[1];
    const std::uint64_t asked = instance->abortQueries();
    {
        const auto output = untouchedOutput();
        ASSERT_EQ(render(source, output, kBounds), kOfxStatOK);
        EXPECT_EQ(firstDifference(*output, *expected, kBounds), "");
    }
    ASSERT_GE(instance->abortQueries() - asked, fewestQuestions);

    // The host says stop at the first question, in "flow", within "trace",
    // and at the last question a frame surely asks.
    for (const std::uint64_t answeredNo : {std::uint64_t{0}, std::uint64_t{2}, withinTrace, fewestQuestions - 1}) {
        std::uint64_t queries = 0;
        instance->setAbortCallback([&queries, answeredNo] { return ++queries > answeredNo; });
        const auto output = untouchedOutput();
        EXPECT_EQ(render(source, output, kBounds), kOfxStatFailed) << "abort after " << answeredNo;
        EXPECT_GT(queries, answeredNo);
        EXPECT_EQ(pixelBytes(*output), pixelBytes(*untouchedOutput())) << "abort after " << answeredNo;
    }
    // The engine is left ready: the next frame is whole.
    instance->setAbortCallback(nullptr);
    const auto output = untouchedOutput();
    ASSERT_EQ(render(source, output, kBounds), kOfxStatOK);
    EXPECT_EQ(firstDifference(*output, *expected, kBounds), "");
}

class LyingHostScribble : public ScribbleRender {
protected:
    LyingHostScribble() : ScribbleRender(/*lyingHost=*/true) {}
};

TEST_F(LyingHostScribble, ImagesDescribedLargerThanTheEngineTakesAreRefusedUntouched) {
    // The pixels are 64 x 48; the host says they are more than the engine
    // takes, and the size limits refuse them. A lie within the limits, with a
    // stride to match, cannot be seen through: the host's word is all the
    // plug-in knows of the memory behind an image.
    struct Case {
        const char* what;
        ImageLie lie;
    };
    const Case cases[] = {
        {"source 16384 x 16384: more pixels than the engine takes",
         {.bounds = OfxRectI{0, 0, 16384, 16384}, .rowBytes = 16384 * 16}},
        {"source 16385 tall: a side longer than the engine takes", {.bounds = OfxRectI{-5, 0, 59, 16385}}},
    };
    for (const Case& c : cases) {
        lies().set("Source", c.lie);
        const auto output = untouchedOutput();
        EXPECT_EQ(render(pictureSource(), output, kBounds), kOfxStatFailed) << c.what;
        EXPECT_EQ(pixelBytes(*output), pixelBytes(*untouchedOutput())) << c.what << ": the output was written";
        EXPECT_TRUE(output->guardsIntact()) << c.what;
        lies().set("Source", {});
    }
}

}  // namespace
}  // namespace lumeq::test
