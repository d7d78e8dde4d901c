// The Scribble kernels on Direct3D 11 from the DXBC built with the project,
// with a frame too big for the device's buffers: that one goes to the CPU
// device, whose frame it then is bit for bit, while frames that fit stay on
// Direct3D 11.
#include "gpu/cpu/cpu_api.hpp"
#include "gpu/d3d11/d3d11_api.hpp"
#include "gpu/device_request.hpp"
#include "scribble/engine/compute_engine.hpp"
#include "scribble/kernels/scribble_kernel_source.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace lumeq::gpu::d3d11::test {
namespace {

using namespace scribble::engine;

// The real device, holding at most 64 x 64 pixels per buffer.
class SmallDevice final : public GpuDevice {
public:
    explicit SmallDevice(GpuRef<GpuDevice> d) : inner_(std::move(d)) {}
    DeviceLimits limits() const override { return {64 * 64 * 16, uint64_t{1} << 30}; }
    GpuResult createBuffer(const BufferDesc& desc, GpuRef<DeviceBuffer>& out) override {
        ++buffersMade;
        return inner_->createBuffer(desc, out);
    }
    GpuResult createShaderResourceView(DeviceBuffer& b, uint32_t n, GpuRef<ShaderResourceView>& out) override {
        return inner_->createShaderResourceView(b, n, out);
    }
    GpuResult createUnorderedAccessView(DeviceBuffer& b, uint32_t n, GpuRef<UnorderedAccessView>& out) override {
        return inner_->createUnorderedAccessView(b, n, out);
    }
    GpuResult createComputeShader(const std::vector<std::byte>& code, const char* entry,
                                  GpuRef<ComputeShader>& out) override {
        return inner_->createComputeShader(code, entry, out);
    }
    GpuResult createQuery(GpuRef<CompletionQuery>& out) override { return inner_->createQuery(out); }

    int buffersMade = 0;

private:
    GpuRef<GpuDevice> inner_;
};

class SmallD3D11Api final : public GpuApi {
public:
    const char* deviceStepName() const override { return d3d11Api().deviceStepName(); }
    std::string resultText(GpuResult r) const override { return d3d11Api().resultText(r); }
    GpuResult createDevice(GpuRef<GpuDevice>& device, GpuRef<GpuContext>& context) override {
        GpuRef<GpuDevice> made;
        const GpuResult r = d3d11Api().createDevice(made, context);
        if (!gpuSucceeded(r)) return r;
        auto small = std::make_unique<SmallDevice>(std::move(made));
        madeDevice = small.get();
        device = std::move(small);
        return r;
    }
    GpuResult compileKernel(std::string_view source, const char* entry, std::vector<std::byte>& code,
                            std::string& diagnostics) override {
        return d3d11Api().compileKernel(source, entry, code, diagnostics);
    }
    bool builtKernel(std::string_view source, const char* entry, std::vector<std::byte>& code) override {
        return d3d11Api().builtKernel(source, entry, code);
    }

    SmallDevice* madeDevice = nullptr;
};

// Rings around the middle, alpha 1: edges of every direction.
std::vector<float> ringsPicture(int32_t w, int32_t h) {
    std::vector<float> p(size_t(w) * size_t(h) * 4);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const float d = std::sqrt(float((x - w / 2) * (x - w / 2) + (y - h / 2) * (y - h / 2)));
            const float l = std::fmod(d, 12.0f) < 6.0f ? 0.85f : 0.15f;
            float* px = &p[(size_t(y) * size_t(w) + size_t(x)) * 4];
            px[0] = px[1] = px[2] = l;
            px[3] = 1.0f;
        }
    return p;
}

std::vector<float> render(ComputeEngine& engine, int32_t w, int32_t h) {
    const std::vector<float> source = ringsPicture(w, h);
    std::vector<float> output(source.size(), -1.0f);
    const OfxRectI bounds{0, 0, w, h};
    const std::array<float, 15> values{0.65f, 0.65f, 0.3f, 0.4f, 1.0f, 0, 0, 0.25f, 0, 0, 0, 0, 1, 1, 1};
    const FrameImages images{{reinterpret_cast<const std::byte*>(source.data()), bounds, w * int32_t{kPixelBytes}},
                             {reinterpret_cast<std::byte*>(output.data()), bounds, w * int32_t{kPixelBytes}},
                             bounds};
    EXPECT_TRUE(engine.executeFrame(images, scribble::settingsWithControls(values), {}, 1));
    return output;
}

TEST(D3D11ScribbleFrames, AFrameBeyondTheDevicesBuffersGoesToTheCpuDevice) {
    SmallD3D11Api small;
    ComputeEngine engine(scribble::kScribbleKernelSource, DeviceChoice{&small, nullptr}, &cpu::cpuApi());
    ASSERT_EQ(&engine.deviceApi(), &small);
    ASSERT_NE(small.madeDevice, nullptr);
    ComputeEngine onCpu(scribble::kScribbleKernelSource, cpu::cpuApi());

    // 96 x 80 pixels: beyond 64 x 64, so nothing is made on Direct3D 11.
    const int before = small.madeDevice->buffersMade;
    EXPECT_EQ(render(engine, 96, 80), render(onCpu, 96, 80));
    EXPECT_EQ(small.madeDevice->buffersMade, before);

    // 48 x 40 fits: Direct3D 11 makes its frame buffers and draws, ink over
    // the whole picture as the CPU device does.
    const std::vector<float> drawn = render(engine, 48, 40);
    EXPECT_GT(small.madeDevice->buffersMade, before);
    size_t inked = 0;
    for (size_t i = 0; i < drawn.size(); i += 4) inked += drawn[i] < 0.99f;
    EXPECT_GT(inked, drawn.size() / 4 / 2);
}

}  // namespace
}  // namespace lumeq::gpu::d3d11::test
