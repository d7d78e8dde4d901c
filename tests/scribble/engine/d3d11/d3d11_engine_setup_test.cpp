// Engine construction on Direct3D 11: a kernel that does not compile or
// cannot be created ends construction with the step's own text, releases the
// device and everything made before, and the next construction starts over.
#include "scribble/engine/compute_engine.hpp"
#include "gpu/d3d11/d3d11_api.hpp"
#include "tests/gpu/d3d11/probe_api.hpp"
#include "tests/gpu/d3d11/probe_kernels.hpp"
#include "scribble/kernels/scribble_kernel_source.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace lumeq::gpu::d3d11::test {
namespace {

using namespace scribble::engine;

// The text of the exception that construction throws; empty when it succeeds.
std::string constructionError(const char* source, GpuApi& api) {
    try {
        ComputeEngine engine(source, api);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return {};
}

TEST(D3D11EngineSetUp, ACompiledKernelBecomesAComputeShader) {
    // Simple enough for Wine's compiler too.
    std::vector<std::byte> bytecode;
    std::string diagnostics = "stale";
    ASSERT_EQ(d3d11Api().compileKernel("[numthreads(1, 1, 1)] void trace() {}\n", "trace", bytecode, diagnostics), S_OK)
        << diagnostics;
    ASSERT_GE(bytecode.size(), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytecode.data()), 4), "DXBC");
    GpuRef<GpuDevice> device;
    GpuRef<GpuContext> context;
    ASSERT_EQ(d3d11Api().createDevice(device, context), S_OK);
    GpuRef<ComputeShader> shader;
    EXPECT_EQ(device->createComputeShader(bytecode, "trace", shader), S_OK);
    EXPECT_NE(shader, nullptr);
}

TEST(D3D11EngineSetUp, CompilerDiagnosticsBecomeTheErrorAndTheNextAttemptStartsOver) {
    // Rejected by every HLSL compiler; "flow" is compiled first.
    const char* source = "[numthreads(1, 1, 1)] void flow() { undeclaredName = 1; }\n";
    ProbeApi api{d3d11Api()};
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        const std::string error = constructionError(source, api);
        // The compiler was handed the entry name as the source name, and its
        // text is passed on whole, without a code.
        EXPECT_EQ(error.rfind("flow", 0), 0u) << error;
        EXPECT_NE(error.find("undeclaredName"), std::string::npos) << error;
        EXPECT_EQ(error.find("HRESULT="), std::string::npos) << error;
        EXPECT_EQ(api.devicesMade, attempt) << "each attempt creates its device anew";
        EXPECT_EQ(api.releaseKeptDevice(), 0u) << "the failed construction kept its device";
    }
}

TEST(D3D11EngineSetUp, RefusedBytecodeFailsAsCreateComputeShaderAndReleasesTheKernelsBefore) {
    ProbeApi api{d3d11Api()};
    api.replaceWithProbeKernels();
    std::vector<std::byte> broken = probeTraceKernel();
    broken.resize(broken.size() / 2);  // a cut container: its sizes and checksum no longer agree
    api.replaceKernel("trace", broken);
    EXPECT_EQ(constructionError("", api), "CreateComputeShader HRESULT=2147942487");
    // "flow" had been created, and the device before it.
    EXPECT_EQ(api.releaseKeptDevice(), 0u);
}

TEST(D3D11EngineSetUp, ScribbleKernelsCompileOrFailWithTheCompilersOwnText) {
    // The platform's compiler decides: the system's D3DCOMPILER_47 compiles the
    // kernels; Wine's cannot compile compute kernels at all. Either way the
    // engine must report exactly what the compiler said about "flow".
    std::vector<std::byte> bytecode;
    std::string diagnostics;
    const bool compiles =
        gpuSucceeded(d3d11Api().compileKernel(scribble::kScribbleKernelSource, "flow", bytecode, diagnostics));

    ProbeApi api{d3d11Api()};
    const std::string error = constructionError(scribble::kScribbleKernelSource, api);
    if (compiles) {
        EXPECT_EQ(error, "");
    } else {
        EXPECT_EQ(error, diagnostics.empty() ? std::string("Shader compilation failed") : diagnostics);
        EXPECT_EQ(api.releaseKeptDevice(), 0u);
    }
}

}  // namespace
}  // namespace lumeq::gpu::d3d11::test
