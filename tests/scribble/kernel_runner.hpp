// Runs one Scribble kernel at a time on the platform's GPU API, with inputs
// the test chooses (a made-up field, a made-up ink buffer) and bands of any
// size, and reads its output back. The engine always runs all three kernels
// on a picture in fixed bands; this reaches what that cannot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gpu/gpu_api.hpp"
#include "scribble/kernels/scribble_settings.hpp"
#include "tests/scribble/scribble_reference.hpp"

namespace lumeq::scribble::test {

class KernelRunner {
public:
    // Makes a device of the API (the process's choice unless given) and
    // compiles the three kernels; throws std::runtime_error.
    KernelRunner();
    explicit KernelRunner(gpu::GpuApi& deviceApi);

    // "flow" over the source, rowsPerBand rows per dispatch.
    reference::Image flow(const reference::Image& source, const Settings& s, uint32_t rowsPerBand = 256);
    // "trace" over the field for bands of bandSize stroke numbers (a multiple
    // of 64) from first on, until end, into a cleared ink buffer. Every thread
    // of a group runs, so a band draws every candidate below the kernel's own
    // count from its start to the end of its last group.
    reference::Ink trace(const reference::Image& field, const Settings& s, uint32_t qualityDivisor, uint32_t first,
                         uint32_t end, uint32_t bandSize);
    // "finish" of the source with the given ink, rowsPerBand rows per dispatch.
    reference::Image finish(const reference::Image& source, const reference::Ink& ink, const Settings& s,
                            uint32_t qualityDivisor = 1, uint32_t rowsPerBand = 256);

private:
    struct Buffer {
        gpu::GpuRef<gpu::DeviceBuffer> buffer;
        gpu::GpuRef<gpu::ShaderResourceView> srv;
        gpu::GpuRef<gpu::UnorderedAccessView> uav;
    };
    Buffer structured(uint32_t elements, uint32_t stride, const void* data);
    void check(gpu::GpuResult result, const char* step) const;
    void bindAndSettle(int kernel, const Settings& s, gpu::ShaderResourceView* t0, gpu::UnorderedAccessView* u0,
                       gpu::UnorderedAccessView* u1);
    void dispatchBand(uint32_t base, uint32_t qualityDivisor, uint32_t gx, uint32_t gy);
    void wait();
    std::vector<std::byte> read(gpu::DeviceBuffer& buffer, uint32_t bytes);

    gpu::GpuApi& api_;
    gpu::GpuRef<gpu::GpuDevice> device_;
    gpu::GpuRef<gpu::GpuContext> context_;
    gpu::GpuRef<gpu::ComputeShader> kernels_[3];
    gpu::GpuRef<gpu::DeviceBuffer> region_;
    gpu::GpuRef<gpu::CompletionQuery> query_;
    Buffer settings_;  // remade for every run, kept until the next
};

}  // namespace lumeq::scribble::test
