// How the engine makes its kernels where the API has bytecode built with the
// project (Direct3D 11's DXBC): the built bytecode first; the text compiled
// where the device refuses it; where that fails too, the fallback device
// draws and the reason is given out once, or, with no fallback, the
// construction fails with it.
#include "gpu/cpu/cpu_api.hpp"
#include "gpu/device_request.hpp"
#include "scribble/engine/compute_engine.hpp"
#include "scribble/kernels/scribble_kernel_source.hpp"
#include "tests/support/fake_gpu.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace lumeq::gpu::test {
namespace {

using namespace scribble::engine;

// The calls that made the kernels, in order.
std::vector<std::string> kernelCalls(const FakeLog& log) {
    std::vector<std::string> calls;
    for (const std::string& c : log.calls)
        if (c.rfind("builtKernel", 0) == 0 || c.rfind("compile", 0) == 0 || c.rfind("createComputeShader", 0) == 0)
            calls.push_back(c);
    return calls;
}

std::vector<std::string> perKernel(const std::vector<std::string>& steps) {
    std::vector<std::string> calls;
    for (const char* kernel : scribble::kEntryPoints)
        for (const std::string& step : steps) calls.push_back(step + " " + kernel);
    return calls;
}

constexpr char kRefusedThenFailed[] =
    "CreateComputeShader HRESULT=2147942487 refused the built \"flow\" kernel; compiling its text instead failed: "
    "flow(1): error: fake";

TEST(BuiltKernels, EachStepOfTheChainOnTheFakeDevice) {
    struct Case {
        const char* name;
        bool built, refused;
        const char* failStep;
        std::vector<std::string> calls;  // on a device that ends up making all three
        const char* error;  // construction's text where the chain ends without kernels
    };
    const Case cases[] = {
        {"built and taken", true, false, "", perKernel({"builtKernel", "createComputeShader"}), nullptr},
        {"built, refused, compiled", true, true, "",
         perKernel({"builtKernel", "createComputeShader", "compile", "createComputeShader"}), nullptr},
        {"none built, compiled", false, false, "", perKernel({"builtKernel", "compile", "createComputeShader"}),
         nullptr},
        {"built, refused, compiling fails", true, true, "compile", {}, kRefusedThenFailed},
        {"built, refused, compiler silent",
         true,
         true,
         "compile silently",
         {},
         "CreateComputeShader HRESULT=2147942487 refused the built \"flow\" kernel; compiling its text instead "
         "failed: Shader compilation failed"},
        {"none built, compiling fails", false, false, "compile", {}, "flow(1): error: fake"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeGpuApi api;
        api.settings.builtKernels = c.built;
        api.settings.refuseBuiltKernels = c.refused;
        api.settings.failStep = c.failStep;
        if (!c.error) {
            ComputeEngine engine("source", api, ComputeEngine::Timer::none);
            EXPECT_EQ(kernelCalls(api.log), c.calls);
            EXPECT_EQ(&engine.deviceApi(), &api);
            EXPECT_EQ(engine.takeFallbackReason(), "");
            continue;
        }
        // Forced onto this device: the construction fails with the reason.
        try {
            ComputeEngine engine("source", api, ComputeEngine::Timer::none);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
        // Nothing made after the failed kernel.
        EXPECT_EQ(api.log.count("builtKernel trace"), 0);
        EXPECT_EQ(api.log.count("compile trace"), 0);
    }
}

TEST(BuiltKernels, WhereTheChainEndsTheFallbackDrawsAndTheReasonIsGivenOnce) {
    FakeGpuApi api;
    api.settings.builtKernels = true;
    api.settings.refuseBuiltKernels = true;
    api.settings.failStep = "compile";
    ComputeEngine engine(scribble::kScribbleKernelSource, DeviceChoice{&api, &cpu::cpuApi()}, nullptr,
                         ComputeEngine::Timer::none);
    EXPECT_EQ(&engine.deviceApi(), &cpu::cpuApi());
    EXPECT_EQ(engine.takeFallbackReason(),
              std::string("Scribble draws on the CPU device instead of the Fake device: ") + kRefusedThenFailed);
    EXPECT_EQ(engine.takeFallbackReason(), "") << "given out twice";

    // A first device that works leaves nothing to say.
    FakeGpuApi working;
    working.settings.builtKernels = true;
    ComputeEngine onFirst("source", DeviceChoice{&working, &cpu::cpuApi()}, nullptr, ComputeEngine::Timer::none);
    EXPECT_EQ(&onFirst.deviceApi(), &working);
    EXPECT_EQ(onFirst.takeFallbackReason(), "");
}

}  // namespace
}  // namespace lumeq::gpu::test
