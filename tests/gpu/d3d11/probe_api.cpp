#include "tests/gpu/d3d11/probe_api.hpp"

#include "tests/gpu/d3d11/probe_kernels.hpp"

#include <utility>

namespace lumeq::gpu::d3d11::test {

void ProbeApi::replaceKernel(const std::string& entryName, std::vector<std::byte> bytecode) {
    replacements_[entryName] = std::move(bytecode);
}

void ProbeApi::replaceWithProbeKernels() {
    replaceKernel("flow", probeFlowKernel());
    replaceKernel("trace", probeTraceKernel());
    replaceKernel("finish", probeFinishKernel());
}

GpuResult ProbeApi::createDevice(GpuRef<GpuDevice>& madeDevice, GpuRef<GpuContext>& madeContext) {
    const GpuResult result = inner_.createDevice(madeDevice, madeContext);
    if (!gpuSucceeded(result)) return result;
    ++devicesMade;
    device = madeDevice.get();
    context = madeContext.get();
    releaseKeptDevice();
    keptDevice_ = nativeDevice(*madeDevice);
    keptDevice_->AddRef();
    return result;
}

GpuResult ProbeApi::compileKernel(std::string_view source, const char* entryName, std::vector<std::byte>& bytecode,
                                  std::string& diagnostics) {
    if (auto found = replacements_.find(entryName); found != replacements_.end()) {
        bytecode = found->second;
        return 0;
    }
    return inner_.compileKernel(source, entryName, bytecode, diagnostics);
}

ULONG ProbeApi::releaseKeptDevice() {
    ID3D11Device* d = std::exchange(keptDevice_, nullptr);
    return d ? d->Release() : 0;
}

}  // namespace lumeq::gpu::d3d11::test
