// The Direct3D 11 API with two test hooks: chosen entry points get bytecode
// of the test's own instead of being compiled, and the last device made can
// be kept alive by one extra reference, to see whether the engine let go of it.
#pragma once

#include "gpu/d3d11/d3d11_objects.hpp"
#include "gpu/gpu_api.hpp"

#include <map>
#include <string>
#include <utility>

namespace lumeq::gpu::d3d11::test {

class ProbeApi final : public GpuApi {
public:
    explicit ProbeApi(GpuApi& real) : inner_(real) {}
    ~ProbeApi() override { releaseKeptDevice(); }
    ProbeApi(const ProbeApi&) = delete;
    ProbeApi& operator=(const ProbeApi&) = delete;

    void replaceKernel(const std::string& entryName, std::vector<std::byte> bytecode);
    // "flow", "trace" and "finish" from probe_kernels.hpp.
    void replaceWithProbeKernels();

    const char* deviceStepName() const override { return inner_.deviceStepName(); }
    std::string resultText(GpuResult result) const override { return inner_.resultText(result); }
    GpuResult createDevice(GpuRef<GpuDevice>& device, GpuRef<GpuContext>& context) override;
    GpuResult compileKernel(std::string_view source, const char* entryName, std::vector<std::byte>& bytecode,
                            std::string& diagnostics) override;

    int devicesMade = 0;
    // The last device and context made; valid while their engine lives.
    GpuDevice* device = nullptr;
    GpuContext* context = nullptr;
    // Drops the extra reference to the last Direct3D device made; 0 means
    // nothing else held the device any more.
    ULONG releaseKeptDevice();
    // Hands the extra reference over to the caller.
    ID3D11Device* takeKeptDevice() { return std::exchange(keptDevice_, nullptr); }

private:
    GpuApi& inner_;
    ID3D11Device* keptDevice_ = nullptr;
    std::map<std::string, std::vector<std::byte>> replacements_;
};

}  // namespace lumeq::gpu::d3d11::test
