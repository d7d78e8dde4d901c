// The engine on the Vulkan device found (lavapipe in CI) with the stand-in
// kernels of test_kernels.hpp, whose results are known exactly.
#include "scribble/engine/compute_engine.hpp"
#include "scribble/engine/engine_test_access.hpp"
#include "scribble/kernels/stroke_candidates.hpp"
#include "tests/scribble/engine/frame_call.hpp"
#include "tests/scribble/engine/test_kernels.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace lumeq::gpu::test {
namespace {

using namespace scribble::engine;

// Built on the first call and kept for the tests that use it, so its buffers still hold whatever
// the frame before left there. The initialisation of a function-local static is thread-safe, which
// matters when the first call comes from one of the two threads of TwoThreadsShareTheEngine.
ComputeEngine& engine() {
    static ComputeEngine shared(kTestKernels);
    return shared;
}

// Copies with memcpy rather than casting the pointer, which keeps clear of the aliasing rules. A
// tail shorter than 4 bytes would be dropped, so callers that care check the size of the result.
std::vector<float> floatsOf(const std::vector<std::byte>& bytes) {
    std::vector<float> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

std::vector<uint32_t> uintsOf(const std::vector<std::byte>& bytes) {
    std::vector<uint32_t> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

// The output pixel (x, y) must be the source's where the source has one,
// zero elsewhere in the written area, and the sentinel fill outside it.
void expectWritten(const TestImage& output, const TestImage& source, const OfxRectI& written, const char* label) {
    // Mismatches are counted and asserted once at the end, so a wholly wrong image gives one
    // failure line under its label instead of thousands.
    int wrong = 0;
    for (int32_t y = output.bounds.y1; y < output.bounds.y2; ++y)
        for (int32_t x = output.bounds.x1; x < output.bounds.x2; ++x) {
            const float* got = output.pixel(x, y);
            const bool inWritten = x >= written.x1 && x < written.x2 && y >= written.y1 && y < written.y2;
            const bool inSource =
                x >= source.bounds.x1 && x < source.bounds.x2 && y >= source.bounds.y1 && y < source.bounds.y2;
            if (!inWritten) {
                // The fill is checked byte by byte: a single byte written outside the area counts,
                // whatever float it would make.
                const auto* bytes = reinterpret_cast<const std::byte*>(got);
                for (int i = 0; i < 16; ++i) wrong += bytes[i] != std::byte{0xAB};
            } else if (inSource) {
                wrong += std::memcmp(got, source.pixel(x, y), 16) != 0;
            } else {
                const float zero[4] = {0, 0, 0, 0};
                // Bitwise like the source comparison above, so a negative zero would count as
                // wrong too.
                wrong += std::memcmp(got, zero, 16) != 0;
            }
        }
    EXPECT_EQ(wrong, 0) << label;
}

TEST(VulkanEngine, RunsAllThreeKernelsOverEveryBand) {
    // 64 x 36 at density 0.65: 37155 candidates, 19 bands of "trace".
    TestImage source = TestImage::make({-3, 7, 61, 43});
    source.fillPattern();
    TestImage output = TestImage::make(source.bounds);
    FrameCall call = FrameCall::between(source, output);
    call.controls.density = 0.65f;
    call.controls.amount = 1.0f;  // amount: the finish adds the ink to red
    call.qualityDivisor = 2;
    ASSERT_TRUE(call.run(engine()));

    const uint32_t pixels = 64 * 36;
    const uint32_t n = scribble::strokeCandidateCount(64, 36, 0.65f);
    // (0.65 * 30000 + 1400) * 64 * 36 / 36² is about 37155.6, cut to 37155. The literal ties the
    // host's count to the formula written out in the test kernel; the expected ink below rests on
    // both agreeing.
    ASSERT_EQ(n, 37155u);
    std::vector<std::byte> bytes;
    ASSERT_TRUE(EngineTestAccess(engine()).readBack(FrameBuffer::ink, bytes));
    const std::vector<uint32_t> ink = uintsOf(bytes);
    ASSERT_EQ(ink.size(), pixels);
    // Reuses bytes, which is fine because uintsOf has already copied the ink out.
    ASSERT_TRUE(EngineTestAccess(engine()).readBack(FrameBuffer::flowField, bytes));
    EXPECT_EQ(floatsOf(bytes), source.packed());  // "flow" copied the source

    int wrong = 0;
    for (uint32_t i = 0; i < pixels; ++i) {
        // 37155 = 16 * 2304 + 291, so the first 291 pixels are hit 17 times and the others 16
        // times. Each hit adds the divisor 2, which gives ink 34 and 32.
        const uint32_t expectedInk = 2 * (n / pixels + (i < n % pixels ? 1 : 0));
        wrong += ink[i] != expectedInk;
        // Buffers are indexed from 0 in rows of 64, images by their own bounds: i = 65 is column 1
        // of row 1, pixel (-2, 8).
        const int32_t x = source.bounds.x1 + int32_t(i % 64), y = source.bounds.y1 + int32_t(i / 64);
        // Exact comparison works because amount is 1: the shader's product is the ink itself, and
        // both sides then do the same single float addition.
        wrong += output.pixel(x, y)[0] != source.pixel(x, y)[0] + float(expectedInk);
        wrong += std::memcmp(output.pixel(x, y) + 1, source.pixel(x, y) + 1, 12) != 0;
    }
    EXPECT_EQ(wrong, 0);
}

TEST(VulkanEngine, RowBandsCoverATallImage) {
    TestImage source = TestImage::make({0, 0, 75, 600});  // bands of 256, 256 and 88 rows
    source.fillPattern();
    TestImage output = TestImage::make(source.bounds);
    FrameCall call = FrameCall::between(source, output);
    // Density 0 still leaves 1400 * 75 * 600 / 75² = 11200 candidates, which ink the first 11200
    // pixels. The plain copy expected below therefore also needs the call's amount to be 0, as it
    // is not set here.
    call.controls.density = 0.0f;  // few stroke bands
    ASSERT_TRUE(call.run(engine()));
    expectWritten(output, source, output.bounds, "75 x 600");
}

TEST(VulkanEngine, PaddedAndNegativeStridesGiveTheSameOutput) {
    const OfxRectI bounds{2, -5, 23, 12};  // 21 x 17: partial groups both ways
    struct Layout {
        const char* name;
        int32_t sourcePad;
        bool sourceReversed;
        int32_t outputPad;
        bool outputReversed;
    };
    const Layout layouts[] = {
        {"tight", 0, false, 0, false},
        {"padded source", 48, false, 0, false},
        {"bottom-up source", 0, true, 0, false},
        {"padded bottom-up source", 16, true, 0, false},
        {"padded bottom-up output", 0, false, 32, true},
        {"both bottom-up", 0, true, 0, true},
    };
    // Holds the output of the first layout, which must stay the tight one: the later layouts are
    // compared with it.
    std::vector<float> tight;
    for (const Layout& l : layouts) {
        TestImage source = TestImage::make(bounds, l.sourcePad, l.sourceReversed);
        source.fillPattern(0.125f);
        TestImage output = TestImage::make(bounds, l.outputPad, l.outputReversed);
        ASSERT_TRUE(FrameCall::between(source, output).run(engine())) << l.name;
        if (tight.empty()) tight = output.packed();
        EXPECT_EQ(output.packed(), tight) << l.name;
        // Equal outputs could all be wrong in the same way, so each is also held against its
        // source.
        expectWritten(output, source, output.bounds, l.name);
    }
}

// The area written is the window cut to the output bounds, not to the source: in the third case
// the window reaches x = 35 and y = 38 while the source ends at 30 and 35, and the pixels beyond
// it must be zero.
TEST(VulkanEngine, WritesOnlyTheWindowWithinTheOutputBounds) {
    TestImage source = TestImage::make({10, 20, 30, 35});
    source.fillPattern();
    struct Case {
        const char* name;
        OfxRectI outputBounds;
        OfxRectI window;
        OfxRectI written;
    };
    const Case cases[] = {
        {"output larger than the source", {5, 15, 40, 40}, {5, 15, 40, 40}, {5, 15, 40, 40}},
        {"window beyond the output", {10, 20, 30, 35}, {0, 25, 100, 31}, {10, 25, 30, 31}},
        {"window partly off the source", {0, 0, 40, 40}, {25, 30, 35, 38}, {25, 30, 35, 38}},
        {"empty intersection", {10, 20, 30, 35}, {40, 20, 50, 35}, {0, 0, 0, 0}},
        {"inverted window", {10, 20, 30, 35}, {20, 30, 15, 25}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        TestImage output = TestImage::make(c.outputBounds);
        FrameCall call = FrameCall::between(source, output);
        call.window = c.window;
        // A window that leaves nothing to write is still a success, not a refusal. Its written
        // area {0, 0, 0, 0} contains no pixel, so expectWritten then demands the untouched fill
        // everywhere.
        EXPECT_TRUE(call.run(engine())) << c.name;
        expectWritten(output, source, c.written, c.name);
    }
}

// Both frames have 240 pixels, so a size check by pixel count alone sees no change although the
// row width goes from 24 to 10. The two patterns differ in salt, so rows left from the first frame
// or addressed by the old width would show.
TEST(VulkanEngine, ATransposedFrameReusesTheBuffersAndIsComplete) {
    TestImage wide = TestImage::make({0, 0, 24, 10});
    wide.fillPattern(1.0f);
    TestImage wideOut = TestImage::make(wide.bounds);
    ASSERT_TRUE(FrameCall::between(wide, wideOut).run(engine()));

    TestImage tall = TestImage::make({0, 0, 10, 24});
    tall.fillPattern(2.0f);
    TestImage tallOut = TestImage::make(tall.bounds);
    ASSERT_TRUE(FrameCall::between(tall, tallOut).run(engine()));
    expectWritten(tallOut, tall, tall.bounds, "transposed");
    std::vector<std::byte> field;
    ASSERT_TRUE(EngineTestAccess(engine()).readBack(FrameBuffer::flowField, field));
    EXPECT_EQ(floatsOf(field), tall.packed());
}

// Answers no until the call numbered from, and yes from then on: with from = 3 the answers are no,
// no, yes, yes. The function is static and takes the object through self, so it can be handed over
// as a plain function pointer.
struct AbortFromCall {
    int from = 0;
    int calls = 0;
    static bool ask(void* self) {
        auto* a = static_cast<AbortFromCall*>(self);
        return ++a->calls >= a->from;
    }
};

// Moves the abort one call later on each round until a run finishes before reaching it, so every
// point at which the engine asks gets its turn. The same output serves all rounds, since each
// aborted one must leave it equal to before.
TEST(VulkanEngine, AnAbortAnywhereLeavesTheOutputAsItWas) {
    TestImage source = TestImage::make({0, 0, 40, 300});  // 2 row bands each, 6 stroke bands at density 0
    source.fillPattern();
    TestImage output = TestImage::make(source.bounds);
    const std::vector<std::byte> before = output.pixelBytes();
    FrameCall call = FrameCall::between(source, output);
    call.controls.density = 0.0f;
    int firstUnaborted = 0;
    for (int from = 1; from < 5000 && !firstUnaborted; ++from) {
        // A new counter each round; a kept one would start past its threshold and abort at the
        // first call.
        AbortFromCall abort{from};
        call.abort = {&AbortFromCall::ask, &abort};
        if (call.run(engine())) {
            firstUnaborted = from;
        } else {
            ASSERT_EQ(output.pixelBytes(), before) << "abort from call " << from;
            ASSERT_TRUE(output.guardsIntact()) << "abort from call " << from;
        }
    }
    // At least: after the lock, before and after each of the 10 bands, after the copy.
    ASSERT_GT(firstUnaborted, 1 + 2 * 10 + 1);
    expectWritten(output, source, output.bounds, "unaborted");
}

// Each thread has its own salt, so a frame that picked up the other's pixels differs from its
// source.
TEST(VulkanEngine, TwoThreadsShareTheEngine) {
    auto render = [](float salt, int frames, int* failures) {
        TestImage source = TestImage::make({0, 0, 33, 300});
        source.fillPattern(salt);
        for (int i = 0; i < frames; ++i) {
            TestImage output = TestImage::make(source.bounds);
            if (!FrameCall::between(source, output).run(engine()) || output.packed() != source.packed()) ++*failures;
        }
    };
    // One counter per thread, read only after the joins, so neither needs to be atomic.
    int failuresA = 0, failuresB = 0;
    std::thread a(render, 1.0f, 4, &failuresA);
    std::thread b(render, 2.0f, 4, &failuresB);
    a.join();
    b.join();
    EXPECT_EQ(failuresA, 0);
    EXPECT_EQ(failuresB, 0);
}

// Vulkan compiles nothing at run time: a text the build did not compile (the
// broken one here) fails with a text that says so, and leaves nothing behind.
TEST(VulkanEngine, AKernelTextNotBuiltWithTheProjectFailsClearlyAndTheNextConstructionWorks) {
    try {
        ComputeEngine broken(kBrokenTestKernels);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        const std::string text = e.what();
        // The undeclared name sits in "trace", yet the message must name "flow": the failure is
        // about the text not being built, not about a compile error. It must also not be a bare
        // driver result code.
        EXPECT_NE(text.find("No SPIR-V was built for this kernel text"), std::string::npos) << text;
        EXPECT_NE(text.find("\"flow\""), std::string::npos) << text;
        EXPECT_EQ(text.find("VkResult"), std::string::npos) << text;
    }
    ComputeEngine again(kTestKernels);
    TestImage source = TestImage::make({0, 0, 5, 5});
    source.fillPattern();
    TestImage output = TestImage::make(source.bounds);
    EXPECT_TRUE(FrameCall::between(source, output).run(again));
    EXPECT_EQ(output.packed(), source.packed());
}

// An engine on this device alone, with no CPU device to take what it cannot hold.
TEST(VulkanEngine, AFrameBeyondTheDevicesLimitsFailsWithAClearError) {
    ComputeEngine alone(kTestKernels, defaultGpuApi());
    // 4294705152 bytes, one row of 262144 short of 2³², so the size still fits in 32 bits. The ull
    // factors keep the product in 64-bit arithmetic.
    const uint64_t largest = 16384ull * 16383ull * 16ull;
    if (largest <= alone.deviceLimits().maxBufferBytes) GTEST_SKIP() << "this device holds the largest frame";
    FrameCall call = FrameCall::untouchable(16384, 16383, 8, 8);  // refused before any pixel is read
    try {
        call.run(alone);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("CreateBuffer: a frame of 16384x16383 pixels"), std::string::npos)
            << e.what();
    }
    // The engine goes on with frames it can hold.
    TestImage source = TestImage::make({0, 0, 9, 9});
    source.fillPattern();
    TestImage output = TestImage::make(source.bounds);
    EXPECT_TRUE(FrameCall::between(source, output).run(alone));
    EXPECT_EQ(output.packed(), source.packed());
}

}  // namespace
}  // namespace lumeq::gpu::test
