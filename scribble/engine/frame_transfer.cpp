#include "scribble/engine/frame_transfer.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace lumeq::gpu {

namespace {

constexpr int64_t kPixelBytes = 16;

// Over rows [0, rows): on the workers where there are some.
template <class RowRange>
void forRows(int64_t rows, HostMemoryAccess* workers, RowRange& range) {
    if (rows <= 0) return;
    if (!workers) return range(0, rows);
    workers->forEachPart(
        static_cast<uint64_t>(rows),
        [](void* context, uint64_t begin, uint64_t end) {
            (*static_cast<RowRange*>(context))(static_cast<int64_t>(begin), static_cast<int64_t>(end));
        },
        &range);
}

// The window clipped to the output's bounds, and the part of each of its
// rows that the source covers.
struct ClippedWindow {
    int32_t x1, x2, y1, y2;
    int32_t sx1, sx2;
};

ClippedWindow clip(const WindowWrite& w) {
    ClippedWindow c{};
    c.x1 = std::max(w.window.x1, w.outputBounds.x1);
    c.x2 = std::min(w.window.x2, w.outputBounds.x2);
    c.y1 = std::max(w.window.y1, w.outputBounds.y1);
    c.y2 = std::min(w.window.y2, w.outputBounds.y2);
    c.sx1 = std::max(c.x1, w.sourceBounds.x1);
    c.sx2 = std::min(c.x2, w.sourceBounds.x2);
    return c;
}

// One output row of the window: the covered part copied, the rest zero.
void writeRow(const WindowWrite& w, const ClippedWindow& c, int32_t y) {
    std::byte* row = w.output + (int64_t{y} - w.outputBounds.y1) * w.outputRowBytes;
    const auto pixelAt = [&](int32_t x) { return row + (int64_t{x} - w.outputBounds.x1) * kPixelBytes; };
    const auto span = [](int32_t from, int32_t to) { return static_cast<size_t>(int64_t{to} - from) * kPixelBytes; };
    const bool rowInSource = y >= w.sourceBounds.y1 && y < w.sourceBounds.y2;
    if (!rowInSource || c.sx1 >= c.sx2) {
        std::memset(pixelAt(c.x1), 0, span(c.x1, c.x2));
        return;
    }
    const int64_t sourceWidth = int64_t{w.sourceBounds.x2} - w.sourceBounds.x1;
    const std::byte* resultRow = w.result + (int64_t{y} - w.sourceBounds.y1) * sourceWidth * kPixelBytes;
    std::memset(pixelAt(c.x1), 0, span(c.x1, c.sx1));
    std::memcpy(pixelAt(c.sx1), resultRow + (int64_t{c.sx1} - w.sourceBounds.x1) * kPixelBytes, span(c.sx1, c.sx2));
    std::memset(pixelAt(c.sx2), 0, span(c.sx2, c.x2));
}

}  // namespace

void packRows(const HostRows& from, std::byte* packed, HostMemoryAccess* workers) {
    if (from.stride == from.rowBytes) {
        // One block: split by bytes, not rows, so a thin image shares out too.
        auto range = [&](int64_t begin, int64_t end) {
            std::memcpy(packed + begin, from.first + begin, static_cast<size_t>(end - begin));
        };
        forRows(from.rows * from.rowBytes, workers, range);
        return;
    }
    auto range = [&](int64_t begin, int64_t end) {
        for (int64_t r = begin; r < end; ++r)
            std::memcpy(packed + r * from.rowBytes, from.first + r * from.stride, static_cast<size_t>(from.rowBytes));
    };
    forRows(from.rows, workers, range);
}

SourceInput::SourceInput(HostMemoryAccess& d, DeviceBuffer& i, const HostRows& source) : device(d), input(i) {
    constexpr uintptr_t kAlignment = 16;
    inPlace = source.stride == source.rowBytes && reinterpret_cast<uintptr_t>(source.first) % kAlignment == 0;
    if (inPlace) {
        device.readInPlace(input, source.first);
        return;
    }
    std::byte* const packed = device.bytes(input);
    if (!packed) throw std::runtime_error("Upload: no memory left for the source's packed rows");
    packRows(source, packed, &device);
}

SourceInput::~SourceInput() {
    if (inPlace) device.readInPlace(input, nullptr);
}

void writeRenderWindow(const WindowWrite& write, HostMemoryAccess* workers) {
    const ClippedWindow c = clip(write);
    if (c.x1 >= c.x2 || c.y1 >= c.y2) return;
    auto range = [&](int64_t begin, int64_t end) {
        for (int64_t r = begin; r < end; ++r) writeRow(write, c, static_cast<int32_t>(c.y1 + r));
    };
    forRows(int64_t{c.y2} - c.y1, workers, range);
}

}  // namespace lumeq::gpu
