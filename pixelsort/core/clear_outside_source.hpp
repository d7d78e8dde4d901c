// The part of a render window that no line of the source reaches: output
// pixels inside the window but outside the source bounds, which a render
// leaves transparent black.
#pragma once

#include "frame/ofx_rect.hpp"
#include "pixelsort/core/image_view.hpp"

namespace lumeq::pixelsort {

// Writes four zero floats into every output pixel inside both the render
// window and the output bounds but outside the source bounds, and into no
// other. The window is clipped to the output first, so even the infinite
// window (INT_MIN to INT_MAX) costs no more than the output itself. Expects
// views that viewsAreUsable accepts; reads no pixel.
void clearOutsideSource(const ImageView& source, const ImageView& output, const OfxRectI& window);

}  // namespace lumeq::pixelsort
