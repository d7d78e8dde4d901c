// Where each line of the source lies in memory and which of its positions
// may be written into the output.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/ofx_rect.hpp"
#include "pixelsort/core/sort_image.hpp"
#include "pixelsort/core/sort_settings.hpp"

namespace lumeq::pixelsort {

// Positions per line: the width for rows, the height for columns.
int32_t lineLength(const SortSettings& settings, const SortImage& source);
// Number of lines: the height for rows, the width for columns.
int32_t lineCount(const SortSettings& settings, const SortImage& source);

// One line laid out: position p of the source is at sourceFirst + p * sourceStep;
// positions [writeBegin, writeEnd) lie inside both the render window and the
// output, and position p of them goes to outputFirst + (p - writeBegin) * outputStep.
// Both ranges are empty (writeBegin == writeEnd) when nothing may be written.
struct LinePlacement {
    const std::byte* sourceFirst = nullptr;
    int64_t sourceStep = 0;
    int32_t writeBegin = 0;
    int32_t writeEnd = 0;
    std::byte* outputFirst = nullptr;
    int64_t outputStep = 0;
};

bool isColumns(const SortSettings& settings);

LinePlacement placeLine(const SortImage& source, const SortImage& output, const SortSettings& settings,
                        const OfxRectI& renderWindow, int32_t line);

}  // namespace lumeq::pixelsort
