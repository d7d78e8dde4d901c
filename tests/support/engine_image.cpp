/*
 * Fills and reads test images through pixel addresses, so padding and reversed rows need no
 * special case.
 */
#include "tests/support/engine_image.hpp"

#include <cstring>

namespace lumeq::gpu::test {

TestImage TestImage::make(OfxRectI b, int32_t padBytes, bool reversed) {
    TestImage image;
    image.buffer = host::ImageBuffer(b, host::ImageFormat{}, padBytes,
                                     reversed ? host::RowOrder::TopDown : host::RowOrder::BottomUp);
    image.bounds = b;
    image.width = image.buffer.width();
    image.height = image.buffer.height();
    image.rowBytes = image.buffer.rowBytes();
    // Sixteen bytes are one pixel of four floats; padding is left out so the guard bytes there
    // stay as they were.
    const auto rowSpan = static_cast<std::size_t>(image.width) * 16;
    for (int32_t y = b.y1; y < b.y2; ++y) std::memset(image.buffer.pixelAddress(b.x1, y), 0xAB, rowSpan);
    return image;
}

// With salt 0.5, pixel (2, 3) gets 2.5, 3, 1.75 and 0.5.
void TestImage::fillPattern(float salt) {
    for (int32_t y = bounds.y1; y < bounds.y2; ++y)
        for (int32_t x = bounds.x1; x < bounds.x2; ++x) {
            float* p = pixel(x, y);
            p[0] = float(x) + salt;
            p[1] = float(y);
            p[2] = 0.25f * float(x + y) + salt;
            p[3] = 0.5f;
        }
}

std::vector<float> TestImage::packed() const {
    // pixelBytes gives rows from y1 up, so packed images compare equal whatever their stride or
    // row order.
    const std::vector<std::byte> bytes = pixelBytes();
    std::vector<float> out(bytes.size() / sizeof(float));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
    return out;
}

}  // namespace lumeq::gpu::test
