// The CPU device: the device choice, the kernels it compiles, and what it
// refuses.
#include "gpu/cpu/cpu_api.hpp"
#include "gpu/cpu/native_kernels.hpp"
#include "gpu/device_request.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace lumeq::gpu::testing {
namespace {

void runNothing(const cpu::KernelBindings&, cpu::GroupCounter&, cpu::DispatchState*) {}

// A kernel of two phases: each second phase checks that every first phase
// had ended, with every group claimed, when it began.
struct PhaseCounts final : cpu::DispatchState {
    static inline std::atomic<int> made{0};
    static inline bool twoPhases = true;
    std::atomic<unsigned> runs{0}, groups{0}, secondPhases{0}, earlySecondPhases{0};
    unsigned workers = 0, groupCount = 0;
    bool begin(const cpu::KernelBindings&, unsigned w) override {
        workers = w;
        runs = groups = secondPhases = earlySecondPhases = 0;
        return twoPhases;
    }
    void secondPhase(const cpu::KernelBindings&) override {
        if (runs != workers || groups != groupCount) ++earlySecondPhases;
        ++secondPhases;
    }
};
PhaseCounts* lastState = nullptr;
std::atomic<unsigned> runsWithoutState{0};
std::unique_ptr<cpu::DispatchState> makePhaseCounts() {
    ++PhaseCounts::made;
    auto made = std::make_unique<PhaseCounts>();
    lastState = made.get();
    return made;
}
void runCounting(const cpu::KernelBindings&, cpu::GroupCounter& counter, cpu::DispatchState* state) {
    auto* counts = static_cast<PhaseCounts*>(state);
    if (!counts) ++runsWithoutState;
    uint32_t gx, gy, gz, slice;
    while (counter.claim(gx, gy, gz, slice))
        if (counts) ++counts->groups;
    if (counts) ++counts->runs;
}

// A set of its own, as the engine hands the device its kernels.
constexpr char kTestText[] = "// two kernels that do nothing, one that counts its phases";
constexpr cpu::NativeKernel kTestKernels[] = {
    {"first", 1, &runNothing}, {"second", 1, &runNothing}, {"phases", 1, &runCounting, &makePhaseCounts}};
const cpu::NativeKernelSet kTestSet{kTestText, kTestKernels};

TEST(DeviceRequest, NamesParseAndAnythingElseIsRefused) {
    struct Case {
        const char* value;
        std::optional<DeviceRequest> request;
    };
    const Case cases[] = {{nullptr, DeviceRequest::automatic},
                          {"", DeviceRequest::automatic},
                          {"auto", DeviceRequest::automatic},
                          {"gpu", DeviceRequest::gpu},
                          {"vulkan", DeviceRequest::vulkan},
                          {"cpu", DeviceRequest::cpu},
                          {"CPU", std::nullopt},
                          {"cpu ", std::nullopt},
                          {"d3d11", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(parseDeviceRequest(c.value), c.request) << (c.value ? c.value : "null");
    EXPECT_EQ(chooseDevices(DeviceRequest::cpu).primary, &cpu::cpuApi());
    EXPECT_EQ(chooseDevices(DeviceRequest::cpu).fallback, nullptr);
}

TEST(CpuDevice, CompilesOnlyTheRegisteredKernelsByTheirNames) {
    GpuApi& api = cpu::cpuApi();
    std::vector<std::byte> bytecode;
    std::string diagnostics;
    cpu::registerNativeKernels(kTestSet);
    cpu::registerNativeKernels(kTestSet);  // again: no second copy
    GpuRef<GpuDevice> device;
    GpuRef<GpuContext> context;
    ASSERT_EQ(api.createDevice(device, context), kGpuOk);
    for (const char* entry : {"first", "second"}) {
        ASSERT_EQ(api.compileKernel(kTestText, entry, bytecode, diagnostics), kGpuOk) << entry;
        GpuRef<ComputeShader> shader;
        EXPECT_EQ(device->createComputeShader(bytecode, entry, shader), kGpuOk) << entry;
        EXPECT_NE(shader, nullptr) << entry;
        // The bytecode of one entry point is no other's.
        EXPECT_EQ(device->createComputeShader(bytecode, "third", shader), cpu::kCpuUnknownKernel) << entry;
    }
    EXPECT_EQ(api.compileKernel(kTestText, "third", bytecode, diagnostics), cpu::kCpuUnknownKernel);
    EXPECT_NE(diagnostics.find("\"third\""), std::string::npos) << diagnostics;
    std::string other = kTestText;
    other += "\n// edited";
    EXPECT_EQ(api.compileKernel(other, "first", bytecode, diagnostics), cpu::kCpuUnknownKernel);
    EXPECT_NE(diagnostics.find("only the kernels built into"), std::string::npos) << diagnostics;
    GpuRef<ComputeShader> shader;
    EXPECT_EQ(device->createComputeShader(std::vector<std::byte>(12), "first", shader), cpu::kCpuInvalidCall);
    EXPECT_EQ(api.resultText(cpu::kCpuOutOfMemory), " CpuResult=-1 (out of host memory)");
}

TEST(CpuDevice, ASecondPhaseRunsOnEveryWorkerOnceTheFirstHasEnded) {
    GpuApi& api = cpu::cpuApi();
    cpu::registerNativeKernels(kTestSet);
    GpuRef<GpuDevice> device;
    GpuRef<GpuContext> context;
    ASSERT_EQ(api.createDevice(device, context), kGpuOk);
    std::vector<std::byte> bytecode;
    std::string diagnostics;
    ASSERT_EQ(api.compileKernel(kTestText, "phases", bytecode, diagnostics), kGpuOk);
    GpuRef<ComputeShader> shader;
    ASSERT_EQ(device->createComputeShader(bytecode, "phases", shader), kGpuOk);
    context->csSetShader(shader.get());
    const int madeBefore = PhaseCounts::made;
    for (int dispatch = 0; dispatch < 3; ++dispatch) {
        if (lastState) lastState->groupCount = 7 * 5 * 3;
        context->dispatch(7, 5, 3);
        ASSERT_NE(lastState, nullptr);
        if (dispatch == 0) continue;  // made by this dispatch: no group count set
        EXPECT_GE(lastState->workers, 1u);
        EXPECT_EQ(lastState->earlySecondPhases, 0u) << "dispatch " << dispatch;
        EXPECT_EQ(lastState->secondPhases, lastState->workers) << "dispatch " << dispatch;
    }
    EXPECT_EQ(PhaseCounts::made, madeBefore + 1) << "one state a context, kept between dispatches";
    // A state that declines a dispatch: one phase, without it.
    PhaseCounts::twoPhases = false;
    runsWithoutState = 0;
    context->dispatch(2, 1, 1);
    PhaseCounts::twoPhases = true;
    EXPECT_EQ(runsWithoutState, lastState->workers);
    EXPECT_EQ(lastState->secondPhases, 0u);
}

TEST(CpuDevice, CallsWithoutAResultReportTheirFailureAtTheNextQuery) {
    GpuRef<GpuDevice> device;
    GpuRef<GpuContext> context;
    ASSERT_EQ(cpu::cpuApi().createDevice(device, context), kGpuOk);
    GpuRef<CompletionQuery> query;
    ASSERT_EQ(device->createQuery(query), kGpuOk);
    context->dispatch(1, 1, 1);  // no kernel set
    context->end(*query);
    EXPECT_EQ(context->getData(*query), cpu::kCpuInvalidCall);
    EXPECT_EQ(context->getData(*query), kGpuOk);  // reported once
    BufferDesc desc;
    desc.byteWidth = 64;
    GpuRef<DeviceBuffer> gpuOnly;
    ASSERT_EQ(device->createBuffer(desc, gpuOnly), kGpuOk);
    const void* mapped = nullptr;
    EXPECT_EQ(context->map(*gpuOnly, &mapped), cpu::kCpuInvalidCall);
    GpuRef<ShaderResourceView> view;
    EXPECT_EQ(device->createShaderResourceView(*gpuOnly, 4, view), cpu::kCpuInvalidCall);  // not structured
}

}  // namespace
}  // namespace lumeq::gpu::testing
