/*
 * Wraps a guarded ImageBuffer as the sorter's SortImage and compares two such images. Comparisons
 * read the pixels through pixelBytes, which leaves out padding and row order, so images laid out
 * differently can be compared; they also fail when either buffer's guards were overwritten.
 */
#include "tests/support/sorter_image.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lumeq::pixelsort::test {

namespace {

std::vector<float> pixelFloats(const host::ImageBuffer& image) {
    const std::vector<std::byte> bytes = image.pixelBytes();
    std::vector<float> floats(bytes.size() / sizeof(float));
    std::memcpy(floats.data(), bytes.data(), floats.size() * sizeof(float));
    return floats;
}

}  // namespace

// The view points into the image's own memory, so the image must outlive it.
SortImage sorterView(const host::ImageBuffer& image, bool premultiplied) {
    return {{const_cast<std::byte*>(image.data()), image.bounds(), image.rowBytes()}, premultiplied};
}

TestImage::TestImage(const ImageShape& shape, float fill)
    : shape_(shape),
      buffer_(OfxRectI{shape.x1, shape.y1, shape.x1 + shape.width, shape.y1 + shape.height}, host::ImageFormat{},
              shape.padPixels * 16, shape.topDown ? host::RowOrder::TopDown : host::RowOrder::BottomUp) {
    if (fill != 0.0f) buffer_.fill({fill, fill, fill, fill});
}

SortImage TestImage::view() {
    SortImage v = sorterView(buffer_, shape_.premultiplied);
    // Width 0 with padding still has stored columns, so it keeps its pointer.
    if (shape_.height == 0 || shape_.width + shape_.padPixels == 0) v.data = nullptr;
    return v;
}

bool TestImage::sameBytes(const TestImage& other) const {
    return buffer_.guardsIntact() && other.buffer_.guardsIntact() && buffer_.pixelBytes() == other.buffer_.pixelBytes();
}

int64_t TestImage::firstDifference(const TestImage& other) const {
    const std::vector<float> mine = pixelFloats(buffer_), theirs = pixelFloats(other.buffer_);
    const auto count = static_cast<int64_t>(mine.size());
    if (mine.size() != theirs.size() || !buffer_.guardsIntact() || !other.buffer_.guardsIntact()) return count;
    for (size_t i = 0; i < mine.size(); ++i) {
        // Index 22 in an image 5 wide is pixel 5, channel 2: blue at column 0, row 1.
        if (i % 4 != 3 && std::isnan(mine[i]) && std::isnan(theirs[i])) continue;
        if (bitsOf(mine[i]) != bitsOf(theirs[i])) return static_cast<int64_t>(i);
    }
    return -1;
}

float TestImage::pixelFloat(int64_t index) const {
    const std::vector<float> floats = pixelFloats(buffer_);
    return index >= 0 && static_cast<size_t>(index) < floats.size() ? floats[static_cast<size_t>(index)] : 0.0f;
}

}  // namespace lumeq::pixelsort::test
