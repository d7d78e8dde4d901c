#include "frame/image_layout.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

namespace lumeq {

namespace {

constexpr std::int64_t kMaxSide = std::numeric_limits<std::int32_t>::max();

// A half-open range of absolute coordinates, in 64 bits: edges near INT32_MAX
// plus a size, or INT32_MIN minus one, must not wrap.
struct Range {
    std::int64_t begin, end;
};

Range intersect(Range a, Range b) { return {std::max(a.begin, b.begin), std::min(a.end, b.end)}; }

std::int64_t clampTo(std::int64_t v, Range r) { return std::clamp(v, r.begin, std::max(r.begin, r.end)); }

}  // namespace

bool imageShapeAcceptable(const ImageLayout& image) {
    if (image.width < 0 || image.width > kMaxSide || image.height < 0 || image.height > kMaxSide) return false;
    return image.data != nullptr || image.width == 0 || image.height == 0;
}

bool rowsApart(const ImageLayout& image, std::int32_t pixelBytes) {
    if (image.width < 0 || image.width > kMaxSide) return false;  // a row whose size means nothing
    const std::int64_t stride = image.rowBytes < 0 ? -std::int64_t{image.rowBytes} : std::int64_t{image.rowBytes};
    return stride >= image.width * pixelBytes;
}

bool imageLayoutAcceptable(const ImageLayout& image, std::int32_t pixelBytes) {
    return imageShapeAcceptable(image) && rowsApart(image, pixelBytes);
}

void clearOutsideSource(const OfxRectI& sourceBounds, const ImageView& output, const OfxRectI& window) {
    const Range xs = intersect({window.x1, window.x2}, {output.bounds.x1, output.bounds.x2});
    const Range ys = intersect({window.y1, window.y2}, {output.bounds.y1, output.bounds.y2});
    if (xs.begin >= xs.end || ys.begin >= ys.end) return;

    const Range srcX{sourceBounds.x1, sourceBounds.x2};
    const Range srcY{sourceBounds.y1, sourceBounds.y2};
    // Columns [keepBegin, keepEnd) of a source row are the source's; the rest of xs is zero.
    const std::int64_t keepBegin = clampTo(srcX.begin, xs);
    const std::int64_t keepEnd = std::max(keepBegin, clampTo(srcX.end, xs));
    const bool sourceCoversRows = keepBegin == xs.begin && keepEnd == xs.end;

    for (std::int64_t y = ys.begin; y < ys.end; ++y) {
        const bool sourceRow = y >= srcY.begin && y < srcY.end && keepBegin < keepEnd;
        if (sourceRow && sourceCoversRows) continue;
        std::byte* out = output.pixel(xs.begin, y);
        const std::int64_t begin = sourceRow ? keepBegin : xs.end;
        const std::int64_t end = sourceRow ? keepEnd : xs.end;
        // Rows need not be float-aligned, so bytes are set as bytes.
        std::memset(out, 0, static_cast<std::size_t>((begin - xs.begin) * kPixelBytes));
        std::memset(out + (end - xs.begin) * kPixelBytes, 0, static_cast<std::size_t>((xs.end - end) * kPixelBytes));
    }
}

OfxRectI sourceCoveredWindow(const OfxRectI& sourceBounds, const OfxRectI& outputBounds, const OfxRectI& window) {
    return {std::max({window.x1, outputBounds.x1, sourceBounds.x1}),
            std::max({window.y1, outputBounds.y1, sourceBounds.y1}),
            std::min({window.x2, outputBounds.x2, sourceBounds.x2}),
            std::min({window.y2, outputBounds.y2, sourceBounds.y2})};
}

}  // namespace lumeq
