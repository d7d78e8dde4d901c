#include "pixelsort/core/line_geometry.hpp"

#include <algorithm>

#include "pixelsort/core/pixel_address.hpp"

namespace lumeq::pixelsort {

bool isColumns(const SortSettings& settings) { return settings.orientation != 0; }

int32_t lineLength(const SortSettings& settings, const SortImage& source) {
    return isColumns(settings) ? source.height() : source.width();
}

int32_t lineCount(const SortSettings& settings, const SortImage& source) {
    return isColumns(settings) ? source.width() : source.height();
}

namespace {

struct Span {
    int64_t begin, end;  // [begin, end), empty when end <= begin
};

// Absolute coordinates along one axis that may be written: inside the window and the output.
Span writableAxis(int32_t windowLow, int32_t windowHigh, int32_t outputLow, int32_t outputHigh) {
    return {std::max<int64_t>(windowLow, outputLow), std::min<int64_t>(windowHigh, outputHigh)};
}

bool contains(const Span& s, int64_t v) { return v >= s.begin && v < s.end; }

}  // namespace

LinePlacement placeLine(const SortImage& source, const SortImage& output, const SortSettings& settings,
                        const OfxRectI& renderWindow, int32_t line) {
    const Span xs = writableAxis(renderWindow.x1, renderWindow.x2, output.bounds.x1, output.bounds.x2);
    const Span ys = writableAxis(renderWindow.y1, renderWindow.y2, output.bounds.y1, output.bounds.y2);
    const int64_t n = lineLength(settings, source);
    LinePlacement place;
    int64_t begin = 0;
    int64_t end = 0;
    if (!isColumns(settings)) {
        // Row `line`, position p at local column p.
        place.sourceFirst = pixelAddress(source, 0, line);
        place.sourceStep = kPixelBytes;
        const int64_t y = int64_t{source.bounds.y1} + line;
        if (contains(ys, y)) {
            begin = std::max<int64_t>(0, xs.begin - source.bounds.x1);
            end = std::min<int64_t>(n, xs.end - source.bounds.x1);
        }
        if (begin < end) {
            place.outputFirst = pixelAddressForWriting(output, int64_t{source.bounds.x1} + begin - output.bounds.x1,
                                                       y - output.bounds.y1);
            place.outputStep = kPixelBytes;
        }
    } else {
        // Column `line`, position p at local row n - 1 - p: position 0 is the top.
        if (n > 0) place.sourceFirst = pixelAddress(source, line, n - 1);
        place.sourceStep = -int64_t{source.rowBytes};
        const int64_t x = int64_t{source.bounds.x1} + line;
        const int64_t top = int64_t{source.bounds.y1} + n - 1;  // absolute y of position 0
        if (contains(xs, x)) {
            begin = std::max<int64_t>(0, top + 1 - ys.end);
            end = std::min<int64_t>(n, top + 1 - ys.begin);
        }
        if (begin < end) {
            place.outputFirst = pixelAddressForWriting(output, x - output.bounds.x1, top - begin - output.bounds.y1);
            place.outputStep = -int64_t{output.rowBytes};
        }
    }
    if (begin < end) {
        place.writeBegin = static_cast<int32_t>(begin);
        place.writeEnd = static_cast<int32_t>(end);
    }
    return place;
}

}  // namespace lumeq::pixelsort
