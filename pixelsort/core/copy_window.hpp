// The first step of a Pixel Sort render: the output over the render window
// becomes the source, transparent black where the source has no pixels.
#pragma once

#include "frame/ofx_rect.hpp"
#include "pixelsort/core/image_view.hpp"

namespace lumeq::pixelsort {

// Writes every output pixel inside both the render window and the output
// bounds, and no other: the source pixel's 16 bytes where the source has one,
// else four zero floats. The window is clipped to the output first, so even the
// infinite window (INT_MIN to INT_MAX) costs no more than the output itself.
// Expects views that viewsAreUsable accepts; reads only source pixels that
// lie inside the source bounds.
void copyWindow(const ImageView& source, const ImageView& output, const OfxRectI& window);

}  // namespace lumeq::pixelsort
