// executeFrame's steps on the fake API: aborts at each point, the lock,
// buffer making and remaking, failures on the way, and the bands issued.
#include "scribble/engine/compute_engine.hpp"
#include "tests/scribble/engine/frame_call.hpp"
#include "tests/support/fake_gpu.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace lumeq::gpu::test {
namespace {

using namespace scribble::engine;

struct AbortFromCall {
    int from = 0;
    int calls = 0;
    static bool ask(void* self) {
        auto* a = static_cast<AbortFromCall*>(self);
        ++a->calls;
        return a->from > 0 && a->calls >= a->from;
    }
};

// A source of 75 x 600 pixels: three row bands for "flow" and "finish".
struct Fixture {
    FakeGpuApi api;
    ComputeEngine engine{"source", api};
    TestImage source = TestImage::make({0, 0, 75, 600});
    TestImage output = TestImage::make({0, 0, 75, 600});
    FrameCall call = FrameCall::between(source, output);

    Fixture() {
        source.fillPattern();
        call.controls.density = 0.0f;  // 1400 * 8 candidates: 6 bands of "trace"
    }
    int dispatches() const { return api.log.count("dispatch"); }
    bool slotsEmpty() const {
        // The last bindings issued leave every view slot empty.
        std::string srv, uav;
        for (const std::string& c : api.log.calls) {
            if (c.rfind("srv ", 0) == 0) srv = c;
            if (c.rfind("uav ", 0) == 0) uav = c;
        }
        return srv == "srv 0000" && uav == "uav 00";
    }
};

TEST(FrameSteps, AbortAtEachPointReturnsFalseWithTheOutputUntouched) {
    // With batches done at the first poll, every wait asks once: call 1 is
    // after taking the lock, then one before each band and one in its wait.
    const int flowBands = 3, traceBands = 6, finishBands = 3;
    const int bands = flowBands + traceBands + finishBands;
    struct Case {
        const char* name;
        int pollsUntilDone;
        int abortFrom;
        int dispatches;
        int waits;
    };
    const Case cases[] = {
        {"right after taking the lock", 0, 1, 0, 0},
        {"before the first band", 0, 2, 0, 0},
        {"in the first band's wait", 0, 3, 1, 1},
        {"before the second band", 0, 4, 1, 1},
        {"in a busy wait of the first band", 3, 3, 1, 1},
        {"before the first band of trace", 0, 2 + 2 * flowBands, flowBands, flowBands},
        {"in the last wait of finish", 0, 1 + 2 * bands, bands, bands},
        {"in the readback wait", 0, 2 + 2 * bands, bands, bands + 1},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.api.settings.pollsUntilDone = c.pollsUntilDone;
        const std::vector<std::byte> before = f.output.pixelBytes();
        AbortFromCall abort{c.abortFrom};
        f.call.abort = {&AbortFromCall::ask, &abort};
        EXPECT_FALSE(f.call.run(f.engine)) << c.name;
        EXPECT_EQ(f.dispatches(), c.dispatches) << c.name;
        EXPECT_EQ(f.output.pixelBytes(), before) << c.name;
        EXPECT_TRUE(f.output.guardsIntact()) << c.name;
        EXPECT_EQ(f.api.log.count("map"), 0) << c.name;
        // Work once issued is always waited for to the end.
        EXPECT_EQ(f.api.log.count("end"), c.waits) << c.name;
        EXPECT_EQ(f.api.log.count("getData"), c.waits * (c.pollsUntilDone + 1)) << c.name;
        if (c.abortFrom > 1) {
            EXPECT_TRUE(f.slotsEmpty()) << c.name;
        }
    }

    Fixture f;  // one call later, nothing asks to stop
    AbortFromCall abort{3 + 2 * bands};
    f.call.abort = {&AbortFromCall::ask, &abort};
    EXPECT_TRUE(f.call.run(f.engine));
    EXPECT_EQ(abort.calls, 2 + 2 * bands);
    EXPECT_TRUE(f.slotsEmpty());
}

TEST(FrameSteps, ADeviceWithoutAWatchdogRunsFewerBandsAndStillStopsBetweenThem) {
    // At density 1, 2880 x 1440: 62,800 candidates, 31 bands of 2048 with a
    // watchdog, 8 of 8192 without; six row bands each for "flow" and
    // "finish" with a watchdog, the whole frame in one without. 4096 x 4096:
    // 16 row bands of 256 with a watchdog, 2 of 2048 rows without, and about
    // half the candidates (they follow the aspect ratio): 16 bands and 4.
    struct Case {
        const char* name;
        int32_t w, h;
        bool watchdog;
        int rowBands, traceBands;
    };
    const Case cases[] = {
        {"2880 x 1440 with a watchdog", 2880, 1440, true, 6, 31},
        {"2880 x 1440 without", 2880, 1440, false, 1, 8},
        {"4096 x 4096 with a watchdog", 4096, 4096, true, 16, 16},
        {"4096 x 4096 without", 4096, 4096, false, 2, 4},
    };
    for (const Case& c : cases) {
        FakeGpuApi api;
        api.settings.storedBytesLimit = 0;  // the fake addresses are never read
        api.settings.limits.watchdog = c.watchdog;
        ComputeEngine engine("source", api);
        FrameCall call = FrameCall::untouchable(c.w, c.h, 8, 8);
        call.controls.density = 1.0f;
        ASSERT_TRUE(call.run(engine)) << c.name;
        EXPECT_EQ(api.log.count("dispatch"), 2 * c.rowBands + c.traceBands) << c.name;

        // An abort asked in the wait of the first band of "trace" stops before its second.
        api.log.calls.clear();
        AbortFromCall abort{3 + 2 * c.rowBands};
        call.abort = {&AbortFromCall::ask, &abort};
        EXPECT_FALSE(call.run(engine)) << c.name;
        EXPECT_EQ(api.log.count("dispatch"), c.rowBands + 1) << c.name;

        // One asked in the wait of the first band of "flow" stops before its
        // second, if there is one.
        api.log.calls.clear();
        AbortFromCall inFlow{3};
        call.abort = {&AbortFromCall::ask, &inFlow};
        EXPECT_FALSE(call.run(engine)) << c.name;
        EXPECT_EQ(api.log.count("dispatch"), 1) << c.name;
    }
}

struct LockHolder {
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    static bool ask(void* self) {  // called by the frame holding the lock
        auto* h = static_cast<LockHolder*>(self);
        h->holding = true;
        while (!h->release) std::this_thread::yield();
        return false;
    }
};

TEST(FrameSteps, AWaitingFrameCanBeAbortedWithoutTouchingTheDevice) {
    Fixture f;
    LockHolder holder;
    FrameCall first = f.call;
    first.abort = {&LockHolder::ask, &holder};
    std::atomic<bool> firstResult{false};
    std::thread owner([&] { firstResult = first.run(f.engine); });
    while (!holder.holding) std::this_thread::yield();

    TestImage otherOutput = TestImage::make(f.output.bounds);
    const std::vector<std::byte> before = otherOutput.pixelBytes();
    FrameCall second = FrameCall::between(f.source, otherOutput);
    AbortFromCall abort{3};  // keeps waiting through two tries, then gives up
    second.abort = {&AbortFromCall::ask, &abort};
    EXPECT_FALSE(second.run(f.engine));
    EXPECT_EQ(abort.calls, 3);
    EXPECT_EQ(otherOutput.pixelBytes(), before);
    EXPECT_TRUE(otherOutput.guardsIntact());

    holder.release = true;
    owner.join();
    EXPECT_TRUE(firstResult);
}

TEST(FrameSteps, BuffersAreRemadeOnlyWhenThePixelCountChanges) {
    FakeGpuApi api;
    ComputeEngine engine("source", api);
    auto frame = [&](OfxRectI bounds) {
        TestImage source = TestImage::make(bounds);
        source.fillPattern();
        TestImage output = TestImage::make(bounds);
        api.log.calls.clear();
        EXPECT_TRUE(FrameCall::between(source, output).run(engine));
        return api.log.count("createBuffer");
    };
    EXPECT_EQ(frame({0, 0, 6, 4}), 5);  // four image buffers and the readback buffer
    EXPECT_EQ(frame({0, 0, 6, 4}), 0);
    EXPECT_EQ(frame({10, 10, 14, 16}), 0);  // transposed, same count
    EXPECT_EQ(frame({0, 0, 5, 5}), 5);
}

TEST(FrameSteps, AFailureReleasesTheLockAndTheNextFrameStartsClean) {
    struct Case {
        const char* failStep;
        const char* text;
        int buffersMadeAfter;  // by the frame after the failure
    };
    const Case cases[] = {
        {"createUAV", "CreateUAV HRESULT=2147942487", 5},  // half-made buffers are all made again
        {"createBuffer", "CreateBuffer HRESULT=2147942487", 5},
        {"getData", "Wait for GPU batch HRESULT=2147942487", 0},
        {"map", "GPU readback HRESULT=2147942487", 0},
    };
    for (const Case& c : cases) {
        Fixture f;
        const std::vector<std::byte> before = f.output.pixelBytes();
        f.api.settings.failStep = c.failStep;
        try {
            f.call.run(f.engine);
            ADD_FAILURE() << c.failStep << ": no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
        EXPECT_EQ(f.output.pixelBytes(), before) << c.failStep;
        EXPECT_TRUE(f.output.guardsIntact()) << c.failStep;
        f.api.settings.failStep.clear();
        f.api.log.calls.clear();
        EXPECT_TRUE(f.call.run(f.engine)) << c.failStep;  // would hang if the lock were kept
        EXPECT_EQ(f.api.log.count("createBuffer"), c.buffersMadeAfter) << c.failStep;
    }
}

TEST(FrameSteps, AFrameTooBigForTheDeviceIsRefusedWithAClearError) {
    Fixture f;
    f.api.settings.limits.maxBufferBytes = 75 * 599 * 16;  // one row short
    try {
        f.call.run(f.engine);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(
            std::string(e.what()).find("CreateBuffer: a frame of 75x600 pixels needs 720000 bytes per image buffer"),
            std::string::npos)
            << e.what();
    }
    EXPECT_EQ(f.api.log.count("createBuffer 720000"), 0);
    f.api.settings.limits.maxBufferBytes = 75 * 600 * 16;
    EXPECT_TRUE(f.call.run(f.engine));
}

TEST(FrameSteps, A1080pFrameRunsFiveRowBandsAndNineteenStrokeBands) {
    FakeGpuApi api;
    api.settings.storedBytesLimit = 0;  // the fake addresses are never read
    ComputeEngine engine("source", api);
    FrameCall call = FrameCall::untouchable(1920, 1080, 8, 8);
    call.controls.density = 0.65f;
    api.log.calls.clear();
    ASSERT_TRUE(call.run(engine));

    std::vector<std::string> dispatches;
    for (const std::string& c : api.log.calls)
        if (c.rfind("dispatch", 0) == 0) dispatches.push_back(c.substr(9));
    std::vector<std::string> rowBands(4, "120x16x1");
    rowBands.push_back("120x4x1");  // the last 56 rows
    std::vector<std::string> expected = rowBands;  // flow
    expected.insert(expected.end(), 18, "32x1x1");
    expected.push_back("5x1x1");  // the last 291 of 37155 candidates
    expected.insert(expected.end(), rowBands.begin(), rowBands.end());  // finish
    EXPECT_EQ(dispatches, expected);
    // One region update before every band, one wait after it and after the copy.
    EXPECT_EQ(api.log.count("update 16"), 29);
    EXPECT_EQ(api.log.count("end"), 30);
}

}  // namespace
}  // namespace lumeq::gpu::test
