// The parallel line scheduler: sorts every line of an image on up to eight
// workers (the calling thread among them), asking the host before every line
// whether to stop.
#pragma once

#include "frame/abort_query.hpp"
#include "frame/ofx_rect.hpp"
#include "pixelsort/core/sort_image.hpp"
#include "pixelsort/core/sort_settings.hpp"

namespace lumeq::pixelsort {

// Normalises settings in place (amount and progress clamped to [0, 1], NaN to 0;
// minimum and maximum swapped when out of order), then sorts every line of
// source into output inside renderWindow. Returns true when every line was
// processed; false when abortQuery asked to stop or the views are unusable (see
// viewsAreUsable). A failure inside any worker (no memory, no thread) is thrown
// on from here, on the calling thread, after every started thread has been joined.
// A null abortQuery never asks to stop.
bool sortImageLines(const SortImage& source, const SortImage& output, SortSettings& settings,
                    const OfxRectI& renderWindow, AbortQuery abortQuery, void* abortContext);

// The normalisation step of sortImageLines on its own.
void normaliseSettings(SortSettings& settings);

}  // namespace lumeq::pixelsort
