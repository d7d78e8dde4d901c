// The sixteen arguments of executeFrame as one record with sound defaults, so
// a test states only what it changes.
#pragma once

#include "scribble/engine/compute_engine.hpp"
#include "tests/support/engine_image.hpp"

#include <array>

namespace lumeq::gpu::test {

struct FrameCall {
    const void* sourcePixels = nullptr;
    int32_t sourceWidth = 0, sourceHeight = 0, sourceRowBytes = 0;
    void* outputPixels = nullptr;
    int32_t outputWidth = 0, outputHeight = 0, outputRowBytes = 0;
    OfxRectI sourceBounds{}, outputBounds{}, window{};
    std::array<float, 15> values{0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1};
    AbortCallback abort = nullptr;
    void* abortContext = nullptr;
    int32_t qualityDivisor = 4;
    scribble::RenderScale renderScale{};
    // Hand null instead of the record.
    bool nullSourceBounds = false, nullOutputBounds = false, nullWindow = false, nullValues = false;

    // Source and output images as given, the window over the whole output.
    static FrameCall between(const TestImage& source, TestImage& output) {
        FrameCall c;
        c.sourcePixels = source.origin();
        c.sourceWidth = source.width;
        c.sourceHeight = source.height;
        c.sourceRowBytes = source.rowBytes;
        c.outputPixels = output.origin();
        c.outputWidth = output.width;
        c.outputHeight = output.height;
        c.outputRowBytes = output.rowBytes;
        c.sourceBounds = source.bounds;
        c.outputBounds = output.bounds;
        c.window = output.bounds;
        return c;
    }

    // Images of the given sizes at fake addresses, tight strides and an empty
    // window: for checks that must decide before any pixel is touched.
    static FrameCall untouchable(int32_t sw, int32_t sh, int32_t ow, int32_t oh) {
        FrameCall c;
        c.sourcePixels = reinterpret_cast<const void*>(uintptr_t{0x1000});
        c.outputPixels = reinterpret_cast<void*>(uintptr_t{0x2000});
        c.sourceWidth = sw;
        c.sourceHeight = sh;
        c.sourceRowBytes = sw * 16;
        c.outputWidth = ow;
        c.outputHeight = oh;
        c.outputRowBytes = ow * 16;
        c.sourceBounds = {0, 0, sw, sh};
        c.outputBounds = {0, 0, ow, oh};
        c.window = {0, 0, 0, 0};
        return c;
    }

    bool run(ComputeEngine& engine) const {
        return engine.executeFrame(sourcePixels, sourceWidth, sourceHeight, sourceRowBytes, outputPixels, outputWidth,
                                   outputHeight, outputRowBytes, nullSourceBounds ? nullptr : &sourceBounds,
                                   nullOutputBounds ? nullptr : &outputBounds, nullWindow ? nullptr : &window,
                                   nullValues ? nullptr : values.data(), abort, abortContext, qualityDivisor,
                                   renderScale);
    }
};

}  // namespace lumeq::gpu::test
