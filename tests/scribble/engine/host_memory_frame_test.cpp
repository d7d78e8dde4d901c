// executeFrame on a device whose buffers are host memory (the fake API told
// so, as the CPU device is): no staging buffer, no copy to it and no update
// of the input, and every output byte the same as the staging path writes,
// for host rows of any stride and alignment and clipped windows.
#include "scribble/engine/compute_engine.hpp"
#include "tests/scribble/engine/frame_call.hpp"
#include "tests/support/fake_gpu.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumeq::gpu::test {
namespace {

using scribble::engine::ComputeEngine;

// A float RGBA image with rows `rowBytes` apart (any sign), starting
// `misalign` bytes off 16-byte alignment; every byte starts as the guard
// pattern, so one nothing wrote is told from one written.
TestImage laidOut(OfxRectI b, int rowBytes, int misalign) {
    TestImage image;
    image.buffer = host::ImageBuffer(b, host::RowLayout{rowBytes, misalign});
    image.bounds = b;
    image.width = image.buffer.width();
    image.height = image.buffer.height();
    image.rowBytes = image.buffer.rowBytes();
    return image;
}

// The pixel bytes of a pattern, written through memcpy: rows may be off
// float alignment.
void fillPattern(TestImage& image) {
    for (int32_t y = image.bounds.y1; y < image.bounds.y2; ++y)
        for (int32_t x = image.bounds.x1; x < image.bounds.x2; ++x) {
            const float p[4] = {float(x) + 0.5f, float(y), 0.25f * float(x + y), 0.75f};
            std::memcpy(image.buffer.pixelAddress(x, y), p, sizeof p);
        }
}

struct FrameRun {
    std::vector<std::byte> output;  // the whole allocation, guards included
    FakeLog log;
    bool written = false;
};

FrameRun render(bool hostMemory, const TestImage& source, TestImage output, const OfxRectI& window) {
    FakeGpuApi api;
    api.settings.hostMemory = hostMemory;
    ComputeEngine engine("source", api);
    FrameCall call = FrameCall::between(source, output);
    call.window = window;
    api.log.calls.clear();
    FrameRun run;
    run.written = call.run(engine);
    run.output = output.buffer.allBytes();
    run.log = api.log;
    return run;
}

TEST(HostMemoryFrame, WritesWhatTheStagingPathWritesWithoutItsCopies) {
    const OfxRectI sourceBounds{3, -4, 26, 13};  // 23 x 17
    const int tight = 23 * 16;
    struct Case {
        const char* name;
        bool sourceReadInPlace;
        int sourceRowBytes, sourceMisalign;
        OfxRectI outputBounds;
        int outputRowBytes, outputMisalign;
        OfxRectI window;
    };
    const OfxRectI same = sourceBounds;
    const OfxRectI wider{-2, -6, 30, 15};  // 32 x 21
    const Case cases[] = {
        {"tight", true, tight, 0, same, tight, 0, same},
        {"tight, off 16-byte alignment", false, tight, 4, same, tight, 0, same},
        {"tight, off float alignment", false, tight, 3, same, tight, 0, same},
        {"padded rows off float alignment", false, tight + 5, 3, same, tight + 9, 1, same},
        {"top-down source, tight", false, -tight, 0, same, tight, 0, same},
        {"top-down source, padded", false, -(tight + 16), 0, same, tight, 0, same},
        {"top-down output off alignment", false, tight, 7, same, -(tight + 3), 13, same},
        {"output beyond the source", true, tight, 0, wider, 32 * 16 + 4, 2, wider},
        {"window inside, off the source's corner", false, tight + 4, 1, wider, 32 * 16, 0, {20, 8, 29, 14}},
        {"window beyond the output", true, tight, 0, same, tight, 0, {-50, 0, 50, 5}},
        {"one column", true, tight, 0, same, tight, 0, {10, -4, 11, 13}},
        {"empty window", true, tight, 0, same, tight, 0, {10, 0, 10, 5}},
        {"inverted window", true, tight, 0, same, tight, 0, {20, 8, 10, 2}},
    };
    for (const Case& c : cases) {
        TestImage source = laidOut(sourceBounds, c.sourceRowBytes, c.sourceMisalign);
        fillPattern(source);
        const TestImage output = laidOut(c.outputBounds, c.outputRowBytes, c.outputMisalign);
        const FrameRun staging = render(false, source, output, c.window);
        const FrameRun inPlace = render(true, source, output, c.window);
        ASSERT_TRUE(staging.written) << c.name;
        ASSERT_TRUE(inPlace.written) << c.name;
        EXPECT_EQ(inPlace.output, staging.output) << c.name;

        // The four frame buffers and nothing to read back through.
        EXPECT_EQ(staging.log.count("createBuffer"), 5) << c.name;
        EXPECT_EQ(inPlace.log.count("createBuffer"), 4) << c.name;
        EXPECT_EQ(inPlace.log.count("copy"), 0) << c.name;
        EXPECT_EQ(inPlace.log.count("map"), 0) << c.name;
        EXPECT_EQ(inPlace.log.count("update " + std::to_string(23 * 17 * 16)), 0) << c.name;
        // The source read where it lies, and no longer once the frame is done;
        // or packed into the input's own bytes. The result is read in place.
        EXPECT_EQ(inPlace.log.count("readInPlace on"), c.sourceReadInPlace ? 1 : 0) << c.name;
        EXPECT_EQ(inPlace.log.count("readInPlace off"), c.sourceReadInPlace ? 1 : 0) << c.name;
        EXPECT_EQ(inPlace.log.count("bytes"), c.sourceReadInPlace ? 1 : 2) << c.name;
    }

    // What the staging path writes is itself right: the source inside the
    // window and the source, zero in the rest of the window, nothing outside.
    TestImage source = laidOut(sourceBounds, tight + 5, 3);
    fillPattern(source);
    TestImage output = laidOut(wider, 32 * 16 + 4, 2);
    const OfxRectI window{0, -5, 28, 14};
    const FrameRun run = render(true, source, output, window);
    ASSERT_TRUE(run.written);
    output.buffer.allBytes() = run.output;
    EXPECT_TRUE(output.guardsIntact());
    int wrong = 0;
    for (int32_t y = wider.y1; y < wider.y2; ++y)
        for (int32_t x = wider.x1; x < wider.x2; ++x) {
            std::byte expected[16];
            std::memset(expected, 0, sizeof expected);
            const bool inWindow = x >= window.x1 && x < window.x2 && y >= window.y1 && y < window.y2;
            const bool inSource =
                x >= sourceBounds.x1 && x < sourceBounds.x2 && y >= sourceBounds.y1 && y < sourceBounds.y2;
            if (!inWindow)
                std::memcpy(expected, laidOut(wider, 32 * 16 + 4, 2).buffer.pixelAddress(x, y), 16);
            else if (inSource)
                std::memcpy(expected, source.buffer.pixelAddress(x, y), 16);
            wrong += std::memcmp(output.buffer.pixelAddress(x, y), expected, 16) != 0;
        }
    EXPECT_EQ(wrong, 0);
}

struct AbortFromCall {
    int from = 0;
    int calls = 0;
    static bool ask(void* self) {
        auto* a = static_cast<AbortFromCall*>(self);
        return ++a->calls >= a->from;
    }
};

TEST(HostMemoryFrame, AnAbortAnywhereLeavesTheOutputAsItWas) {
    FakeGpuApi api;
    api.settings.hostMemory = true;
    ComputeEngine engine("source", api);
    TestImage source = TestImage::make({0, 0, 40, 300});  // 2 row bands each, 6 stroke bands at density 0
    source.fillPattern();
    TestImage output = TestImage::make(source.bounds, 16, true);
    const std::vector<std::byte> before = output.buffer.allBytes();
    FrameCall call = FrameCall::between(source, output);
    call.controls.density = 0.0f;
    int firstUnaborted = 0;
    for (int from = 1; from < 1000 && !firstUnaborted; ++from) {
        AbortFromCall abort{from};
        call.abort = {&AbortFromCall::ask, &abort};
        if (call.run(engine))
            firstUnaborted = from;
        else
            ASSERT_EQ(output.buffer.allBytes(), before) << "abort from call " << from;
        // However the frame ends, the source is no longer read where it lies.
        ASSERT_EQ(api.log.count("readInPlace on"), api.log.count("readInPlace off")) << "abort from call " << from;
    }
    // After the lock, before and in the wait of each of the 10 bands, after the last.
    EXPECT_EQ(firstUnaborted, 1 + 2 * 10 + 1 + 1);
    EXPECT_EQ(output.packed(), source.packed());
}

TEST(HostMemoryFrame, ABufferTheDeviceCannotMakeFailsTheFrameClearly) {
    FakeGpuApi api;
    api.settings.hostMemory = true;
    api.settings.createdBytesLimit = 40 * 30 * 16 - 1;  // no image buffer fits
    ComputeEngine engine("source", api);
    TestImage source = TestImage::make({0, 0, 40, 30});
    source.fillPattern();
    TestImage output = TestImage::make(source.bounds);
    const std::vector<std::byte> before = output.buffer.allBytes();
    try {
        FrameCall::between(source, output).run(engine);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "CreateBuffer HRESULT=2147942414");
    }
    EXPECT_EQ(output.buffer.allBytes(), before);

    api.settings.createdBytesLimit = UINT64_MAX;  // the next frame makes what it needs
    EXPECT_TRUE(FrameCall::between(source, output).run(engine));
    EXPECT_EQ(output.packed(), source.packed());
}

}  // namespace
}  // namespace lumeq::gpu::test
