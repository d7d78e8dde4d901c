// One Scribble frame: check the input, take the engine, upload, run the three
// kernels in bands with a full wait after each, read back, write the window.
#include "scribble/engine/compute_engine.hpp"

#include "frame/image_layout.hpp"
#include "scribble/kernels/scribble_settings.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace lumeq::gpu {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kInkBytes = 4;  // one uint32 a pixel

bool sideAcceptable(int32_t side) { return side >= 1 && side <= kMaxImageSide; }

// The shared layout rule, within the engine's own side limits.
bool imageAcceptable(const void* pixels, int32_t width, int32_t height, int32_t rowBytes) {
    return sideAcceptable(width) && sideAcceptable(height) &&
           imageLayoutAcceptable({width, height, rowBytes, pixels}, int32_t{kPixelBytes});
}

bool boundsMatch(const OfxRectI& bounds, int32_t width, int32_t height) {
    return int64_t{bounds.x2} - bounds.x1 == width && int64_t{bounds.y2} - bounds.y1 == height;
}

bool unitRange(float v) { return v >= 0.0f && v <= 1.0f; }

// The record the kernels read: the image size, the control values as given
// and the render scale.
scribble::Settings settingsRecord(const float* values, uint32_t width, uint32_t height,
                                  scribble::RenderScale renderScale) {
    scribble::Settings settings{};
    settings.w = width;
    settings.h = height;
    std::memcpy(&settings.density, values, sizeof(float) * scribble::kSettingsValueCount);
    scribble::setRenderScale(settings, renderScale);
    return settings;
}

// Also false for a scale that is not a number.
bool renderScaleAcceptable(float scale) { return scale >= kMinRenderScale && scale <= kMaxRenderScale; }

// The per-pixel buffers of a frame: input, result and flow field of four
// floats, the ink of one uint32.
uint64_t frameBytes(uint64_t count) { return count * (3 * kPixelBytes + kInkBytes); }

bool frameFits(uint64_t count, const DeviceLimits& limits) {
    return count * kPixelBytes <= limits.maxBufferBytes && frameBytes(count) <= limits.deviceMemoryBytes;
}

bool inputAcceptable(const void* sourcePixels, int32_t sourceWidth, int32_t sourceHeight, int32_t sourceRowBytes,
                     const void* outputPixels, int32_t outputWidth, int32_t outputHeight, int32_t outputRowBytes,
                     const OfxRectI* sourceBounds, const OfxRectI* outputBounds, const OfxRectI* renderWindow,
                     const float* values, scribble::RenderScale renderScale) {
    if (!sourcePixels || !outputPixels || !sourceBounds || !outputBounds || !renderWindow || !values) return false;
    if (!imageAcceptable(sourcePixels, sourceWidth, sourceHeight, sourceRowBytes) ||
        !imageAcceptable(outputPixels, outputWidth, outputHeight, outputRowBytes))
        return false;
    if (!boundsMatch(*sourceBounds, sourceWidth, sourceHeight) ||
        !boundsMatch(*outputBounds, outputWidth, outputHeight))
        return false;
    if (uint64_t(sourceWidth) * uint64_t(sourceHeight) > kMaxPixelCount) return false;
    for (int i = 0; i < scribble::kSettingsValueCount; ++i)
        if (!std::isfinite(values[i])) return false;
    // Density scales the stroke count and thickness every stamp's box: a host
    // that does not hold them to their range could make one band run for
    // minutes, so both are refused outside 0 to 1.
    if (!renderScaleAcceptable(renderScale.x) || !renderScaleAcceptable(renderScale.y)) return false;
    const scribble::Settings settings = settingsRecord(values, 0, 0, renderScale);
    return unitRange(settings.density) && unitRange(settings.thickness);
}

}  // namespace

void ComputeEngine::makeFrameBuffers(uint64_t count, int32_t width, int32_t height) {
    frameBuffers = FrameBuffers();
    readbackBuffer.reset();
    pixelCount = 0;

    // Refuse a frame the device cannot hold before asking it for anything.
    const DeviceLimits limits = device->limits();
    if (!frameFits(count, limits))
        throw std::runtime_error(
            "CreateBuffer: a frame of " + std::to_string(width) + "x" + std::to_string(height) + " pixels needs " +
            std::to_string(count * kPixelBytes) + " bytes per image buffer and " + std::to_string(frameBytes(count)) +
            " bytes in all; the " + api->deviceStepName() + " allows " + std::to_string(limits.maxBufferBytes) +
            " per buffer and " + std::to_string(limits.deviceMemoryBytes) + " in all");

    const uint32_t elements = static_cast<uint32_t>(count);
    frameBuffers.input = createStructuredBuffer(elements, kPixelBytes, true);
    frameBuffers.result = createStructuredBuffer(elements, kPixelBytes, true);
    frameBuffers.flowField = createStructuredBuffer(elements, kPixelBytes, true);
    frameBuffers.ink = createStructuredBuffer(elements, kInkBytes, true);

    BufferDesc readback;
    readback.byteWidth = elements * uint32_t{kPixelBytes};
    readback.usage = BufferUsage::staging;
    readback.cpuAccessFlags = kCpuAccessRead;
    checkResult(device->createBuffer(readback, readbackBuffer), "Create readback");
    pixelCount = count;
}

bool ComputeEngine::runKernel(Kernel kernel, const scribble::Settings& settings, int32_t qualityDivisor,
                              AbortCallback abort, void* abortContext) {
    const GpuBuffer& input = frameBuffers.input;
    const GpuBuffer& result = frameBuffers.result;
    const GpuBuffer& field = frameBuffers.flowField;
    const GpuBuffer& ink = frameBuffers.ink;

    clearBindings();
    context->csSetShader(kernels[static_cast<int>(kernel)].get());
    switch (kernel) {
        case Kernel::flow:
            context->csSetShaderResources({input.srv.get(), settingsBuffer.srv.get(), nullptr, nullptr});
            context->csSetUnorderedAccessViews({field.uav.get(), ink.uav.get()});
            break;
        case Kernel::trace:
            context->csSetShaderResources({field.srv.get(), settingsBuffer.srv.get(), nullptr, nullptr});
            context->csSetUnorderedAccessViews({nullptr, ink.uav.get()});
            break;
        case Kernel::finish:
            context->csSetShaderResources({input.srv.get(), settingsBuffer.srv.get(), nullptr, nullptr});
            context->csSetUnorderedAccessViews({result.uav.get(), ink.uav.get()});
            break;
    }

    const KernelBands bands = planKernelBands(kernel, settings);
    for (uint64_t base = 0; base < bands.workCount; base += bands.bandSize) {
        if (abort && abort(abortContext)) {
            clearBindings();
            return false;
        }
        const scribble::DispatchRegion region{static_cast<uint32_t>(base), static_cast<uint32_t>(qualityDivisor), 0, 0};
        context->updateSubresource(*regionBuffer, &region);
        const DispatchGroups groups = bands.groupsAt(static_cast<uint32_t>(base));
        context->dispatch(groups.x, groups.y, groups.z);
        if (!waitForGpuBatch(abort, abortContext)) {
            clearBindings();
            return false;
        }
    }
    return true;
}

void ComputeEngine::writeOutput(const std::byte* result, void* outputPixels, int32_t outputRowBytes,
                                const OfxRectI& sourceBounds, int32_t sourceWidth, const OfxRectI& outputBounds,
                                const OfxRectI& window) const {
    const ImageView output{static_cast<std::byte*>(outputPixels), outputBounds, outputRowBytes};
    clearOutsideSource(sourceBounds, output, window);
    // The drawn picture is the source's size, its rows packed.
    const ConstImageView drawn{result, sourceBounds, static_cast<int32_t>(int64_t{sourceWidth} * kPixelBytes)};
    const OfxRectI covered = sourceCoveredWindow(sourceBounds, outputBounds, window);
    if (covered.x1 >= covered.x2 || covered.y1 >= covered.y2) return;
    const size_t rowBytes = size_t(int64_t{covered.x2} - covered.x1) * kPixelBytes;
    for (int32_t y = covered.y1; y < covered.y2; ++y)
        std::memcpy(output.pixel(covered.x1, y), drawn.pixel(covered.x1, y), rowBytes);
}

bool ComputeEngine::executeFrame(const void* sourcePixels, int32_t sourceWidth, int32_t sourceHeight,
                                 int32_t sourceRowBytes, void* outputPixels, int32_t outputWidth, int32_t outputHeight,
                                 int32_t outputRowBytes, const OfxRectI* sourceBounds, const OfxRectI* outputBounds,
                                 const OfxRectI* renderWindow, const float* values, AbortCallback abort,
                                 void* abortContext, int32_t qualityDivisor, scribble::RenderScale renderScale) {
    if (!inputAcceptable(sourcePixels, sourceWidth, sourceHeight, sourceRowBytes, outputPixels, outputWidth,
                         outputHeight, outputRowBytes, sourceBounds, outputBounds, renderWindow, values, renderScale))
        return false;

    // Take the engine without blocking, so a waiting render can still be cancelled.
    while (!frameLock.try_lock()) {
        if (abort && abort(abortContext)) return false;
        sleepMilliseconds(1);
    }
    // Held until return, by any path, an exception included.
    std::unique_lock<std::mutex> hold(frameLock, std::adopt_lock);
    if (abort && abort(abortContext)) return false;
    // A frame that waited while the engine's library was being unloaded.
    if (!device) return false;

    FrameTimings t;
    auto stamp = Clock::now();
    auto lap = [&stamp](FrameTimings::Duration& into) {
        const auto now = Clock::now();
        into = now - stamp;
        stamp = now;
    };

    const uint32_t width = static_cast<uint32_t>(sourceWidth);
    const uint32_t height = static_cast<uint32_t>(sourceHeight);
    const uint64_t count = uint64_t{width} * height;
    if (largeFrameApi && !frameFits(count, device->limits())) {
        // Too big for this device: the CPU device draws it, with what this
        // device holds left as it is for the frames after.
        if (!largeFrameEngine) largeFrameEngine = std::make_unique<ComputeEngine>(source.c_str(), *largeFrameApi);
        const bool written =
            largeFrameEngine->executeFrame(sourcePixels, sourceWidth, sourceHeight, sourceRowBytes, outputPixels,
                                           outputWidth, outputHeight, outputRowBytes, sourceBounds, outputBounds,
                                           renderWindow, values, abort, abortContext, qualityDivisor, renderScale);
        if (written) timings = largeFrameEngine->lastFrameTimings();
        return written;
    }
    if (count != pixelCount) makeFrameBuffers(count, sourceWidth, sourceHeight);
    lap(t.buffers);

    const int64_t rowBytes = int64_t{sourceWidth} * kPixelBytes;
    if (sourceRowBytes == rowBytes) {
        context->updateSubresource(*frameBuffers.input.buffer, sourcePixels);
    } else {
        repackBuffer.resize(count * 4);
        auto* packed = reinterpret_cast<std::byte*>(repackBuffer.data());
        const auto* source = static_cast<const std::byte*>(sourcePixels);
        for (int64_t r = 0; r < sourceHeight; ++r)
            std::memcpy(packed + r * rowBytes, source + r * sourceRowBytes, size_t(rowBytes));
        context->updateSubresource(*frameBuffers.input.buffer, repackBuffer.data());
    }

    const scribble::Settings settings = settingsRecord(values, width, height, renderScale);
    context->updateSubresource(*settingsBuffer.buffer, &settings);
    context->clearUnorderedAccessViewUint(*frameBuffers.ink.uav, {0, 0, 0, 0});
    context->csSetConstantBuffer(regionBuffer.get());
    lap(t.upload);

    for (int k = 0; k < kKernelCount; ++k) {
        if (!runKernel(static_cast<Kernel>(k), settings, qualityDivisor, abort, abortContext)) return false;
        lap(t.kernels[k]);
    }

    clearBindings();
    context->copyResource(*readbackBuffer, *frameBuffers.result.buffer);
    if (!waitForGpuBatch(abort, abortContext)) return false;
    const void* mapped = nullptr;
    checkResult(context->map(*readbackBuffer, &mapped), "GPU readback");
    lap(t.readback);

    writeOutput(static_cast<const std::byte*>(mapped), outputPixels, outputRowBytes, *sourceBounds, sourceWidth,
                *outputBounds, *renderWindow);
    context->unmap(*readbackBuffer);
    lap(t.write);
    timings = t;
    return true;
}

}  // namespace lumeq::gpu
