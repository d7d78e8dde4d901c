/*
 * Runs one compute kernel per call on a GPU device and hands the result back as ordinary vectors.
 * Each public run uploads its inputs into new structured buffers, binds them with the settings,
 * dispatches the picture or stroke range band by band, then copies the output through a staging
 * buffer. The runs share one region constant buffer, one completion query and one settings buffer,
 * so they must not overlap. Binding has to come before the first band, and reading back unbinds
 * the views, so every run binds again.
 */
#include "tests/scribble/kernel_runner.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "gpu/make_kernel.hpp"
#include "scribble/kernels/scribble_built_kernels.hpp"
#include "scribble/kernels/scribble_kernel_source.hpp"
#include "scribble/kernels/scribble_kernels_cpu.hpp"

namespace lumeq::scribble::test {
namespace {

// Indices into kernels_, which the constructor fills from kEntryPoints in the same order, so the
// two orders must agree.
enum { kFlow = 0, kTrace = 1, kFinish = 2 };

}  // namespace

KernelRunner::KernelRunner() : KernelRunner(gpu::defaultGpuApi()) {}

KernelRunner::KernelRunner(gpu::GpuApi& deviceApi) : api_(deviceApi) {
    // The kernels handed to the devices, as the engine does.
    registerCpuKernels();
    registerBuiltKernels();
    check(api_.createDevice(device_, context_), api_.deviceStepName());
    for (int k = 0; k < 3; ++k) kernels_[k] = gpu::makeKernel(api_, *device_, kScribbleKernelSource, kEntryPoints[k]);
    gpu::BufferDesc desc;
    desc.byteWidth = sizeof(DispatchRegion);
    desc.bindFlags = gpu::kBindConstantBuffer;
    check(device_->createBuffer(desc, region_), "Dispatch region");
    check(device_->createQuery(query_), "Completion query");
}

// The step text and the result text are joined without a separator.
void KernelRunner::check(gpu::GpuResult result, const char* step) const {
    if (!gpu::gpuSucceeded(result)) {
        throw std::runtime_error(std::string(step) + api_.resultText(result));
    }
}

// The buffer gets both a read and a write view, so it can serve as input or output. elements times
// stride is 32-bit and must stay below 2^32; data, when given, must hold that many bytes.
KernelRunner::Buffer KernelRunner::structured(uint32_t elements, uint32_t stride, const void* data) {
    Buffer made;
    gpu::BufferDesc desc;
    desc.byteWidth = elements * stride;
    desc.bindFlags = gpu::kBindShaderResource | gpu::kBindUnorderedAccess;
    desc.miscFlags = gpu::kMiscBufferStructured;
    desc.structureByteStride = stride;
    check(device_->createBuffer(desc, made.buffer), "CreateBuffer");
    check(device_->createShaderResourceView(*made.buffer, elements, made.srv), "CreateSRV");
    check(device_->createUnorderedAccessView(*made.buffer, elements, made.uav), "CreateUAV");
    if (data) {
        context_->updateSubresource(*made.buffer, data);
    }
    return made;
}

void KernelRunner::bindAndSettle(int kernel, const Settings& s, gpu::ShaderResourceView* t0,
                                 gpu::UnorderedAccessView* u0, gpu::UnorderedAccessView* u1) {
    // Held in a member because the dispatches that read it come after this function returns.
    settings_ = structured(1, sizeof(Settings), &s);
    context_->csSetConstantBuffer(region_.get());
    context_->csSetShader(kernels_[kernel].get());
    context_->csSetShaderResources({t0, settings_.srv.get(), nullptr, nullptr});
    context_->csSetUnorderedAccessViews({u0, u1});
}

// base is the first row of the band for flow and finish, but the first stroke number for trace; gx
// and gy count thread groups, not pixels.
void KernelRunner::dispatchBand(uint32_t base, uint32_t qualityDivisor, uint32_t gx, uint32_t gy) {
    const DispatchRegion r{base, qualityDivisor, 0, 0};
    context_->updateSubresource(*region_, &r);
    context_->dispatch(gx, gy, 1);
    wait();  // the region block is rewritten for the next band
}

void KernelRunner::wait() {
    context_->end(*query_);
    // Submits the queued commands, so the query polled below can complete.
    context_->flush();
    gpu::GpuResult result = context_->getData(*query_);
    while (result == gpu::kGpuPending) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        result = context_->getData(*query_);
    }
    check(result, "Wait for GPU batch");
}

std::vector<std::byte> KernelRunner::read(gpu::DeviceBuffer& buffer, uint32_t bytes) {
    // Releases the run's bindings, so the buffer is no longer bound for kernel writes when it is
    // copied.
    context_->csSetShaderResources({nullptr, nullptr, nullptr, nullptr});
    context_->csSetUnorderedAccessViews({nullptr, nullptr});
    gpu::BufferDesc desc;
    desc.byteWidth = bytes;
    desc.usage = gpu::BufferUsage::staging;
    desc.cpuAccessFlags = gpu::kCpuAccessRead;
    gpu::GpuRef<gpu::DeviceBuffer> staging;
    check(device_->createBuffer(desc, staging), "Create readback");
    context_->copyResource(*staging, buffer);
    // The copy is only queued until here; mapping must follow its completion.
    wait();
    const void* mapped = nullptr;
    check(context_->map(*staging, &mapped), "GPU readback");
    std::vector<std::byte> out(bytes);
    std::memcpy(out.data(), mapped, bytes);
    context_->unmap(*staging);
    return out;
}

reference::Image KernelRunner::flow(const reference::Image& source, const Settings& s, uint32_t rowsPerBand) {
    const uint32_t n = s.w * s.h;
    Buffer input = structured(n, 16, source.data());
    Buffer field = structured(n, 16, nullptr);
    Buffer ink = structured(n, 4, nullptr);
    bindAndSettle(kFlow, s, input.srv.get(), field.uav.get(), ink.uav.get());
    // rowsPerBand must be above zero for b to advance. Group counts round up: 70 x 90 in bands of
    // 48 gives 5 x 3 groups at row 0, and 5 x 3 again for the 42 rows left at row 48.
    for (uint32_t b = 0; b < s.h; b += rowsPerBand) {
        dispatchBand(b, 1, (s.w + 15) / 16, (std::min(s.h - b, rowsPerBand) + 15) / 16);
    }
    const std::vector<std::byte> bytes = read(*field.buffer, n * 16);
    reference::Image out(n);
    std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
}

reference::Ink KernelRunner::trace(const reference::Image& field, const Settings& s, uint32_t qualityDivisor,
                                   uint32_t first, uint32_t end, uint32_t bandSize) {
    // Zero would never advance the loop, and a partial group would run into the next band: with
    // 100, two groups cover 128 numbers, so 28 would run twice.
    if (bandSize == 0 || bandSize % 64 != 0) {
        throw std::invalid_argument("trace bands are whole groups of 64");
    }
    const uint32_t n = s.w * s.h;
    Buffer input = structured(n, 16, field.data());
    Buffer ink = structured(n, 4, nullptr);
    // structured leaves a buffer without data unfilled, and pixels no stroke touches must read 0.
    context_->clearUnorderedAccessViewUint(*ink.uav, {0, 0, 0, 0});
    bindAndSettle(kTrace, s, input.srv.get(), nullptr, ink.uav.get());
    // From 1399 to 1400 this is one group based at 1399. An empty range dispatches nothing and
    // returns the cleared ink.
    for (uint32_t b = first; b < end; b += bandSize) {
        dispatchBand(b, qualityDivisor, (std::min(end - b, bandSize) + 63) / 64, 1);
    }
    const std::vector<std::byte> bytes = read(*ink.buffer, n * 4);
    reference::Ink out(n);
    std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
}

reference::Image KernelRunner::finish(const reference::Image& source, const reference::Ink& inkValues,
                                      const Settings& s, uint32_t qualityDivisor, uint32_t rowsPerBand) {
    const uint32_t n = s.w * s.h;
    Buffer input = structured(n, 16, source.data());
    Buffer result = structured(n, 16, nullptr);
    Buffer ink = structured(n, 4, inkValues.data());
    // The ink is an input here, yet it goes in the second write slot, the same one flow and trace
    // use for it.
    bindAndSettle(kFinish, s, input.srv.get(), result.uav.get(), ink.uav.get());
    for (uint32_t b = 0; b < s.h; b += rowsPerBand) {
        dispatchBand(b, qualityDivisor, (s.w + 15) / 16, (std::min(s.h - b, rowsPerBand) + 15) / 16);
    }
    const std::vector<std::byte> bytes = read(*result.buffer, n * 16);
    reference::Image out(n);
    std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
}

}  // namespace lumeq::scribble::test
