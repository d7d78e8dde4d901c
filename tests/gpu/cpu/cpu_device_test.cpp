// The CPU device: the device choice, the kernels it compiles, and what it
// refuses.
#include "gpu/cpu/cpu_api.hpp"
#include "gpu/cpu/native_kernels.hpp"
#include "gpu/device_request.hpp"

#include <gtest/gtest.h>

#include <string>

namespace lumeq::gpu::test {
namespace {

void runNothing(const cpu::KernelBindings&, cpu::GroupCounter&) {}

// A set of its own, as the engine hands the device its kernels.
constexpr char kTestText[] = "// two kernels that do nothing";
constexpr cpu::NativeKernel kTestKernels[] = {{"first", 1, &runNothing}, {"second", 1, &runNothing}};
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
}  // namespace lumeq::gpu::test
