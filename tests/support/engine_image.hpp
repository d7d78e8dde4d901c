// A host-like RGBA float image for the GPU engine's tests: the host library's
// guarded ImageBuffer with its bounds, signed row stride and pixel (x1, y1)
// as the engine's frame entry takes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "frame/image_layout.hpp"
#include "frame/ofx_rect.hpp"
#include "host/image_buffer.hpp"

namespace lumeq::gpu::test {

struct TestImage {
    OfxRectI bounds{};
    int32_t width = 0, height = 0;
    int32_t rowBytes = 0;
    host::ImageBuffer buffer{OfxRectI{}};

    // Pixel (x1, y1).
    std::byte* origin() { return buffer.data(); }
    const std::byte* origin() const { return buffer.data(); }
    ImageView view() { return {origin(), bounds, rowBytes}; }
    ConstImageView view() const { return {origin(), bounds, rowBytes}; }

    // padBytes extra bytes per row; reversed puts row y1 last in memory
    // (negative stride). Every pixel byte starts as 0xAB.
    static TestImage make(OfxRectI b, int32_t padBytes = 0, bool reversed = false);

    float* pixel(int32_t x, int32_t y) { return reinterpret_cast<float*>(buffer.pixelAddress(x, y)); }
    const float* pixel(int32_t x, int32_t y) const { return reinterpret_cast<const float*>(buffer.pixelAddress(x, y)); }

    // Distinct values for every pixel and channel.
    void fillPattern(float salt = 0.0f);

    // The pixels in bounds row by row, without padding.
    std::vector<float> packed() const;
    // Every pixel byte, rows from y1 up: with guardsIntact, "nothing written".
    std::vector<std::byte> pixelBytes() const { return buffer.pixelBytes(); }
    // Nothing written outside the pixels (row padding, before and after the rows).
    bool guardsIntact() const { return buffer.guardsIntact(); }
};

}  // namespace lumeq::gpu::test
