// The image vocabulary below the OFX boundary, shared by the frame, the sorter
// and the Scribble engine: the pixel, a strided view of the pixels a host hands
// over, and the rule that an image's layout stays inside the memory it
// describes, each adding what is its own (formats, size limits, which rows it
// writes).
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/ofx_rect.hpp"
#include "frame/pixel_format.hpp"

namespace lumeq {

// Signed byte offset of pixel (x, y) from the pixel at (bounds.x1, bounds.y1),
// computed in 64 bits so that no product of coordinates and strides overflows.
constexpr std::int64_t pixelByteOffset(const OfxRectI& bounds, std::int32_t rowBytes, std::int64_t x, std::int64_t y) {
    return (y - bounds.y1) * rowBytes + (x - bounds.x1) * kPixelBytes;
}

// A non-owning view of one image of 32-bit float RGBA pixels as a host lays
// it out. Rows need not be float-aligned (any row stride is allowed), so the
// pixels are bytes: copy them with memcpy.
template <typename Byte>
struct BasicImageView {
    Byte* data = nullptr;  // the first byte of the pixel at (bounds.x1, bounds.y1)
    OfxRectI bounds{0, 0, 0, 0};  // absolute coordinates; x2, y2 exclusive
    std::int32_t rowBytes = 0;  // signed distance in bytes from one row to the next one up

    // Sizes of bounds whose edges are at most INT32_MAX apart.
    std::int32_t width() const { return static_cast<std::int32_t>(std::int64_t{bounds.x2} - bounds.x1); }
    std::int32_t height() const { return static_cast<std::int32_t>(std::int64_t{bounds.y2} - bounds.y1); }
    bool contains(std::int64_t x, std::int64_t y) const {
        return x >= bounds.x1 && x < bounds.x2 && y >= bounds.y1 && y < bounds.y2;
    }
    std::int64_t byteOffset(std::int64_t x, std::int64_t y) const { return pixelByteOffset(bounds, rowBytes, x, y); }
    // The first byte of pixel (x, y), which must lie inside the bounds.
    Byte* pixel(std::int64_t x, std::int64_t y) const { return data + byteOffset(x, y); }
    operator BasicImageView<const std::byte>() const { return {data, bounds, rowBytes}; }
};

using ImageView = BasicImageView<std::byte>;
using ConstImageView = BasicImageView<const std::byte>;

struct ImageLayout {
    std::int64_t width = 0;  // pixels per row, as the host's edges give it (64 bits: edges may be extreme)
    std::int64_t height = 0;  // rows
    std::int32_t rowBytes = 0;  // signed distance in bytes from one row to the next
    const void* data = nullptr;  // the first pixel
};

// A view's layout, its sizes taken in 64 bits.
template <typename Byte>
ImageLayout layoutOf(const BasicImageView<Byte>& view) {
    return {std::int64_t{view.bounds.x2} - view.bounds.x1, std::int64_t{view.bounds.y2} - view.bounds.y1, view.rowBytes,
            view.data};
}

// Sizes from 0 to INT32_MAX, and pixels behind any image that has some.
bool imageShapeAcceptable(const ImageLayout& image);

// Rows at least one row of pixels apart, either way up, so that no two rows
// share a byte. Taken in 64 bits: neither a row of pixels nor the magnitude of
// INT32_MIN fits in 32, while a width within INT32_MAX times any pixelBytes does
// fit in 64.
bool rowsApart(const ImageLayout& image, std::int32_t pixelBytes);

// Both: an image that may be read and written whole.
bool imageLayoutAcceptable(const ImageLayout& image, std::int32_t pixelBytes);

// Writes four zero floats into every output pixel inside both the render
// window and the output bounds but outside the source bounds, and into no
// other: what a render that draws only from the source leaves transparent
// black. The window is clipped to the output first, so even the infinite
// window (INT_MIN to INT_MAX) costs no more than the output itself. Expects an
// output that imageLayoutAcceptable accepts; reads no pixel.
void clearOutsideSource(const OfxRectI& sourceBounds, const ImageView& output, const OfxRectI& window);

// The part of the window that is both inside the output and inside the
// source, in absolute coordinates; empty (x1 >= x2 or y1 >= y2) where there
// is none.
OfxRectI sourceCoveredWindow(const OfxRectI& sourceBounds, const OfxRectI& outputBounds, const OfxRectI& window);

}  // namespace lumeq
