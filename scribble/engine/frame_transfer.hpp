// The frame-sized copies between the host's images and the engine's buffers:
// the source's rows packed into the input, and the result written into the
// output over the render window. Given the device's workers (a device whose
// buffers are host memory), the rows are shared out among them; otherwise
// the caller copies them alone.
#pragma once

#include "frame/image_layout.hpp"
#include "frame/ofx_rect.hpp"
#include "gpu/host_memory_access.hpp"

#include <cstddef>
#include <cstdint>

namespace lumeq::scribble::engine {

using gpu::DeviceBuffer;
using gpu::HostMemoryAccess;

// Rows of a host image: the first row's first byte, the signed distance from
// one row to the next (any alignment), the bytes of one row and the row count.
struct HostRows {
    const std::byte* first = nullptr;
    int64_t stride = 0;
    int64_t rowBytes = 0;
    int64_t rows = 0;
};

// Row r of `from` to packed + r * rowBytes.
void packRows(const HostRows& from, std::byte* packed, HostMemoryAccess* workers);

// The source on a device whose buffers are host memory: read where it lies
// when its rows are already the input's layout (packed, bottom row first,
// 16-byte aligned), else packed into the input by the device's workers.
// Read in place no longer once this goes, by any path out of the frame.
class SourceInput {
public:
    // Throws std::runtime_error when the input's memory cannot be had.
    SourceInput(HostMemoryAccess& device, DeviceBuffer& input, const HostRows& source);
    ~SourceInput();
    SourceInput(const SourceInput&) = delete;
    SourceInput& operator=(const SourceInput&) = delete;
    bool readInPlace() const { return inPlace_; }

private:
    HostMemoryAccess& device_;
    DeviceBuffer& input_;
    bool inPlace_ = false;
};

// What the window write reads and writes: the result of the source's size,
// rows packed, and the output as the host gave it.
struct WindowWrite {
    const std::byte* result = nullptr;
    OfxRectI sourceBounds{};
    ImageView output;
    OfxRectI window{};
};

// Every output pixel inside both the window and the output's bounds: the
// result's pixel where the source covers it, zero elsewhere (the frame's
// clearOutsideSource), band of rows by band of rows.
void writeRenderWindow(const WindowWrite& write, HostMemoryAccess* workers);

}  // namespace lumeq::scribble::engine
