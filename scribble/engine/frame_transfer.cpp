/*
 * Moves frames between the host's images and the device's buffers, splitting each copy into ranges
 * that run on the workers or in one call on the caller. SourceInput comes first and must live
 * until the kernels have finished reading the input; writeRenderWindow then takes the finished
 * result to the output.
 */
#include "scribble/engine/frame_transfer.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace lumeq::scribble::engine {

namespace {

// Over rows [0, rows): on the workers where there are some.
template <class RowRange>
void forRows(int64_t rows, HostMemoryAccess* workers, RowRange& range) {
    // A negative count would become a huge unsigned one in the cast below.
    if (rows <= 0) return;
    if (!workers) return range(0, rows);
    // The range is passed by address from the caller's stack, so forEachPart must not return
    // before its last part has run.
    workers->forEachPart(
        static_cast<uint64_t>(rows),
        [](void* context, uint64_t begin, uint64_t end) {
            (*static_cast<RowRange*>(context))(static_cast<int64_t>(begin), static_cast<int64_t>(end));
        },
        &range);
}

}  // namespace

void packRows(const HostRows& from, std::byte* packed, HostMemoryAccess* workers) {
    // A negative stride never matches, so flipped images take the row loop.
    if (from.stride == from.rowBytes) {
        // One block: split by bytes, not rows, so a thin image shares out too.
        auto range = [&](int64_t begin, int64_t end) {
            std::memcpy(packed + begin, from.first + begin, static_cast<size_t>(end - begin));
        };
        forRows(from.rows * from.rowBytes, workers, range);
        return;
    }
    // With 48-byte rows at a stride of 64, row 2 goes from byte 128 to byte 96.
    auto range = [&](int64_t begin, int64_t end) {
        for (int64_t r = begin; r < end; ++r)
            std::memcpy(packed + r * from.rowBytes, from.first + r * from.stride, static_cast<size_t>(from.rowBytes));
    };
    forRows(from.rows, workers, range);
}

SourceInput::SourceInput(HostMemoryAccess& d, DeviceBuffer& i, const HostRows& source) : device_(d), input_(i) {
    constexpr uintptr_t kAlignment = 16;
    inPlace_ = source.stride == source.rowBytes && reinterpret_cast<uintptr_t>(source.first) % kAlignment == 0;
    if (inPlace_) {
        device_.readInPlace(input_, source.first);
        return;
    }
    std::byte* const packed = device_.bytes(input_);
    if (!packed) throw std::runtime_error("Upload: no memory left for the source's packed rows");
    packRows(source, packed, &device_);
}

SourceInput::~SourceInput() {
    // The input buffer outlives the frame but the host's memory may not, so the borrowed pointer
    // is withdrawn.
    if (inPlace_) device_.readInPlace(input_, nullptr);
}

void writeRenderWindow(const WindowWrite& write, HostMemoryAccess* workers) {
    const OfxRectI& out = write.output.bounds;
    const int32_t y1 = std::max(write.window.y1, out.y1);
    const int32_t y2 = std::min(write.window.y2, out.y2);
    if (y1 >= y2 || std::max(write.window.x1, out.x1) >= std::min(write.window.x2, out.x2)) return;
    // The drawn picture is the source's size, its rows packed.
    const ConstImageView drawn{
        write.result, write.sourceBounds,
        static_cast<int32_t>((int64_t{write.sourceBounds.x2} - write.sourceBounds.x1) * kPixelBytes)};
    // Parts count from y1: with y1 = 10, part 25 to 50 is rows 35 to 60.
    auto range = [&](int64_t begin, int64_t end) {
        const OfxRectI band{write.window.x1, static_cast<int32_t>(y1 + begin), write.window.x2,
                            static_cast<int32_t>(y1 + end)};
        clearOutsideSource(write.sourceBounds, write.output, band);
        const OfxRectI covered = sourceCoveredWindow(write.sourceBounds, out, band);
        // A band wholly outside the source is already finished by the clearing above.
        if (covered.x1 >= covered.x2 || covered.y1 >= covered.y2) return;
        const size_t rowBytes = static_cast<size_t>(int64_t{covered.x2} - covered.x1) * kPixelBytes;
        for (int32_t y = covered.y1; y < covered.y2; ++y)
            std::memcpy(write.output.pixel(covered.x1, y), drawn.pixel(covered.x1, y), rowBytes);
    };
    forRows(int64_t{y2} - y1, workers, range);
}

}  // namespace lumeq::scribble::engine
