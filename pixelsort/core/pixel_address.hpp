// Pixel addressing and unaligned-safe pixel loads and stores.
//
// Offsets are computed in 64-bit signed arithmetic: row * rowBytes overflows
// 32 bits for large frames, and strides may be negative (rows stored top-down).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame/pixel_format.hpp"
#include "pixelsort/core/sort_image.hpp"

namespace lumeq::pixelsort {

struct Pixel {
    float r, g, b, a;
};

// Column and row from the view's (x1, y1).
inline int64_t pixelOffset(const SortImage& view, int64_t column, int64_t row) {
    return row * int64_t{view.rowBytes} + column * kPixelBytes;
}

inline const std::byte* pixelAddress(const SortImage& view, int64_t column, int64_t row) {
    return view.data + pixelOffset(view, column, row);
}

inline std::byte* pixelAddressForWriting(const SortImage& view, int64_t column, int64_t row) {
    return view.data + pixelOffset(view, column, row);
}

// Host rows need not be 16-byte (or even 4-byte) aligned, so pixels move by memcpy.
inline Pixel loadPixel(const std::byte* at) {
    Pixel p;
    std::memcpy(&p, at, sizeof p);
    return p;
}

inline void storePixel(std::byte* at, const Pixel& p) { std::memcpy(at, &p, sizeof p); }

static_assert(sizeof(Pixel) == kPixelBytes);

}  // namespace lumeq::pixelsort
