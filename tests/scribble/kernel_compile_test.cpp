// The kernel source makes every entry point on the device under test through
// the engine's own path (the bytecode built with the project where the device
// has some, else the compiler), and the compiler does report a failure.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "gpu/gpu_api.hpp"
#include "gpu/make_kernel.hpp"
#include "scribble/kernels/scribble_built_kernels.hpp"
#include "scribble/kernels/scribble_kernel_source.hpp"
#include "scribble/kernels/scribble_kernels_cpu.hpp"

namespace lumeq::scribble {
namespace {

// The device under test, with the kernels handed to it as the engine does.
gpu::GpuApi& deviceApi() {
    registerCpuKernels();
    registerBuiltKernels();
    return gpu::defaultGpuApi();
}

TEST(ScribbleKernelSource, MakesEveryEntryPoint) {
    gpu::GpuApi& api = deviceApi();
    gpu::GpuRef<gpu::GpuDevice> device;
    gpu::GpuRef<gpu::GpuContext> context;
    ASSERT_TRUE(gpu::gpuSucceeded(api.createDevice(device, context)));
    for (const char* entry : kEntryPoints) {
        try {
            EXPECT_TRUE(gpu::makeKernel(api, *device, kScribbleKernelSource, entry)) << entry;
        } catch (const std::runtime_error& e) {
            ADD_FAILURE() << entry << ": " << e.what();
        }
    }
}

TEST(ScribbleKernelSource, UnknownEntryPointFailsWithDiagnostics) {
    gpu::GpuApi& api = deviceApi();
    std::vector<std::byte> bytecode;
    std::string diagnostics;
    EXPECT_FALSE(api.builtKernel(kScribbleKernelSource, "blur", bytecode));
    EXPECT_FALSE(gpu::gpuSucceeded(api.compileKernel(kScribbleKernelSource, "blur", bytecode, diagnostics)));
    EXPECT_FALSE(diagnostics.empty());
}

}  // namespace
}  // namespace lumeq::scribble
