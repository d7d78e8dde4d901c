// The test's kernel assembler against the platform's compiler: the DXBC
// checksum it writes must be the one the compiler writes, or the runtime
// refuses the probe kernels.
#include "tests/gpu/d3d11/dxbc_program.hpp"

#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <d3dcompiler.h>

#include <string>

namespace lumeq::gpu::d3d11::test {
namespace {

TEST(DxbcProgram, ChecksumMatchesTheCompilersForContainersOfSeveralSizes) {
    // Kernels simple enough for any cs_5_0 compiler, Wine's included; their
    // sizes differ, so the last, partial block of the checksum varies in length.
    int compiled = 0;
    for (int n = 1; n <= 12; ++n) {
        std::string source = "RWTexture1D<uint> o : register(u0);\n[numthreads(1, 1, 1)] void main() {";
        for (int k = 0; k < n; ++k) source += " o[" + std::to_string(k) + "] = " + std::to_string(3 * k + n) + ";";
        source += " }\n";
        ID3DBlob* code = nullptr;
        ID3DBlob* messages = nullptr;
        const HRESULT hr = D3DCompile(source.data(), source.size(), "main", nullptr, nullptr, "main", "cs_5_0", 0, 0,
                                      &code, &messages);
        if (messages) messages->Release();
        if (FAILED(hr)) continue;
        ++compiled;
        const auto* bytes = static_cast<const std::byte*>(code->GetBufferPointer());
        const std::vector<std::byte> original(bytes, bytes + code->GetBufferSize());
        code->Release();
        std::vector<std::byte> rewritten = original;
        for (int i = 4; i < 20; ++i) rewritten[i] = std::byte{0};
        writeContainerChecksum(rewritten);
        EXPECT_EQ(rewritten, original) << "container of " << original.size() << " bytes";
    }
    EXPECT_GT(compiled, 0);
}

}  // namespace
}  // namespace lumeq::gpu::d3d11::test
