/*
 * Turns a run of fuzzer bytes into one sorting case, lays its shapes out in memory and tells which
 * pairs of views the sorter can be given. Bytes are spent in a set order: settings, source shape,
 * output shape, window, then pixels. The output shape may be derived from the source, and the
 * window from the output, so neither can be read earlier. Moving, adding or dropping a read
 * changes what every saved input means. Overlapping output rows can come out of the reader, and
 * viewsSound is what turns them down.
 */
#include "fuzz/sorter_case.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "frame/pixel_format.hpp"

namespace lumeq::fuzz {

namespace {

// Held in 64 bits so that the edge arithmetic below is done wide and narrowed only at the end.
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

// Keeps each case small enough for thousands of runs a second, with now and
// then one line long enough for the sorter's long-run paths.
void readSize(FuzzInput& in, int32_t& width, int32_t& height) {
    switch (in.byte() % 8) {
        case 0:
            width = static_cast<int32_t>(in.inRange(0, 2));
            height = static_cast<int32_t>(in.inRange(0, 2));
            break;
        case 1:
            width = static_cast<int32_t>(in.inRange(300, 3000));
            height = static_cast<int32_t>(in.inRange(1, 2));
            break;
        case 2:
            width = static_cast<int32_t>(in.inRange(1, 2));
            height = static_cast<int32_t>(in.inRange(300, 3000));
            break;
        default:
            width = static_cast<int32_t>(in.inRange(1, 40));
            height = static_cast<int32_t>(in.inRange(1, 40));
            break;
    }
}

// Any origin whose far edge still fits an int32, as it must in an OfxRectI.
int32_t readOrigin(FuzzInput& in, int32_t size) {
    // With size 40 the largest origin is 2147483607, which puts the far edge exactly on INT32_MAX.
    // No lower limit is needed, since a size is never negative.
    const int64_t origin = in.anyInt32();
    return static_cast<int32_t>(std::min<int64_t>(origin, kInt32Max - size));
}

// With 16-byte pixels a width of 10 gives a row of 160 bytes: padded strides are 176, 192 or 208,
// unaligned ones 161 to 175, overlapping ones 0 to 159. The sign is drawn last, so each kind also
// occurs with rows running backwards in memory.
int32_t readRowBytes(FuzzInput& in, int32_t width, bool mayOverlap) {
    const int64_t row = int64_t{width} * kPixelBytes;
    int64_t stride = row;
    switch (in.byte() % 8) {
        case 0: stride = row + 16 * in.inRange(1, 3); break;  // padded rows
        case 1: stride = row + in.inRange(1, 15); break;  // rows that break float alignment
        case 2:
            // A zero-width row would make the upper limit -1, below the lower one, hence the max.
            if (mayOverlap) stride = in.inRange(0, std::max<int64_t>(0, row - 1));  // overlapping rows
            break;
        default: break;
    }
    return static_cast<int32_t>(in.flag() ? -stride : stride);
}

float readComponent(FuzzInput& in, uint8_t mode) {
    // Mode 0: tidy values, so that runs form; otherwise any float.
    if (mode == 0) return static_cast<float>(in.inRange(0, 16)) / 16.0f;
    return in.anyFloat();
}

OfxRectI readWindow(FuzzInput& in, const ViewShape& output) {
    const int32_t ox2 = static_cast<int32_t>(int64_t{output.x1} + output.width);
    const int32_t oy2 = static_cast<int32_t>(int64_t{output.y1} + output.height);
    switch (in.byte() % 6) {
        case 0: return {output.x1, output.y1, ox2, oy2};
        case 1:
            return {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min(),
                    std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()};
        case 2: {  // inside or across the output's edges
            auto near = [&](int32_t edge) {
                // The sum is clamped in 64 bits because an edge near either int32 limit would
                // overflow. Edges move independently, so a small output can also get an inverted
                // window: edges 0 and 2 may become 5 and -3.
                return static_cast<int32_t>(std::clamp<int64_t>(int64_t{edge} + in.inRange(-5, 5),
                                                                std::numeric_limits<int32_t>::min(), kInt32Max));
            };
            return {near(output.x1), near(output.y1), near(ox2), near(oy2)};
        }
        case 3: return {ox2, oy2, output.x1, output.y1};  // upside down
        // A braced list evaluates left to right, so the same bytes always give the same window;
        // function arguments would not promise that.
        default: return {in.anyInt32(), in.anyInt32(), in.anyInt32(), in.anyInt32()};
    }
}

}  // namespace

SorterCase readSorterCase(FuzzInput& in) {
    SorterCase c;
    pixelsort::SortSettings& s = c.settings;
    // The flag splits cases between the small range of ordinary choices and any int at all, so
    // out-of-range values are tried without crowding out the usual ones.
    s.orientation = in.flag() ? in.anyInt32() : static_cast<int32_t>(in.inRange(0, 1));
    s.direction = in.flag() ? in.anyInt32() : static_cast<int32_t>(in.inRange(0, 1));
    s.key = in.flag() ? in.anyInt32() : static_cast<int32_t>(in.inRange(0, 2));
    s.minimum = in.anyDouble();
    s.maximum = in.anyDouble();
    s.progress = in.anyDouble();
    s.amount = in.anyDouble();
    s.mono = in.flag();
    s.invert = in.flag();
    c.sourcePremultiplied = in.flag();
    c.outputPremultiplied = in.flag();

    ViewShape& src = c.sourceShape;
    readSize(in, src.width, src.height);
    src.x1 = readOrigin(in, src.width);
    src.y1 = readOrigin(in, src.height);
    src.rowBytes = readRowBytes(in, src.width, true);
    src.misalign = static_cast<int>(in.inRange(0, 15));

    ViewShape& out = c.outputShape;
    switch (in.byte() % 4) {
        case 0:  // bounds of its own
            readSize(in, out.width, out.height);
            out.x1 = readOrigin(in, out.width);
            out.y1 = readOrigin(in, out.height);
            break;
        case 1: {  // shifted against the source
            // A source 1 wide shifted by -3 would give -2, so the size stops at 0, an empty
            // output.
            out.width = static_cast<int32_t>(std::max<int64_t>(0, src.width + in.inRange(-3, 3)));
            out.height = static_cast<int32_t>(std::max<int64_t>(0, src.height + in.inRange(-3, 3)));
            out.x1 =
                static_cast<int32_t>(std::min<int64_t>(int64_t{src.x1} + in.inRange(-3, 3), kInt32Max - out.width));
            out.y1 =
                static_cast<int32_t>(std::min<int64_t>(int64_t{src.y1} + in.inRange(-3, 3), kInt32Max - out.height));
            break;
        }
        default:  // the usual case: the same bounds
            out.width = src.width;
            out.height = src.height;
            out.x1 = src.x1;
            out.y1 = src.y1;
            break;
    }
    out.rowBytes = readRowBytes(in, out.width, true);
    out.misalign = static_cast<int>(in.inRange(0, 15));
    c.window = readWindow(in, out);

    const uint8_t mode = in.byte() % 3;
    const size_t count = static_cast<size_t>(src.width) * static_cast<size_t>(src.height) * 4;
    c.pixels.resize(count);
    // If the input ends after 100 components, number 100 copies number 39. The index i % 61 is
    // always below i here, so it is already filled. Input that ends before 61 components leaves
    // zeros up to index 60, and those zeros repeat too.
    for (size_t i = 0; i < count; ++i) {
        // Past the input's end pixels repeat, so long lines still carry content.
        c.pixels[i] = in.remaining() > 0 ? readComponent(in, mode) : i >= 61 ? c.pixels[i % 61] : 0.0f;
    }
    return c;
}

host::ImageBuffer memoryFor(const ViewShape& shape) {
    return host::ImageBuffer({0, 0, shape.width, shape.height}, host::RowLayout{shape.rowBytes, shape.misalign});
}

// The memory starts at (0, 0) while the view carries the shape's own origin, so huge coordinates
// cost no storage. Pass the shape the memory was made from, and keep the memory alive as long as
// the view.
pixelsort::SortImage viewOver(host::ImageBuffer& memory, const ViewShape& shape, bool premultiplied) {
    const OfxRectI bounds{shape.x1, shape.y1, static_cast<int32_t>(int64_t{shape.x1} + shape.width),
                          static_cast<int32_t>(int64_t{shape.y1} + shape.height)};
    return {{memory.data(), bounds, shape.rowBytes}, premultiplied};
}

pixelsort::SortSettings normalised(pixelsort::SortSettings s) {
    // NaN fails the comparison and so becomes 0; -3 gives 0, 0.25 stays, and infinity gives 1.
    auto unit = [](double v) { return v >= 0.0 ? std::min(v, 1.0) : 0.0; };
    s.amount = unit(s.amount);
    s.progress = unit(s.progress);
    // A NaN on either side compares false, so such a pair stays as it was.
    if (s.minimum > s.maximum) std::swap(s.minimum, s.maximum);
    return s;
}

bool viewsSound(const ViewShape& source, const ViewShape& output) {
    if (source.width < 0 || source.height < 0 || output.width < 0 || output.height < 0) return false;
    // A view is its bounds: one whose far edge lies past INT32_MAX has none a
    // host could give, and its edges wrap.
    constexpr int64_t kLargestEdge = std::numeric_limits<int32_t>::max();
    for (const ViewShape* shape : {&source, &output})
        if (int64_t{shape->x1} + shape->width > kLargestEdge || int64_t{shape->y1} + shape->height > kLargestEdge)
            return false;
    // Only the output is held to this, because its rows are written; source rows may overlap. The
    // absolute value admits negative strides, and with fewer than two rows or no width there is no
    // second line to collide with.
    return output.height < 2 || output.width == 0 ||
           std::llabs(int64_t{output.rowBytes}) >= int64_t{output.width} * kPixelBytes;
}

}  // namespace lumeq::fuzz
