// Engine set-up and its building blocks: buffers with views, the batch wait,
// unbinding, and turning failed calls into exceptions.
#include "scribble/engine/compute_engine.hpp"

#include "gpu/cpu/cpu_api.hpp"
#include "frame/pixel_format.hpp"
#include "gpu/make_kernel.hpp"
#include "scribble/kernels/scribble_built_kernels.hpp"
#include "scribble/kernels/scribble_kernel_source.hpp"
#include "scribble/kernels/scribble_kernels_cpu.hpp"
#include "scribble/kernels/scribble_settings.hpp"

#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lumeq::scribble::engine {

namespace {
constexpr std::chrono::microseconds kPollSleep{250};
constexpr std::chrono::milliseconds kPollSleepLimit{10};
}  // namespace

ComputeEngine::ComputeEngine(const char* shaderSource)
    : ComputeEngine(shaderSource, gpu::processDeviceChoice(), &gpu::cpu::cpuApi()) {}

ComputeEngine::ComputeEngine(const char* shaderSource, gpu::GpuApi& gpuApi, Timer timerChoice)
    : ComputeEngine(shaderSource, gpu::DeviceChoice{&gpuApi, nullptr}, nullptr, timerChoice) {}

ComputeEngine::ComputeEngine(const char* shaderSource, const gpu::DeviceChoice& devices, gpu::GpuApi* largeFrames,
                             Timer timerChoice)
    : api(devices.primary), source(shaderSource ? shaderSource : "") {
    // The CPU device runs only the kernels handed to it, and this engine's are Scribble's.
    registerCpuKernels();
    // Bytecode compiled with the project, for the backends that take it.
    registerBuiltKernels();
    // A missing timer is no failure: the waits then yield instead of sleeping.
    if (timerChoice == Timer::platform) timer = gpu::WaitTimer::create();
    std::string fellBackBecause = devices.fellBackBecause ? devices.fellBackBecause : "";
    try {
        setUp(shaderSource);
    } catch (const std::exception& e) {
        if (!devices.fallback) throw;
        fellBackBecause = std::string("the ") + devices.primary->deviceStepName() + " could not be set up: " + e.what();
        // No usable device of the first kind (no GPU, or one that cannot run
        // the kernels): the fallback draws instead of the render failing.
        releaseGpuObjects();
        if (timerChoice == Timer::platform) timer = gpu::WaitTimer::create();
        api = devices.fallback;
        setUp(shaderSource);
        fallbackReason = std::string("Scribble draws on the ") + api->deviceStepName() + " instead of the " +
                         devices.primary->deviceStepName() + ": " + e.what();
    }
    if (largeFrames != api) largeFrameApi = largeFrames;
    const std::string described = device->description();
    report = "drawing on " + (described.empty() ? std::string(api->deviceStepName()) : described) +
             (fellBackBecause.empty() ? "" : ": " + fellBackBecause);
}

void ComputeEngine::setUp(const char* shaderSource) {
    checkResult(api->createDevice(device, context), api->deviceStepName());

    const std::string_view text = shaderSource ? std::string_view(shaderSource) : std::string_view();
    for (int k = 0; k < kKernelCount; ++k) kernels[k] = gpu::makeKernel(*api, *device, text, kEntryPoints[k]);

    settingsBuffer = createStructuredBuffer(1, sizeof(Settings), false);

    gpu::BufferDesc region;
    region.byteWidth = sizeof(DispatchRegion);
    region.bindFlags = gpu::kBindConstantBuffer;
    checkResult(device->createBuffer(region, regionBuffer), "Dispatch region");

    checkResult(device->createQuery(completionQuery), "Completion query");
}

// Members go in reverse order of declaration: repackBuffer first, the
// device and context after every object made from them, the timer last.
ComputeEngine::~ComputeEngine() = default;

void ComputeEngine::checkResult(gpu::GpuResult result, const char* context) const {
    if (gpu::gpuSucceeded(result)) return;
    throw std::runtime_error(std::string(context) + api->resultText(result));
}

gpu::GpuBuffer ComputeEngine::createStructuredBuffer(uint32_t elementCount, uint32_t stride, bool withUav) {
    gpu::GpuBuffer made;
    gpu::BufferDesc desc;
    desc.byteWidth = elementCount * stride;
    desc.bindFlags = gpu::kBindShaderResource | (withUav ? gpu::kBindUnorderedAccess : 0u);
    desc.miscFlags = gpu::kMiscBufferStructured;
    desc.structureByteStride = stride;
    checkResult(device->createBuffer(desc, made.buffer), "CreateBuffer");
    checkResult(device->createShaderResourceView(*made.buffer, elementCount, made.srv), "CreateSRV");
    if (withUav) checkResult(device->createUnorderedAccessView(*made.buffer, elementCount, made.uav), "CreateUAV");
    return made;
}

bool ComputeEngine::waitForGpuBatch(Abort abort) {
    context->end(*completionQuery);
    context->flush();
    bool aborted = false;
    gpu::GpuResult result = context->getData(*completionQuery);
    while (result == gpu::kGpuPending) {
        // An abort is remembered, never acted on early: the batch always completes.
        if (abort.requested()) aborted = true;
        if (timer && timer.arm(kPollSleep))
            timer.wait(kPollSleepLimit);
        else
            gpu::yieldThread();
        result = context->getData(*completionQuery);
    }
    checkResult(result, "Wait for GPU batch");
    if (abort.requested()) aborted = true;
    return !aborted;
}

void ComputeEngine::clearBindings() {
    context->csSetShaderResources({nullptr, nullptr, nullptr, nullptr});
    context->csSetUnorderedAccessViews({nullptr, nullptr});
}

gpu::GpuBuffer& ComputeEngine::frameBuffer(FrameBuffer which) {
    switch (which) {
        case FrameBuffer::input: return frameBuffers.input;
        case FrameBuffer::result: return frameBuffers.result;
        case FrameBuffer::flowField: return frameBuffers.flowField;
        case FrameBuffer::ink: break;
    }
    return frameBuffers.ink;
}

bool ComputeEngine::readBack(FrameBuffer which, std::vector<std::byte>& out) {
    std::lock_guard lock(frameLock);
    if (pixelCount == 0) return false;
    const uint32_t bytes = static_cast<uint32_t>(pixelCount) * (which == FrameBuffer::ink ? 4u : uint32_t{kPixelBytes});
    gpu::BufferDesc desc;
    desc.byteWidth = bytes;
    desc.usage = gpu::BufferUsage::staging;
    desc.cpuAccessFlags = gpu::kCpuAccessRead;
    gpu::GpuRef<gpu::DeviceBuffer> staging;
    checkResult(device->createBuffer(desc, staging), "Create readback");
    context->copyResource(*staging, *frameBuffer(which).buffer);
    waitForGpuBatch({});
    const void* mapped = nullptr;
    checkResult(context->map(*staging, &mapped), "GPU readback");
    out.resize(bytes);
    std::memcpy(out.data(), mapped, bytes);
    context->unmap(*staging);
    return true;
}

void ComputeEngine::releaseGpuObjects() {
    std::lock_guard hold(frameLock);
    if (largeFrameEngine) largeFrameEngine->releaseGpuObjects();
    largeFrameEngine.reset();
    repackBuffer = std::vector<float>();
    completionQuery.reset();
    regionBuffer.reset();
    readbackBuffer.reset();
    settingsBuffer = gpu::GpuBuffer();
    frameBuffers.ink = gpu::GpuBuffer();
    frameBuffers.flowField = gpu::GpuBuffer();
    frameBuffers.result = gpu::GpuBuffer();
    frameBuffers.input = gpu::GpuBuffer();
    for (int k = kKernelCount - 1; k >= 0; --k) kernels[k].reset();
    context.reset();
    device.reset();
    timer = gpu::WaitTimer();
    pixelCount = 0;
}

std::string ComputeEngine::takeFallbackReason() {
    if (fallbackReason.empty() || fallbackReasonTaken.exchange(true)) return {};
    return fallbackReason;
}

FrameTimings ComputeEngine::lastFrameTimings() {
    std::lock_guard lock(frameLock);
    return timings;
}

}  // namespace lumeq::scribble::engine
