// Engine construction, its error texts and its building blocks, on the fake API.
#include "scribble/engine/compute_engine.hpp"
#include "scribble/engine/engine_test_access.hpp"
#include "tests/support/fake_gpu.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace lumeq::gpu::test {
namespace {

using namespace scribble::engine;

// Turns one construction into text that a test can compare: the message of the runtime_error that
// the constructor threw, or a fixed marker when it threw nothing. The engine is a local, so it is
// gone again before the caller goes on. An exception of another type isn't caught here and fails
// the calling test.
std::string constructionError(FakeGpuApi& api) {
    try {
        ComputeEngine engine("source", api);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no exception)";
}

TEST(EngineSetup, MakesDeviceKernelsSettingsRegionAndQueryInOrder) {
    FakeGpuApi api;
    ComputeEngine engine("source", api);
    // The whole log is compared, so a call too many, one missing or two swapped fails the test. A
    // kernel is compiled only after the lookup for a built one has found none, hence builtKernel,
    // compile, createComputeShader for each of the three.
    const std::vector<std::string> expected = {
        "createDevice",
        "builtKernel flow",  // none: the fake offers built kernels only when told to
        "compile flow",     "createComputeShader flow",   "builtKernel trace",
        "compile trace",    "createComputeShader trace",  "builtKernel finish",
        "compile finish",   "createComputeShader finish", "createBuffer 84",
        "createSRV",  // settings: no UAV
        "createBuffer 16",  // dispatch region
        "createQuery",
    };
    EXPECT_EQ(api.log.calls, expected);
}

TEST(EngineSetup, EachFailedStepThrowsItsText) {
    struct Case {
        const char* failStep;
        const char* text;
    };
    // 2147942487 is 0x80070057 (E_INVALIDARG) printed as an unsigned number; as a signed 32-bit
    // result it is -2147024809, and the minus sign is what marks a failure.
    const Case cases[] = {
        {"device", "Fake device HRESULT=2147942487"},
        {"compile", "flow(1): error: fake"},  // the compiler's diagnostics, whole
        {"compile silently", "Shader compilation failed"},
        {"createBuffer", "CreateBuffer HRESULT=2147942487"},
        {"createQuery", "Completion query HRESULT=2147942487"},
    };
    for (const Case& c : cases) {
        FakeGpuApi api;
        api.settings.failStep = c.failStep;
        EXPECT_EQ(constructionError(api), c.text) << c.failStep;
        // Nothing is cached from the failure: the next construction runs every step.
        api.settings.failStep.clear();
        // Cleared so that the count below holds only the second construction; compiles logged by
        // the failed one would add to it.
        api.log.calls.clear();
        EXPECT_EQ(constructionError(api), "(no exception)") << c.failStep;
        // Three compiles, one each for flow, trace and finish: a kernel kept from the failed
        // attempt would make it fewer.
        EXPECT_EQ(api.log.count("compile"), 3) << c.failStep;
    }
}

TEST(EngineSetup, StructuredBufferWithAndWithoutReadWriteView) {
    FakeGpuApi api;
    ComputeEngine engine("source", api);
    // 10 elements of 68 bytes make the 680 bytes expected below. The flags are compared for
    // equality, so a stray unordered access bit on the read-only buffer would fail too.
    GpuBuffer plain = EngineTestAccess(engine).createStructuredBuffer(10, 68, false);
    ASSERT_TRUE(plain.buffer && plain.srv);
    EXPECT_FALSE(plain.uav);
    EXPECT_EQ(fakeBufferDesc(*plain.buffer).byteWidth, 680u);
    EXPECT_EQ(fakeBufferDesc(*plain.buffer).bindFlags, kBindShaderResource);
    EXPECT_EQ(fakeBufferDesc(*plain.buffer).miscFlags, kMiscBufferStructured);
    EXPECT_EQ(fakeBufferDesc(*plain.buffer).structureByteStride, 68u);

    GpuBuffer writable = EngineTestAccess(engine).createStructuredBuffer(10, 4, true);
    ASSERT_TRUE(writable.uav);
    EXPECT_EQ(fakeBufferDesc(*writable.buffer).bindFlags, kBindShaderResource | kBindUnorderedAccess);

    // Set only now, as the engine is already built and the first two buffers are made: the failure
    // can hit nothing but the view of the next buffer.
    api.settings.failStep = "createUAV";
    try {
        EngineTestAccess(engine).createStructuredBuffer(10, 4, true);
        // Reached only when the call returns normally; without it a missing exception would let
        // the test pass.
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "CreateUAV HRESULT=2147942487");
    }
}

TEST(EngineSetup, CheckResultPassesEverySuccessCode) {
    FakeGpuApi api;
    ComputeEngine engine("source", api);
    // Success is any result that isn't negative, as with HRESULT. A check for exactly 0 would
    // throw on the 1 below.
    EXPECT_NO_THROW(EngineTestAccess(engine).checkResult(0, "step"));
    EXPECT_NO_THROW(EngineTestAccess(engine).checkResult(1, "step"));  // S_FALSE
    EXPECT_THROW(EngineTestAccess(engine).checkResult(-1, "step"), std::runtime_error);
}

// Abort callback that answers true from its n-th call on (never when n is 0).
struct AbortFromCall {
    int from = 0;
    int calls = 0;
    // Counts first and compares after, so calls are numbered from 1 and the answer stays true once
    // given. With from = 2 the first call says false, the second and all later ones true.
    static bool ask(void* self) {
        auto* a = static_cast<AbortFromCall*>(self);
        ++a->calls;
        return a->from > 0 && a->calls >= a->from;
    }
};

// The abort callback is asked after each poll that finds the batch busy and once more when it is
// done. With three busy polls that makes four questions, even when the second already says stop:
// the wait remembers nothing less than the finished batch before it returns false.
TEST(EngineSetup, WaitForGpuBatchPollsAbortWithoutCuttingTheBatchShort) {
    struct Case {
        const char* name;
        int pollsUntilDone;
        bool withAbort;
        int abortFrom;
        bool expected;
        int expectedAbortCalls;
    };
    const Case cases[] = {
        // Done at the first poll: the loop never runs, abort is asked once, after it.
        {"done at once", 0, true, 0, true, 1},
        {"done at once, abort", 0, true, 1, false, 1},
        // Abort while busy: the wait goes on until the batch is done, then says false.
        {"abort while busy", 3, true, 2, false, 4},
        // Abort first seen after the last poll inside the loop.
        {"abort after the last poll", 3, true, 4, false, 4},
        {"no abort callback", 3, false, 0, true, 0},
    };
    // Each case runs with both timers, since how the wait passes the time between polls must not
    // change its answer or its counts.
    for (ComputeEngine::Timer timer : {ComputeEngine::Timer::platform, ComputeEngine::Timer::none}) {
        for (const Case& c : cases) {
            FakeGpuApi api;
            ComputeEngine engine("source", api, timer);
            api.settings.pollsUntilDone = c.pollsUntilDone;
            // Drops what the constructor logged, so the counts below belong to this one wait.
            api.log.calls.clear();
            AbortFromCall abort{c.abortFrom};
            const bool result = c.withAbort ? EngineTestAccess(engine).waitForGpuBatch({&AbortFromCall::ask, &abort})
                                            : EngineTestAccess(engine).waitForGpuBatch();
            const std::string label = std::string(c.name) + (timer == ComputeEngine::Timer::none ? ", no timer" : "");
            EXPECT_EQ(result, c.expected) << label;
            EXPECT_EQ(abort.calls, c.expectedAbortCalls) << label;
            // The poll that finds the batch done counts as well: 0 busy polls give 1 call, 3 give
            // 4.
            EXPECT_EQ(api.log.count("getData"), c.pollsUntilDone + 1) << label;
            EXPECT_EQ(api.log.count("end"), 1) << label;
            EXPECT_EQ(api.log.count("flush"), 1) << label;  // once per wait, never per poll
        }
    }
}

TEST(EngineSetup, WaitForGpuBatchThrowsWhenTheDeviceFails) {
    FakeGpuApi api;
    ComputeEngine engine("source", api);
    // A failed poll must end the wait with an exception. Taken for "not done yet", it would keep
    // the loop polling a device that never answers.
    api.settings.failStep = "getData";
    try {
        EngineTestAccess(engine).waitForGpuBatch();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Wait for GPU batch HRESULT=2147942487");
    }
}

}  // namespace
}  // namespace lumeq::gpu::test
