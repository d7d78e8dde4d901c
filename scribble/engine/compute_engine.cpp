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
    : api_(devices.primary), source_(shaderSource ? shaderSource : "") {
    // The CPU device runs only the kernels handed to it, and this engine's are Scribble's.
    registerCpuKernels();
    // Bytecode compiled with the project, for the backends that take it.
    registerBuiltKernels();
    // A missing timer is no failure: the waits then yield instead of sleeping.
    if (timerChoice == Timer::platform) timer_ = gpu::WaitTimer::create();
    std::string fellBackBecause = devices.fellBackBecause ? devices.fellBackBecause : "";
    try {
        setUp(shaderSource);
    } catch (const std::exception& e) {
        if (!devices.fallback) throw;
        fellBackBecause = std::string("the ") + devices.primary->deviceStepName() + " could not be set up: " + e.what();
        // No usable device of the first kind (no GPU, or one that cannot run
        // the kernels): the fallback draws instead of the render failing.
        releaseGpuObjects();
        if (timerChoice == Timer::platform) timer_ = gpu::WaitTimer::create();
        api_ = devices.fallback;
        setUp(shaderSource);
        fallbackReason_ = std::string("Scribble draws on the ") + api_->deviceStepName() + " instead of the " +
                          devices.primary->deviceStepName() + ": " + e.what();
    }
    if (largeFrames != api_) largeFrameApi_ = largeFrames;
    const std::string described = device_->description();
    report_ = "drawing on " + (described.empty() ? std::string(api_->deviceStepName()) : described) +
              (fellBackBecause.empty() ? "" : ": " + fellBackBecause);
}

void ComputeEngine::setUp(const char* shaderSource) {
    checkResult(api_->createDevice(device_, context_), api_->deviceStepName());

    const std::string_view text = shaderSource ? std::string_view(shaderSource) : std::string_view();
    for (int k = 0; k < kKernelCount; ++k) kernels_[k] = gpu::makeKernel(*api_, *device_, text, kEntryPoints[k]);

    settingsBuffer_ = createStructuredBuffer(1, sizeof(Settings), false);

    gpu::BufferDesc region;
    region.byteWidth = sizeof(DispatchRegion);
    region.bindFlags = gpu::kBindConstantBuffer;
    checkResult(device_->createBuffer(region, regionBuffer_), "Dispatch region");

    checkResult(device_->createQuery(completionQuery_), "Completion query");
}

// Members go in reverse order of declaration: repackBuffer first, the
// device and context after every object made from them, the timer last.
ComputeEngine::~ComputeEngine() = default;

void ComputeEngine::checkResult(gpu::GpuResult result, const char* context) const {
    if (gpu::gpuSucceeded(result)) return;
    throw std::runtime_error(std::string(context) + api_->resultText(result));
}

gpu::GpuBuffer ComputeEngine::createStructuredBuffer(uint32_t elementCount, uint32_t stride, bool withUav) {
    gpu::GpuBuffer made;
    gpu::BufferDesc desc;
    desc.byteWidth = elementCount * stride;
    desc.bindFlags = gpu::kBindShaderResource | (withUav ? gpu::kBindUnorderedAccess : 0u);
    desc.miscFlags = gpu::kMiscBufferStructured;
    desc.structureByteStride = stride;
    checkResult(device_->createBuffer(desc, made.buffer), "CreateBuffer");
    checkResult(device_->createShaderResourceView(*made.buffer, elementCount, made.srv), "CreateSRV");
    if (withUav) checkResult(device_->createUnorderedAccessView(*made.buffer, elementCount, made.uav), "CreateUAV");
    return made;
}

bool ComputeEngine::waitForGpuBatch(Abort abort) {
    context_->end(*completionQuery_);
    context_->flush();
    bool aborted = false;
    gpu::GpuResult result = context_->getData(*completionQuery_);
    while (result == gpu::kGpuPending) {
        // An abort is remembered, never acted on early: the batch always completes.
        if (abort.requested()) aborted = true;
        if (timer_ && timer_.arm(kPollSleep))
            timer_.wait(kPollSleepLimit);
        else
            gpu::yieldThread();
        result = context_->getData(*completionQuery_);
    }
    checkResult(result, "Wait for GPU batch");
    if (abort.requested()) aborted = true;
    return !aborted;
}

void ComputeEngine::clearBindings() {
    context_->csSetShaderResources({nullptr, nullptr, nullptr, nullptr});
    context_->csSetUnorderedAccessViews({nullptr, nullptr});
}

gpu::GpuBuffer& ComputeEngine::frameBuffer(FrameBuffer which) {
    switch (which) {
        case FrameBuffer::input: return frameBuffers_.input;
        case FrameBuffer::result: return frameBuffers_.result;
        case FrameBuffer::flowField: return frameBuffers_.flowField;
        case FrameBuffer::ink: break;
    }
    return frameBuffers_.ink;
}

bool ComputeEngine::readBack(FrameBuffer which, std::vector<std::byte>& out) {
    std::lock_guard lock(frameLock_);
    if (pixelCount_ == 0) return false;
    const uint32_t bytes =
        static_cast<uint32_t>(pixelCount_) * (which == FrameBuffer::ink ? 4u : uint32_t{kPixelBytes});
    gpu::BufferDesc desc;
    desc.byteWidth = bytes;
    desc.usage = gpu::BufferUsage::staging;
    desc.cpuAccessFlags = gpu::kCpuAccessRead;
    gpu::GpuRef<gpu::DeviceBuffer> staging;
    checkResult(device_->createBuffer(desc, staging), "Create readback");
    context_->copyResource(*staging, *frameBuffer(which).buffer);
    waitForGpuBatch({});
    const void* mapped = nullptr;
    checkResult(context_->map(*staging, &mapped), "GPU readback");
    out.resize(bytes);
    std::memcpy(out.data(), mapped, bytes);
    context_->unmap(*staging);
    return true;
}

void ComputeEngine::releaseGpuObjects() {
    std::lock_guard hold(frameLock_);
    if (largeFrameEngine_) largeFrameEngine_->releaseGpuObjects();
    largeFrameEngine_.reset();
    repackBuffer_ = std::vector<float>();
    completionQuery_.reset();
    regionBuffer_.reset();
    readbackBuffer_.reset();
    settingsBuffer_ = gpu::GpuBuffer();
    frameBuffers_.ink = gpu::GpuBuffer();
    frameBuffers_.flowField = gpu::GpuBuffer();
    frameBuffers_.result = gpu::GpuBuffer();
    frameBuffers_.input = gpu::GpuBuffer();
    for (int k = kKernelCount - 1; k >= 0; --k) kernels_[k].reset();
    context_.reset();
    device_.reset();
    timer_ = gpu::WaitTimer();
    pixelCount_ = 0;
}

std::string ComputeEngine::takeFallbackReason() {
    if (fallbackReason_.empty() || fallbackReasonTaken_.exchange(true)) return {};
    return fallbackReason_;
}

FrameTimings ComputeEngine::lastFrameTimings() {
    std::lock_guard lock(frameLock_);
    return timings_;
}

}  // namespace lumeq::scribble::engine
