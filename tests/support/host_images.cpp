/*
 * Builds bundle paths and shared ImageBuffers for tests, and compares the pixels of such buffers.
 * The noise and untouched images start from floatImage and are then filled in place. Rows are
 * reached by coordinate, so padding and row order do not matter, except in comparableBytes, which
 * returns the allocation as it is stored and so suits only images laid out alike.
 */
#include "tests/support/host_images.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

namespace lumeq::test {

std::filesystem::path bundlePath(const std::string& name) {
    return std::filesystem::path(LUMEQ_BUNDLE_DIR) / (name + ".ofx.bundle");
}

std::shared_ptr<ImageBuffer> floatImage(OfxRectI bounds, int rowPadding, host::RowOrder order) {
    return std::make_shared<ImageBuffer>(bounds, host::ImageFormat{}, rowPadding, order);
}

std::shared_ptr<ImageBuffer> copyLaidOut(const ImageBuffer& image, int rowPadding, host::RowOrder order) {
    auto copy = std::make_shared<ImageBuffer>(image.bounds(), image.format(), rowPadding, order);
    const OfxRectI b = image.bounds();
    const auto rowBytes = static_cast<std::size_t>(image.width()) * image.bytesPerPixel();
    // Row by row, because padding and row direction may differ between the two; the copy's own
    // padding is not written.
    for (int y = b.y1; y < b.y2; ++y) std::memcpy(copy->pixelAddress(b.x1, y), image.pixelAddress(b.x1, y), rowBytes);
    return copy;
}

void fillNoise(ImageBuffer& image, std::uint32_t seed) {
    std::uint32_t state = seed * 2654435761u + 1u;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits of the state fit a float exactly, so the result is at least 0 and below
        // 1.
        return static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
    };
    image.fillWith([&](int, int) {
        // Four draws a pixel, in this order; adding or moving one changes the image every seed
        // gives.
        const float r = next(), g = next(), b = next(), pick = next();
        // A pick of 0.05 gives alpha 0, 0.2 gives 0.5 and 0.25 or more gives 1.
        const float a = pick < 0.1f ? 0.0f : (pick < 0.25f ? 0.5f : 1.0f);
        return Rgba{r, g, b, a};
    });
}

std::shared_ptr<ImageBuffer> noiseImage(OfxRectI bounds, std::uint32_t seed, int rowPadding, host::RowOrder order) {
    auto image = floatImage(bounds, rowPadding, order);
    fillNoise(*image, seed);
    return image;
}

std::shared_ptr<ImageBuffer> untouchedImage(OfxRectI bounds, int rowPadding, host::RowOrder order) {
    auto image = floatImage(bounds, rowPadding, order);
    image->fill(kUntouched);
    return image;
}

std::shared_ptr<ImageBuffer> imageOf(const host::ImageFormat& format, OfxRectI bounds) {
    auto image = std::make_shared<ImageBuffer>(bounds, format);
    std::byte* first = image->data();
    std::fill(first, first + image->width() * image->bytesPerPixel(), std::byte{0x3C});
    return image;
}

std::vector<std::byte> pixelBytes(const ImageBuffer& image) { return image.pixelBytes(); }

// Compares bits, not values: 0 and -0 differ, while a NaN equals itself.
bool sameBits(const Rgba& a, const Rgba& b) { return std::memcmp(a.data(), b.data(), sizeof a) == 0; }

std::vector<std::byte> comparableBytes(const ImageBuffer& image) {
    std::vector<std::byte> out = image.allBytes();
    if (!image.isFloatRgba()) return out;
    const float canonical = std::numeric_limits<float>::quiet_NaN();
    const OfxRectI& b = image.bounds();
    for (int y = b.y1; y < b.y2; ++y)
        for (int x = b.x1; x < b.x2; ++x)
            for (int k = 0; k < 3; ++k) {
                // The pixel's distance from the start of the image's allocation is also its offset
                // in the copy, in either row order. Blue, k = 2, lies 8 bytes further on; k stops
                // before alpha.
                std::byte* at = out.data() + (image.pixelAddress(x, y) - image.allBytes().data()) + k * 4;
                float v;
                std::memcpy(&v, at, 4);
                if (std::isnan(v)) std::memcpy(at, &canonical, 4);
            }
    return out;
}

std::string firstDifference(const ImageBuffer& actual, const ImageBuffer& expected, OfxRectI where) {
    const OfxRectI a = actual.bounds();
    const OfxRectI e = expected.bounds();
    // Bounds are half-open, so areas without a common pixel run no loop and give the empty text
    // too; a difference in size alone is not reported.
    const int x1 = std::max({where.x1, a.x1, e.x1}), x2 = std::min({where.x2, a.x2, e.x2});
    const int y1 = std::max({where.y1, a.y1, e.y1}), y2 = std::min({where.y2, a.y2, e.y2});
    for (int y = y1; y < y2; ++y) {
        for (int x = x1; x < x2; ++x) {
            const Rgba p = actual.pixel(x, y), q = expected.pixel(x, y);
            if (!sameBits(p, q)) {
                std::ostringstream text;
                text << "pixel (" << x << ", " << y << "): got (" << p[0] << ", " << p[1] << ", " << p[2] << ", "
                     << p[3] << "), expected (" << q[0] << ", " << q[1] << ", " << q[2] << ", " << q[3] << ")";
                return text.str();
            }
        }
    }
    return {};
}

}  // namespace lumeq::test
