// Host-owned pixels for one clip image, laid out the way a test or the renderer
// chooses: any depth and components, any bounds, tight or padded rows, rows
// bottom-up (positive row bytes) or top-down (negative row bytes, so the pixel
// at (x1, y1) lies in the LAST row of the allocation).
//
// Or laid out byte by byte, as a careless or hostile host may: any signed row
// stride, even one shorter than a row (rows that overlap), and rows that start
// off float alignment (RowLayout).
//
// Guard bytes before and after the rows (at least one row's worth), and in each
// row's padding, are filled with a pattern; guardsIntact() tells whether a
// plug-in wrote outside the pixels it was given, and allBytes() lets two images
// be compared whole, guards included.
//
// A copy is a deep one: its own pixels, guards and padding, in the same layout.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "frame/ofx_abi.hpp"

namespace lumeq::host {

struct ImageFormat {
    std::string depth = kOfxBitDepthFloat;
    std::string components = kOfxImageComponentRGBA;
};

enum class RowOrder { BottomUp, TopDown };

struct RowLayout {
    int rowBytes = 0;  // signed distance in bytes from row y to row y + 1, any value
    // Bytes between the front guard and the row with the lowest address; the
    // guard is whole multiples of 16 bytes, so 1 to 15 put rows off alignment.
    int misalign = 0;
};

// Bytes of one component for a depth name; 4 for a name we do not know, so that a
// test can hand out an image with a made-up depth.
int bytesPerComponent(const std::string& depth);
// Components per pixel for a components name; 4 for an unknown name.
int componentCount(const std::string& components);

class ImageBuffer {
public:
    using Rgba = std::array<float, 4>;

    // Throws std::invalid_argument for negative sizes, negative padding, or rows
    // too wide for an int row stride.
    explicit ImageBuffer(OfxRectI bounds, ImageFormat format = {}, int rowPadding = 0,
                         RowOrder order = RowOrder::BottomUp);
    // Throws std::invalid_argument for negative sizes or misalignment, or rows
    // too wide for an int row stride. Every byte, pixels too, starts as the
    // guard pattern, so that a pixel nothing wrote is told from one written zero.
    ImageBuffer(OfxRectI bounds, RowLayout layout, ImageFormat format = {});

    const OfxRectI& bounds() const { return bounds_; }
    int width() const { return bounds_.x2 - bounds_.x1; }
    int height() const { return bounds_.y2 - bounds_.y1; }
    const ImageFormat& format() const { return format_; }
    bool isFloatRgba() const;
    int bytesPerPixel() const { return bytesPerPixel_; }
    // Signed distance in bytes from row y to row y + 1.
    int rowBytes() const { return rowBytes_; }

    // The pixel at (x1, y1), as the image's "OfxImagePropData" gives it.
    std::byte* data() { return storage_.data() + dataOffset_; }
    const std::byte* data() const { return storage_.data() + dataOffset_; }
    std::byte* pixelAddress(int x, int y);
    const std::byte* pixelAddress(int x, int y) const;

    // Float RGBA images only (std::logic_error otherwise); (x, y) inside the bounds.
    Rgba pixel(int x, int y) const;
    void setPixel(int x, int y, const Rgba& value);
    void fill(const Rgba& value);
    // Every pixel byte, rows from y1 up, whatever the depth or layout: what two
    // images are compared by when "the same frame" means bit for bit.
    std::vector<std::byte> pixelBytes() const;
    // Fills every pixel by a function of its coordinates.
    template <class F>
    void fillWith(F&& f) {
        for (int y = bounds_.y1; y < bounds_.y2; ++y)
            for (int x = bounds_.x1; x < bounds_.x2; ++x) setPixel(x, y, f(x, y));
    }

    // True while every byte outside the pixels (guards and row padding) still holds
    // the pattern it was given.
    bool guardsIntact() const;

    // The whole allocation, guards and padding included, lowest address first:
    // "nothing written anywhere" is the same allBytes() before and after.
    const std::vector<std::byte>& allBytes() const { return storage_; }
    std::vector<std::byte>& allBytes() { return storage_; }
    // Whether allBytes()[offset] belongs to some pixel.
    bool isPixelByte(std::size_t offset) const;

private:
    // lastRowBytes: what the storage holds from the start of the last row (its
    // pixels, or its whole stride with the padding), and the least guard.
    void layOut(std::int64_t rowBytes, std::size_t misalign, std::size_t lastRowBytes);

    OfxRectI bounds_;
    ImageFormat format_;
    int bytesPerPixel_ = 0;
    int rowBytes_ = 0;
    std::size_t rowStride_ = 0;  // |rowBytes_|
    std::size_t pixelBytesPerRow_ = 0;
    std::size_t rows_ = 0;
    std::size_t lowestRow_ = 0;  // where the row with the lowest address starts in storage_
    std::vector<std::byte> storage_;
    // Where data() lies in storage_: an offset, not a pointer, so that a copy
    // points into its own storage.
    std::size_t dataOffset_ = 0;
};

}  // namespace lumeq::host
