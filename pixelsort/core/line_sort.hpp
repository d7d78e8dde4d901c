// Line sorting: one line of the source (a row or a column) becomes the same
// line of the output. Along the line every pixel gets a key, the positions that
// may move are marked, each maximal run of them is sorted by key (stable), and
// every position inside the render window is written, blending the colour the
// sort brought there with the colour that stood there.
#pragma once

#include <cstdint>

#include "frame/ofx_rect.hpp"
#include "pixelsort/core/sort_image.hpp"
#include "pixelsort/core/line_geometry.hpp"
#include "pixelsort/core/line_scratch.hpp"
#include "pixelsort/core/sort_settings.hpp"

namespace lumeq::pixelsort {

// Sorts line `line` in [0, lineCount) of source into output, writing only
// inside the render window and the output. Expects normalised settings
// (amount and progress in [0, 1], minimum <= maximum) and a scratch of at
// least lineLength elements. Throws std::invalid_argument for views that
// viewsAreUsable refuses, a line out of range or a scratch too small.
void sortLine(const SortImage& source, const SortImage& output, const SortSettings& settings,
              const OfxRectI& renderWindow, int32_t line, LineScratch& scratch);

// With amount or progress at 0 a line is copied unchanged, bit for bit.
bool isPassThrough(const SortSettings& settings);

// The writable positions of a placed line get the source pixels' 16 bytes.
void copyPlacedLine(const LinePlacement& place);

// The work of sortLine on a line already placed in memory (the scheduler also
// feeds it columns it has gathered into contiguous blocks). Writes nothing when
// the placement's write range is empty.
void sortPlacedLine(const LinePlacement& place, int32_t length, const SortSettings& settings, bool sourcePremultiplied,
                    bool outputPremultiplied, LineScratch& scratch);

}  // namespace lumeq::pixelsort
