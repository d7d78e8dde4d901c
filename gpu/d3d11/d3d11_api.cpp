// Device creation and the kernels' bytecode on Direct3D 11: the DXBC compiled
// with the project where there is some for the text, else D3DCompile's.
#include "gpu/d3d11/d3d11_api.hpp"

#include "gpu/built_kernels.hpp"
#include "gpu/d3d11/d3d11_objects.hpp"
#include "gpu/result_text.hpp"

#include <d3dcompiler.h>

#include <cstring>

namespace lumeq::gpu::d3d11 {

namespace {

class D3D11Api final : public GpuApi {
public:
    const char* deviceStepName() const override { return "D3D11 hardware device"; }
    std::string resultText(GpuResult result) const override { return formatHResult(result); }

    GpuResult createDevice(GpuRef<GpuDevice>& device, GpuRef<GpuContext>& context) override {
        // Feature level 11.0 and nothing else: cs_5_0 compute with structured
        // buffers and unordered access is what the kernels need. Flags 0
        // keeps the runtime's own locking; the engine serialises its use
        // under the frame lock besides.
        const D3D_FEATURE_LEVEL wanted = D3D_FEATURE_LEVEL_11_0;
        ComRef<ID3D11Device> madeDevice;
        ComRef<ID3D11DeviceContext> madeContext;
        const HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &wanted, 1,
                                             D3D11_SDK_VERSION, madeDevice.put(), nullptr, madeContext.put());
        if (FAILED(hr)) return hr;
        GpuRef<GpuDevice> d = makeD3D11Device(std::move(madeDevice));
        GpuRef<GpuContext> c = makeD3D11Context(std::move(madeContext));
        device = std::move(d);
        context = std::move(c);
        return S_OK;
    }

    GpuResult compileKernel(std::string_view source, const char* entryName, std::vector<std::byte>& bytecode,
                            std::string& diagnostics) override {
        ComRef<ID3DBlob> code;
        ComRef<ID3DBlob> messages;
        // The entry name doubles as the source name, so diagnostics say which
        // kernel failed.
        HRESULT hr =
            D3DCompile(source.data(), source.size(), entryName, nullptr, nullptr, entryName, "cs_5_0",
                       D3DCOMPILE_ENABLE_STRICTNESS | D3DCOMPILE_OPTIMIZATION_LEVEL3, 0, code.put(), messages.put());
        if (FAILED(hr)) {
            diagnostics.clear();
            // Taken whole: the blob need not end in a terminator.
            if (messages && messages->GetBufferSize() > 0)
                diagnostics.assign(static_cast<const char*>(messages->GetBufferPointer()), messages->GetBufferSize());
            return hr;
        }
        // A success without code would leave nothing to create a kernel from.
        if (!code || code->GetBufferSize() == 0) {
            diagnostics.clear();
            return E_FAIL;
        }
        const auto* bytes = static_cast<const std::byte*>(code->GetBufferPointer());
        bytecode.assign(bytes, bytes + code->GetBufferSize());
        return S_OK;  // warnings of a successful compile are dropped
    }

    bool builtKernel(std::string_view source, const char* entryName, std::vector<std::byte>& bytecode) override {
        const BuiltKernelText* built = findBuiltKernelText(source);
        const BuiltKernelEntry* found = built && entryName ? findBuiltEntry(*built, entryName) : nullptr;
        if (!found) return false;
        const auto* bytes = reinterpret_cast<const std::byte*>(found->bytecode);
        bytecode.assign(bytes, bytes + found->bytes);
        return true;
    }
};

}  // namespace

GpuApi& d3d11Api() {
    static D3D11Api api;
    return api;
}

}  // namespace lumeq::gpu::d3d11
