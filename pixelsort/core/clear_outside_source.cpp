#include "pixelsort/core/clear_outside_source.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pixelsort/core/pixel_address.hpp"

namespace lumeq::pixelsort {

namespace {

// A half-open range of absolute coordinates, in 64 bits: edges near INT32_MAX
// plus a size, or INT32_MIN minus one, must not wrap.
struct Range {
    int64_t begin, end;
};

Range intersect(Range a, Range b) { return {std::max(a.begin, b.begin), std::min(a.end, b.end)}; }

int64_t clampTo(int64_t v, Range r) { return std::clamp(v, r.begin, std::max(r.begin, r.end)); }

std::byte* rowStart(const ImageView& view, int64_t y) {
    return reinterpret_cast<std::byte*>(view.data) + (y - view.y1) * int64_t{view.rowBytes};
}

}  // namespace

void clearOutsideSource(const ImageView& source, const ImageView& output, const OfxRectI& window) {
    const Range outX{output.x1, int64_t{output.x1} + output.width};
    const Range outY{output.y1, int64_t{output.y1} + output.height};
    const Range xs = intersect({window.x1, window.x2}, outX);
    const Range ys = intersect({window.y1, window.y2}, outY);
    if (xs.begin >= xs.end || ys.begin >= ys.end) return;

    const Range srcX{source.x1, int64_t{source.x1} + source.width};
    const Range srcY{source.y1, int64_t{source.y1} + source.height};
    // Columns [keepBegin, keepEnd) of a source row are the lines' own; the rest of xs is zero.
    const int64_t keepBegin = clampTo(srcX.begin, xs);
    const int64_t keepEnd = std::max(keepBegin, clampTo(srcX.end, xs));
    const bool sourceCoversRows = keepBegin == xs.begin && keepEnd == xs.end;

    for (int64_t y = ys.begin; y < ys.end; ++y) {
        const bool sourceRow = y >= srcY.begin && y < srcY.end && keepBegin < keepEnd;
        if (sourceRow && sourceCoversRows) continue;
        std::byte* out = rowStart(output, y) + (xs.begin - output.x1) * kPixelBytes;
        const int64_t begin = sourceRow ? keepBegin : xs.end;
        const int64_t end = sourceRow ? keepEnd : xs.end;
        // Rows need not be float-aligned (any row stride is allowed), so bytes are set as bytes.
        std::memset(out, 0, static_cast<size_t>((begin - xs.begin) * kPixelBytes));
        std::memset(out + (end - xs.begin) * kPixelBytes, 0, static_cast<size_t>((xs.end - end) * kPixelBytes));
    }
}

}  // namespace lumeq::pixelsort
