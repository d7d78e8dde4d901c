// The kernel source compiles for every entry point through the engine's own
// compiler path, and that path does report a failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gpu/gpu_api.hpp"
#include "scribble/kernels/scribble_kernel_source.hpp"
#include "scribble/kernels/scribble_kernels_cpu.hpp"

namespace lumeq::scribble {
namespace {

// The device under test, with the kernels handed to it as the engine does.
gpu::GpuApi& deviceApi() {
    registerCpuKernels();
    return gpu::defaultGpuApi();
}

TEST(ScribbleKernelSource, CompilesEveryEntryPoint) {
    gpu::GpuApi& api = deviceApi();
    for (const char* entry : {kFlowEntryPoint, kTraceEntryPoint, kFinishEntryPoint}) {
        std::vector<std::byte> bytecode;
        std::string diagnostics;
        EXPECT_TRUE(gpu::gpuSucceeded(api.compileKernel(kScribbleKernelSource, entry, bytecode, diagnostics)))
            << entry << ": " << diagnostics;
        EXPECT_FALSE(bytecode.empty()) << entry;
    }
}

TEST(ScribbleKernelSource, UnknownEntryPointFailsWithDiagnostics) {
    std::vector<std::byte> bytecode;
    std::string diagnostics;
    EXPECT_FALSE(gpu::gpuSucceeded(deviceApi().compileKernel(kScribbleKernelSource, "blur", bytecode, diagnostics)));
    EXPECT_FALSE(diagnostics.empty());
}

}  // namespace
}  // namespace lumeq::scribble
