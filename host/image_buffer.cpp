#include "host/image_buffer.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace lumeq::host {

namespace {
// At least a row on either side, so that an overrun by one row (a wrong stride
// sign, an off-by-one height) lands in a guard rather than outside the storage.
constexpr std::size_t kMinGuardBytes = 64;
constexpr std::byte kGuardPattern{0xA5};
}  // namespace

int bytesPerComponent(const std::string& depth) {
    if (depth == kOfxBitDepthByte) return 1;
    if (depth == kOfxBitDepthShort || depth == kOfxBitDepthHalf) return 2;
    return 4;
}

int componentCount(const std::string& components) {
    if (components == kOfxImageComponentRGB) return 3;
    if (components == kOfxImageComponentAlpha) return 1;
    return 4;
}

ImageBuffer::ImageBuffer(OfxRectI bounds, ImageFormat format, int rowPadding, RowOrder order)
    : bounds_(bounds), format_(std::move(format)) {
    const std::int64_t width = std::int64_t{bounds.x2} - bounds.x1;
    const std::int64_t height = std::int64_t{bounds.y2} - bounds.y1;
    if (width < 0 || height < 0) throw std::invalid_argument("image bounds with negative size");
    if (rowPadding < 0) throw std::invalid_argument("negative row padding");
    bytesPerPixel_ = bytesPerComponent(format_.depth) * componentCount(format_.components);
    const std::int64_t stride = width * bytesPerPixel_ + rowPadding;
    if (stride > INT_MAX) throw std::invalid_argument("image rows too wide for an int row stride");
    layOut(order == RowOrder::TopDown && height > 0 ? -stride : stride, 0, static_cast<std::size_t>(stride));
    // Pixels start at zero; only the guards and the padding carry the pattern.
    for (int y = bounds_.y1; y < bounds_.y2; ++y) std::memset(pixelAddress(bounds_.x1, y), 0, pixelBytesPerRow_);
}

ImageBuffer::ImageBuffer(OfxRectI bounds, RowLayout layout, ImageFormat format)
    : bounds_(bounds), format_(std::move(format)) {
    const std::int64_t width = std::int64_t{bounds.x2} - bounds.x1;
    const std::int64_t height = std::int64_t{bounds.y2} - bounds.y1;
    if (width < 0 || height < 0) throw std::invalid_argument("image bounds with negative size");
    if (layout.misalign < 0) throw std::invalid_argument("negative misalignment");
    bytesPerPixel_ = bytesPerComponent(format_.depth) * componentCount(format_.components);
    if (width * bytesPerPixel_ > INT_MAX) throw std::invalid_argument("image rows too wide for an int row stride");
    // Only the last row's pixels after it: a row stride far larger than the
    // rows, which a host may give for a single row, costs no memory.
    layOut(layout.rowBytes, static_cast<std::size_t>(layout.misalign),
           static_cast<std::size_t>(width * bytesPerPixel_));
}

void ImageBuffer::layOut(std::int64_t rowBytes, std::size_t misalign, std::size_t lastRowBytes) {
    rowBytes_ = static_cast<int>(rowBytes);
    rowStride_ = static_cast<std::size_t>(rowBytes < 0 ? -rowBytes : rowBytes);
    pixelBytesPerRow_ = static_cast<std::size_t>(width()) * static_cast<std::size_t>(bytesPerPixel_);
    rows_ = static_cast<std::size_t>(height());
    const std::size_t extent = rows_ == 0 ? 0 : (rows_ - 1) * rowStride_ + lastRowBytes;
    // Whole multiples of 16, so that the misalignment alone decides how the
    // rows sit against float and vector alignment.
    const std::size_t guard = (std::max(kMinGuardBytes, lastRowBytes) + 15) / 16 * 16;
    storage_.assign(2 * guard + misalign + extent, kGuardPattern);
    lowestRow_ = guard + misalign;
    dataOffset_ = lowestRow_ + (rowBytes < 0 && rows_ > 0 ? (rows_ - 1) * rowStride_ : 0);
}

bool ImageBuffer::isFloatRgba() const {
    return format_.depth == kOfxBitDepthFloat && format_.components == kOfxImageComponentRGBA;
}

std::byte* ImageBuffer::pixelAddress(int x, int y) {
    return data() + static_cast<std::ptrdiff_t>(y - bounds_.y1) * rowBytes_ +
           static_cast<std::ptrdiff_t>(x - bounds_.x1) * bytesPerPixel_;
}
const std::byte* ImageBuffer::pixelAddress(int x, int y) const {
    return const_cast<ImageBuffer*>(this)->pixelAddress(x, y);
}

std::vector<std::byte> ImageBuffer::pixelBytes() const {
    std::vector<std::byte> bytes;
    bytes.reserve(pixelBytesPerRow_ * static_cast<std::size_t>(height()));
    for (int y = bounds_.y1; y < bounds_.y2; ++y) {
        const std::byte* row = pixelAddress(bounds_.x1, y);
        bytes.insert(bytes.end(), row, row + pixelBytesPerRow_);
    }
    return bytes;
}

ImageBuffer::Rgba ImageBuffer::pixel(int x, int y) const {
    if (!isFloatRgba()) throw std::logic_error("pixel() needs a float RGBA image");
    if (x < bounds_.x1 || x >= bounds_.x2 || y < bounds_.y1 || y >= bounds_.y2)
        throw std::out_of_range("pixel outside the image bounds");
    Rgba value;
    std::memcpy(value.data(), pixelAddress(x, y), sizeof value);
    return value;
}

void ImageBuffer::setPixel(int x, int y, const Rgba& value) {
    if (!isFloatRgba()) throw std::logic_error("setPixel() needs a float RGBA image");
    if (x < bounds_.x1 || x >= bounds_.x2 || y < bounds_.y1 || y >= bounds_.y2)
        throw std::out_of_range("pixel outside the image bounds");
    std::memcpy(pixelAddress(x, y), value.data(), sizeof value);
}

void ImageBuffer::fill(const Rgba& value) {
    fillWith([&](int, int) { return value; });
}

bool ImageBuffer::isPixelByte(std::size_t offset) const {
    if (offset < lowestRow_ || rows_ == 0 || pixelBytesPerRow_ == 0) return false;
    const std::size_t at = offset - lowestRow_;
    if (at >= (rows_ - 1) * rowStride_ + pixelBytesPerRow_) return false;
    // Rows no further apart than a row of pixels leave no gap between them.
    return rowStride_ <= pixelBytesPerRow_ || at % rowStride_ < pixelBytesPerRow_;
}

bool ImageBuffer::guardsIntact() const {
    for (std::size_t i = 0; i < storage_.size(); ++i) {
        if (!isPixelByte(i) && storage_[i] != kGuardPattern) return false;
    }
    return true;
}

}  // namespace lumeq::host
