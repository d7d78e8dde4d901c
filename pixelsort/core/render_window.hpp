// A Pixel Sort render's pixel work on two host images: the output over the
// render window becomes the source sorted line by line, transparent black
// where the source has no pixels. Nothing outside the window is written.
#pragma once

#include "frame/ofx_rect.hpp"
#include "pixelsort/core/sort_image.hpp"
#include "pixelsort/core/line_scheduler.hpp"
#include "pixelsort/core/sort_settings.hpp"

namespace lumeq::pixelsort {

// Settings as read from the controls (normalised here, in place). True when
// every line was sorted; false, with nothing written, for views that
// viewsAreUsable refuses; false when abortQuery asked to stop, and then every
// line no worker finished holds the source, as if it had been copied first.
// Failures (no memory, no thread) are thrown on, as by sortImageLines.
bool sortRenderWindow(const SortImage& source, const SortImage& output, SortSettings& settings,
                      const OfxRectI& renderWindow, AbortQuery abortQuery, void* abortContext);

}  // namespace lumeq::pixelsort
