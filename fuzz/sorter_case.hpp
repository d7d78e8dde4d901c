// One sorter case read from fuzzer bytes: settings of any value, a source and
// an output view with their own bounds and strides over guarded memory, a
// render window of any shape, and pixels of every kind of float.
#pragma once

#include <cstdint>
#include <vector>

#include "frame/ofx_rect.hpp"
#include "fuzz/fuzz_input.hpp"
#include "host/image_buffer.hpp"
#include "pixelsort/core/sort_image.hpp"
#include "pixelsort/core/sort_settings.hpp"

namespace lumeq::fuzz {

struct ViewShape {
    int32_t x1 = 0, y1 = 0, width = 0, height = 0, rowBytes = 0;
    int misalign = 0;
};

struct SorterCase {
    pixelsort::SortSettings settings;  // as the host gave them, not normalised
    ViewShape sourceShape, outputShape;
    OfxRectI window{0, 0, 0, 0};
    bool sourcePremultiplied = false, outputPremultiplied = false;
    std::vector<float> pixels;  // source pixel values, row by row, four a pixel
};

SorterCase readSorterCase(FuzzInput& in);

// Guarded memory for a shape, with bounds of its own from (0, 0), and a view
// over it with the shape's geometry.
host::ImageBuffer memoryFor(const ViewShape& shape);
pixelsort::SortImage viewOver(host::ImageBuffer& memory, const ViewShape& shape, bool premultiplied);

// The normalisation the scheduler promises: amount and progress clamped to
// [0, 1] with NaN taken as 0, minimum and maximum put in order.
pixelsort::SortSettings normalised(pixelsort::SortSettings s);

// Whether the sorter can work on these views without touching memory they do
// not describe: no negative size, pixels behind a non-empty view, output rows
// at least a row apart so that two lines never share a byte.
bool viewsSound(const ViewShape& source, const ViewShape& output);

}  // namespace lumeq::fuzz
