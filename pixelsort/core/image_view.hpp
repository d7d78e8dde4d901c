// A non-owning view of one 32-bit float RGBA image as the host lays it out.
#pragma once

#include <cstdint>

#include "frame/ofx_rect.hpp"

namespace lumeq::pixelsort {

struct ImageView {
    float* data = nullptr;  // the pixel at (x1, y1): four floats R, G, B, A
    int32_t x1 = 0;  // absolute x of the pixel at data
    int32_t y1 = 0;  // absolute y of the pixel at data
    int32_t width = 0;  // pixels per row
    int32_t height = 0;  // rows
    int32_t rowBytes = 0;  // signed distance in bytes from one row to the next one up
    bool premultiplied = false;  // colour is stored multiplied by alpha
};

// The absolute rectangle a view covers; its far edges fit 32 bits, as they do in any OfxRectI.
inline OfxRectI boundsOf(const ImageView& view) {
    return {view.x1, view.y1, static_cast<int32_t>(int64_t{view.x1} + view.width),
            static_cast<int32_t>(int64_t{view.y1} + view.height)};
}

}  // namespace lumeq::pixelsort
