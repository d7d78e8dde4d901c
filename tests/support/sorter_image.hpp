// Images for the sorter's tests, benchmarks and render fixtures: the host
// library's guarded ImageBuffer behind an SortImage, with chosen bounds, row
// padding in whole pixels and row order.
#pragma once

#include <cstdint>
#include <cstring>

#include "host/image_buffer.hpp"
#include "pixelsort/core/sort_image.hpp"
#include "pixelsort/core/pixel_address.hpp"

namespace lumeq::pixelsort::test {

// The sorter's view of a float RGBA buffer.
SortImage sorterView(const host::ImageBuffer& image, bool premultiplied);

struct ImageShape {
    int32_t x1 = 0;
    int32_t y1 = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t padPixels = 0;  // unused pixels at the end of every stored row
    bool topDown = false;  // rows stored top first: a negative rowBytes
    bool premultiplied = false;
};

class TestImage {
public:
    // Every channel of every pixel set to `fill`.
    explicit TestImage(const ImageShape& shape, float fill = 0.0f);

    // No pixels behind a view without rows or stored columns.
    SortImage view();

    // Local column and row, rows counted upward from the bounds' y1.
    Pixel get(int32_t column, int32_t row) { return loadPixel(pixelAddress(view(), column, row)); }
    void set(int32_t column, int32_t row, const Pixel& p) {
        storePixel(pixelAddressForWriting(view(), column, row), p);
    }

    const ImageShape& shape() const { return shape_; }
    const host::ImageBuffer& buffer() const { return buffer_; }

    // Every pixel bit for bit, and nothing written outside the pixels.
    bool sameBytes(const TestImage& other) const;

    // Index of the first pixel float (rows from y1 up, four a pixel) whose bits
    // differ, or -1; the pixel float count when the sizes differ or either
    // image was written outside its pixels. Two NaN colour channels count as
    // equal: which NaN an arithmetic step on NaN operands yields depends on the
    // order a compiler puts commutative operands in, not on the sort. Alphas
    // (every fourth float) are copied, so they must match.
    int64_t firstDifference(const TestImage& other) const;
    // The pixel float at an index firstDifference gives.
    float pixelFloat(int64_t index) const;

private:
    ImageShape shape_;
    host::ImageBuffer buffer_;
};

inline uint32_t bitsOf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

inline bool samePixelBits(const Pixel& a, const Pixel& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace lumeq::pixelsort::test
