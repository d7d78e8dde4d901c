// One Scribble frame: check the input, take the engine, upload, run the three
// kernels in bands with a full wait after each, read back, write the window.
// On a device whose buffers are host memory there is no staging: the source
// is read where it lies (or packed straight into the input) and the window
// written from the result.
#include "scribble/engine/compute_engine.hpp"

#include "frame/image_layout.hpp"
#include "scribble/engine/frame_transfer.hpp"
#include "scribble/kernels/scribble_settings.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

namespace lumeq::scribble::engine {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kInkBytes = 4;  // one uint32 a pixel

bool sideAcceptable(int64_t side) { return side >= 1 && side <= kMaxImageSide; }

// The shared layout rule, within the engine's own side limits; the sizes are
// taken in 64 bits, as a host's extreme edges need.
template <typename Byte>
bool imageAcceptable(const BasicImageView<Byte>& image) {
    const ImageLayout layout = layoutOf(image);
    return sideAcceptable(layout.width) && sideAcceptable(layout.height) &&
           imageLayoutAcceptable(layout, int32_t{kPixelBytes});
}

bool unitRange(float v) { return v >= 0.0f && v <= 1.0f; }

// The record the kernels read: the image size, the control values as given
// and the render scale.
Settings settingsRecord(const Settings& controls, uint32_t width, uint32_t height) {
    Settings settings = controls;
    settings.w = width;
    settings.h = height;
    setRenderScale(settings, {controls.scaleX, controls.scaleY});
    return settings;
}

// Also false for a scale that is not a number.
bool renderScaleAcceptable(float scale) { return scale >= kMinRenderScale && scale <= kMaxRenderScale; }

// The per-pixel buffers of a frame: input, result and flow field of four
// floats, the ink of one uint32.
uint64_t frameBytes(uint64_t count) { return count * (3 * kPixelBytes + kInkBytes); }

bool frameFits(uint64_t count, const gpu::DeviceLimits& limits) {
    return count * kPixelBytes <= limits.maxBufferBytes && frameBytes(count) <= limits.deviceMemoryBytes;
}

bool inputAcceptable(const FrameImages& images, const Settings& controls) {
    if (!imageAcceptable(images.source) || !imageAcceptable(images.output)) return false;
    if (uint64_t(images.source.width()) * uint64_t(images.source.height()) > kMaxPixelCount) return false;
    for (float Settings::*field : kControlFields)
        if (!std::isfinite(controls.*field)) return false;
    // Density scales the stroke count and thickness every stamp's box: a host
    // that does not hold them to their range could make one band run for
    // minutes, so both are refused outside 0 to 1.
    if (!renderScaleAcceptable(controls.scaleX) || !renderScaleAcceptable(controls.scaleY)) return false;
    return unitRange(controls.density) && unitRange(controls.thickness);
}

}  // namespace

void ComputeEngine::makeFrameBuffers(uint64_t count, int32_t width, int32_t height) {
    frameBuffers_ = FrameBuffers();
    readbackBuffer_.reset();
    pixelCount_ = 0;

    // Refuse a frame the device cannot hold before asking it for anything.
    const gpu::DeviceLimits limits = device_->limits();
    if (!frameFits(count, limits))
        throw std::runtime_error(
            "CreateBuffer: a frame of " + std::to_string(width) + "x" + std::to_string(height) + " pixels needs " +
            std::to_string(count * kPixelBytes) + " bytes per image buffer and " + std::to_string(frameBytes(count)) +
            " bytes in all; the " + api_->deviceStepName() + " allows " + std::to_string(limits.maxBufferBytes) +
            " per buffer and " + std::to_string(limits.deviceMemoryBytes) + " in all");

    const uint32_t elements = static_cast<uint32_t>(count);
    frameBuffers_.input = createStructuredBuffer(elements, kPixelBytes, true);
    frameBuffers_.result = createStructuredBuffer(elements, kPixelBytes, true);
    frameBuffers_.flowField = createStructuredBuffer(elements, kPixelBytes, true);
    frameBuffers_.ink = createStructuredBuffer(elements, kInkBytes, true);

    // A device whose buffers are host memory is read in place.
    if (!context_->hostMemoryAccess()) {
        gpu::BufferDesc readback;
        readback.byteWidth = elements * uint32_t{kPixelBytes};
        readback.usage = gpu::BufferUsage::staging;
        readback.cpuAccessFlags = gpu::kCpuAccessRead;
        checkResult(device_->createBuffer(readback, readbackBuffer_), "Create readback");
    }
    pixelCount_ = count;
}

bool ComputeEngine::runKernel(Kernel kernel, const Settings& settings, int32_t qualityDivisor, Abort abort) {
    const gpu::GpuBuffer& input = frameBuffers_.input;
    const gpu::GpuBuffer& result = frameBuffers_.result;
    const gpu::GpuBuffer& field = frameBuffers_.flowField;
    const gpu::GpuBuffer& ink = frameBuffers_.ink;

    clearBindings();
    context_->csSetShader(kernels_[static_cast<int>(kernel)].get());
    switch (kernel) {
        case Kernel::flow:
            context_->csSetShaderResources({input.srv.get(), settingsBuffer_.srv.get(), nullptr, nullptr});
            context_->csSetUnorderedAccessViews({field.uav.get(), ink.uav.get()});
            break;
        case Kernel::trace:
            context_->csSetShaderResources({field.srv.get(), settingsBuffer_.srv.get(), nullptr, nullptr});
            context_->csSetUnorderedAccessViews({nullptr, ink.uav.get()});
            break;
        case Kernel::finish:
            context_->csSetShaderResources({input.srv.get(), settingsBuffer_.srv.get(), nullptr, nullptr});
            context_->csSetUnorderedAccessViews({result.uav.get(), ink.uav.get()});
            break;
    }

    const KernelBands bands = planKernelBands(kernel, settings, device_->limits().watchdog);
    for (uint64_t base = 0; base < bands.workCount; base += bands.bandSize) {
        if (abort.requested()) {
            clearBindings();
            return false;
        }
        const DispatchRegion region{static_cast<uint32_t>(base), static_cast<uint32_t>(qualityDivisor), 0, 0};
        context_->updateSubresource(*regionBuffer_, &region);
        const DispatchGroups groups = bands.groupsAt(static_cast<uint32_t>(base));
        context_->dispatch(groups.x, groups.y, groups.z);
        if (!waitForGpuBatch(abort)) {
            clearBindings();
            return false;
        }
    }
    return true;
}

void ComputeEngine::writeOutput(const std::byte* result, const FrameImages& images) const {
    writeRenderWindow({result, images.source.bounds, images.output, images.renderWindow}, context_->hostMemoryAccess());
}

bool ComputeEngine::executeFrame(const FrameImages& images, const Settings& controls, Abort abort,
                                 int32_t qualityDivisor) {
    if (!inputAcceptable(images, controls)) return false;

    // Take the engine without blocking, so a waiting render can still be cancelled.
    while (!frameLock_.try_lock()) {
        if (abort.requested()) return false;
        gpu::sleepMilliseconds(1);
    }
    // Held until return, by any path, an exception included.
    std::unique_lock<std::mutex> hold(frameLock_, std::adopt_lock);
    if (abort.requested()) return false;
    // A frame that waited while the engine's library was being unloaded.
    if (!device_) return false;

    FrameTimings t;
    auto stamp = Clock::now();
    auto lap = [&stamp](FrameTimings::Duration& into) {
        const auto now = Clock::now();
        into = now - stamp;
        stamp = now;
    };

    const int32_t sourceWidth = images.source.width();
    const int32_t sourceHeight = images.source.height();
    const uint32_t width = static_cast<uint32_t>(sourceWidth);
    const uint32_t height = static_cast<uint32_t>(sourceHeight);
    const uint64_t count = uint64_t{width} * height;
    if (largeFrameApi_ && !frameFits(count, device_->limits())) {
        // Too big for this device: the CPU device draws it, with what this
        // device holds left as it is for the frames after.
        if (!largeFrameEngine_) largeFrameEngine_ = std::make_unique<ComputeEngine>(source_.c_str(), *largeFrameApi_);
        const bool written = largeFrameEngine_->executeFrame(images, controls, abort, qualityDivisor);
        if (written) timings_ = largeFrameEngine_->lastFrameTimings();
        return written;
    }
    if (count != pixelCount_) makeFrameBuffers(count, sourceWidth, sourceHeight);
    lap(t.buffers);

    gpu::HostMemoryAccess* const hostMemory = context_->hostMemoryAccess();
    const int64_t rowBytes = int64_t{sourceWidth} * kPixelBytes;
    const HostRows sourceRows{images.source.data, images.source.rowBytes, rowBytes, sourceHeight};
    std::optional<SourceInput> sourceInput;
    if (hostMemory) {
        sourceInput.emplace(*hostMemory, *frameBuffers_.input.buffer, sourceRows);
    } else if (images.source.rowBytes == rowBytes) {
        context_->updateSubresource(*frameBuffers_.input.buffer, images.source.data);
    } else {
        repackBuffer_.resize(count * 4);
        packRows(sourceRows, reinterpret_cast<std::byte*>(repackBuffer_.data()), nullptr);
        context_->updateSubresource(*frameBuffers_.input.buffer, repackBuffer_.data());
    }

    const Settings settings = settingsRecord(controls, width, height);
    context_->updateSubresource(*settingsBuffer_.buffer, &settings);
    context_->clearUnorderedAccessViewUint(*frameBuffers_.ink.uav, {0, 0, 0, 0});
    context_->csSetConstantBuffer(regionBuffer_.get());
    lap(t.upload);

    for (int k = 0; k < kKernelCount; ++k) {
        if (!runKernel(static_cast<Kernel>(k), settings, qualityDivisor, abort)) return false;
        lap(t.kernels[k]);
    }

    clearBindings();
    if (!hostMemory) context_->copyResource(*readbackBuffer_, *frameBuffers_.result.buffer);
    if (!waitForGpuBatch(abort)) return false;
    const void* mapped = nullptr;
    if (hostMemory) {
        mapped = hostMemory->bytes(*frameBuffers_.result.buffer);
        if (!mapped) throw std::runtime_error("Readback: the result's memory is gone");
    } else
        checkResult(context_->map(*readbackBuffer_, &mapped), "GPU readback");
    lap(t.readback);

    writeOutput(static_cast<const std::byte*>(mapped), images);
    if (!hostMemory) context_->unmap(*readbackBuffer_);
    lap(t.write);
    timings_ = t;
    return true;
}

}  // namespace lumeq::scribble::engine
