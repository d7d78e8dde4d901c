// The arguments of executeFrame as one record with sound defaults, so a test
// states only what it changes.
#pragma once

#include "scribble/engine/compute_engine.hpp"
#include "tests/support/engine_image.hpp"

#include <array>
#include <cstdint>

namespace lumeq::gpu::test {

inline constexpr std::array<float, scribble::kSettingsValueCount> kFrameCallValues{
    0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1};

struct FrameCall {
    ConstImageView source;
    ImageView output;
    OfxRectI window{};
    scribble::Settings controls = scribble::settingsWithControls(kFrameCallValues);
    Abort abort;
    int32_t qualityDivisor = 4;

    // Source and output images as given, the window over the whole output.
    static FrameCall between(const TestImage& sourceImage, TestImage& outputImage) {
        FrameCall c;
        c.source = sourceImage.view();
        c.output = outputImage.view();
        c.window = outputImage.bounds;
        return c;
    }

    // Images of the given sizes at fake addresses, tight strides and an empty
    // window: for checks that must decide before any pixel is touched.
    static FrameCall untouchable(int32_t sw, int32_t sh, int32_t ow, int32_t oh) {
        FrameCall c;
        c.source = {reinterpret_cast<const std::byte*>(uintptr_t{0x1000}), {0, 0, sw, sh}, sw * 16};
        c.output = {reinterpret_cast<std::byte*>(uintptr_t{0x2000}), {0, 0, ow, oh}, ow * 16};
        c.window = {0, 0, 0, 0};
        return c;
    }

    bool run(scribble::engine::ComputeEngine& engine) const {
        return engine.executeFrame({source, output, window}, controls, abort, qualityDivisor);
    }
};

}  // namespace lumeq::gpu::test
