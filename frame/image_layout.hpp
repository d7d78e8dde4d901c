// Whether an image's layout can be read and written without leaving the
// memory it describes: the rule the frame, the sorter and the GPU engine share
// for every image a host hands over, each adding what is its own (formats,
// size limits, which rows it writes).
#pragma once

#include <cstdint>

namespace lumeq {

struct ImageLayout {
    std::int64_t width = 0;  // pixels per row, as the host's edges give it (64 bits: edges may be extreme)
    std::int64_t height = 0;  // rows
    std::int32_t rowBytes = 0;  // signed distance in bytes from one row to the next
    const void* data = nullptr;  // the first pixel
};

// Sizes from 0 to INT32_MAX, and pixels behind any image that has some.
bool imageShapeAcceptable(const ImageLayout& image);

// Rows at least one row of pixels apart, either way up, so that no two rows
// share a byte. Taken in 64 bits: neither a row of pixels nor the magnitude of
// INT32_MIN fits in 32, while a width within INT32_MAX times any pixelBytes does
// fit in 64.
bool rowsApart(const ImageLayout& image, std::int32_t pixelBytes);

// Both: an image that may be read and written whole.
bool imageLayoutAcceptable(const ImageLayout& image, std::int32_t pixelBytes);

}  // namespace lumeq
