// Host-owned image layouts: row strides (tight, padded, negative), the address
// of each pixel, and the guards that reveal writes outside the pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "host/image_buffer.hpp"

namespace lumeq::host {
namespace {

struct LayoutCase {
    int padding;
    RowOrder order;
    int expectedRowBytes;
};

TEST(ImageBufferTest, RowStrideAndPixelAddressFollowTheSignedFormula) {
    const OfxRectI bounds{-2, 5, 3, 9};  // 5 x 4, origin away from zero
    const LayoutCase cases[] = {
        {0, RowOrder::BottomUp, 80},
        {12, RowOrder::BottomUp, 92},
        {0, RowOrder::TopDown, -80},
        {36, RowOrder::TopDown, -116},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "padding " << c.padding << ", rowBytes " << c.expectedRowBytes);
        ImageBuffer image(bounds, {}, c.padding, c.order);
        EXPECT_EQ(image.rowBytes(), c.expectedRowBytes);
        image.fillWith([](int x, int y) { return ImageBuffer::Rgba{float(x), float(y), 0.5f, 1.0f}; });
        for (int y = bounds.y1; y < bounds.y2; ++y) {
            for (int x = bounds.x1; x < bounds.x2; ++x) {
                float raw[4];
                const std::byte* at = image.data() + static_cast<std::ptrdiff_t>(y - bounds.y1) * image.rowBytes() +
                                      static_cast<std::ptrdiff_t>(x - bounds.x1) * 16;
                std::memcpy(raw, at, sizeof raw);
                ASSERT_EQ(raw[0], float(x));
                ASSERT_EQ(raw[1], float(y));
            }
        }
        // Top-down storage: (x1, y1) is in the last row of the allocation, so the
        // top row has the lowest address.
        if (c.order == RowOrder::TopDown) {
            EXPECT_LT(image.pixelAddress(bounds.x1, bounds.y2 - 1), image.data());
        } else {
            EXPECT_GT(image.pixelAddress(bounds.x1, bounds.y2 - 1), image.data());
        }
        EXPECT_TRUE(image.guardsIntact());
    }
}

// A copy, made or assigned, has pixels of its own in the same layout: writing
// one leaves the other as it was.
TEST(ImageBufferTest, CopiesOwnTheirPixels) {
    const OfxRectI bounds{-2, 5, 3, 9};
    for (const auto& c : {LayoutCase{0, RowOrder::BottomUp, 80}, LayoutCase{36, RowOrder::TopDown, -116}}) {
        SCOPED_TRACE(testing::Message() << "rowBytes " << c.expectedRowBytes);
        ImageBuffer original(bounds, {}, c.padding, c.order);
        original.fillWith([](int x, int y) { return ImageBuffer::Rgba{float(x), float(y), 0.5f, 1.0f}; });
        const std::vector<std::byte> pixels = original.pixelBytes();
        ImageBuffer made(original);
        ImageBuffer assigned(OfxRectI{0, 0, 1, 1});
        assigned = original;
        for (ImageBuffer* copy : {&made, &assigned}) {
            EXPECT_EQ(copy->rowBytes(), c.expectedRowBytes);
            EXPECT_EQ(copy->pixelBytes(), pixels);
            copy->fill({9.0f, 9.0f, 9.0f, 9.0f});
            EXPECT_TRUE(copy->guardsIntact());
        }
        EXPECT_EQ(original.pixelBytes(), pixels);
        EXPECT_EQ(made.pixel(bounds.x1, bounds.y1), (ImageBuffer::Rgba{9.0f, 9.0f, 9.0f, 9.0f}));
        EXPECT_TRUE(original.guardsIntact());
    }
}

TEST(ImageBufferTest, GuardsRevealWritesOutsideThePixels) {
    for (RowOrder order : {RowOrder::BottomUp, RowOrder::TopDown}) {
        for (int padding : {0, 8}) {
            SCOPED_TRACE(testing::Message()
                         << "padding " << padding << (order == RowOrder::TopDown ? " top-down" : ""));
            const OfxRectI bounds{0, 0, 4, 3};
            {
                ImageBuffer image(bounds, {}, padding, order);
                // One row past the last: the kind of overrun a wrong sign makes.
                std::memset(image.data() + 3 * static_cast<std::ptrdiff_t>(image.rowBytes()), 1, 1);
                EXPECT_FALSE(image.guardsIntact());
            }
            {
                ImageBuffer image(bounds, {}, padding, order);
                // The byte before the row with the lowest address.
                std::byte* lowest = order == RowOrder::TopDown ? image.pixelAddress(0, 2) : image.data();
                std::memset(lowest - 1, 1, 1);
                EXPECT_FALSE(image.guardsIntact());
            }
            if (padding > 0) {
                ImageBuffer image(bounds, {}, padding, order);
                // Right after the last pixel of row 0, inside its padding.
                std::memset(image.pixelAddress(3, 0) + 16, 1, 1);
                EXPECT_FALSE(image.guardsIntact());
            }
        }
    }
}

// Layouts a host may hand out, byte by byte: the pixels are where the signed
// formula puts them, the lowest row starts as far off 16-byte alignment as
// asked, and the guards are every byte no pixel covers, even where rows overlap.
TEST(ImageBufferTest, AnyRowLayoutHasItsPixelsAndNothingElseOutsideTheGuards) {
    const OfxRectI bounds{-2, 5, 3, 9};  // 5 x 4: rows of 80 bytes
    const RowLayout cases[] = {
        {80, 0},  // tight
        {83, 3},  // padded by a part of a float, rows off alignment
        {-80, 7},  // top-down
        {-200, 1},  // top-down, far apart
        {40, 0},  // overlapping by half a row
        {-1, 9},  // overlapping all but a byte, top-down
        {0, 5},  // every row the same bytes
    };
    for (const RowLayout& c : cases) {
        SCOPED_TRACE(testing::Message() << "rowBytes " << c.rowBytes << ", misalign " << c.misalign);
        ImageBuffer image(bounds, c);
        EXPECT_EQ(image.rowBytes(), c.rowBytes);
        const std::byte* base = image.allBytes().data();
        std::vector<bool> covered(image.allBytes().size(), false);
        std::ptrdiff_t lowest = PTRDIFF_MAX;
        for (int y = bounds.y1; y < bounds.y2; ++y) {
            for (int x = bounds.x1; x < bounds.x2; ++x) {
                const std::byte* at = image.pixelAddress(x, y);
                ASSERT_EQ(at, image.data() + std::ptrdiff_t{y - bounds.y1} * c.rowBytes + (x - bounds.x1) * 16);
                const std::ptrdiff_t offset = at - base;
                ASSERT_GE(offset, 0);
                ASSERT_LE(offset + 16, static_cast<std::ptrdiff_t>(covered.size()));
                lowest = std::min(lowest, offset);
                for (int k = 0; k < 16; ++k) covered[static_cast<std::size_t>(offset + k)] = true;
            }
        }
        EXPECT_EQ(lowest % 16, c.misalign % 16);
        for (std::size_t i = 0; i < covered.size(); ++i) ASSERT_EQ(image.isPixelByte(i), covered[i]) << "byte " << i;
        // Pixels start as the pattern too: no write leaves them so by chance.
        const std::vector<std::byte> pixels = image.pixelBytes();
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), std::byte{0xA5}), std::ptrdiff_t{80 * 4});
        EXPECT_TRUE(image.guardsIntact());
        image.allBytes()[static_cast<std::size_t>(lowest) - 1] = std::byte{1};
        EXPECT_FALSE(image.guardsIntact());
        // Copies keep the layout, guards and all.
        const ImageBuffer copy(image);
        EXPECT_EQ(copy.allBytes(), image.allBytes());
        EXPECT_EQ(copy.rowBytes(), c.rowBytes);
    }
}

// A host may give one row a stride of any size: the storage holds its pixels
// and guards, not the stride.
TEST(ImageBufferTest, ASingleRowCostsItsPixelsWhateverItsStride) {
    for (const int rowBytes : {INT_MAX, INT_MIN, 0}) {
        ImageBuffer image({0, 0, 5, 1}, RowLayout{rowBytes, 3});
        EXPECT_LT(image.allBytes().size(), std::size_t{1024}) << rowBytes;
        EXPECT_EQ(image.pixelBytes().size(), std::size_t{80}) << rowBytes;
        EXPECT_TRUE(image.guardsIntact()) << rowBytes;
    }
}

TEST(ImageBufferTest, PixelSizeFollowsDepthAndComponents) {
    const struct {
        const char* depth;
        const char* components;
        int bytes;
    } cases[] = {
        {kOfxBitDepthFloat, kOfxImageComponentRGBA, 16}, {kOfxBitDepthByte, kOfxImageComponentRGBA, 4},
        {kOfxBitDepthShort, kOfxImageComponentRGB, 6},   {kOfxBitDepthHalf, kOfxImageComponentRGBA, 8},
        {kOfxBitDepthFloat, kOfxImageComponentAlpha, 4},
    };
    for (const auto& c : cases) {
        ImageBuffer image({0, 0, 3, 2}, {c.depth, c.components});
        EXPECT_EQ(image.bytesPerPixel(), c.bytes) << c.depth << " " << c.components;
        EXPECT_EQ(image.rowBytes(), 3 * c.bytes);
        EXPECT_FALSE(image.isFloatRgba() && c.bytes != 16);
    }
    ImageBuffer bytes({0, 0, 2, 2}, {kOfxBitDepthByte, kOfxImageComponentRGBA});
    EXPECT_THROW(bytes.pixel(0, 0), std::logic_error);
}

TEST(ImageBufferTest, ImpossibleLayoutsAreRefused) {
    EXPECT_THROW(ImageBuffer({5, 0, 4, 1}), std::invalid_argument);
    EXPECT_THROW(ImageBuffer({0, 0, 1, 1}, {}, -4), std::invalid_argument);
    EXPECT_THROW(ImageBuffer({0, 0, INT_MAX / 8, 1}), std::invalid_argument);
    EXPECT_THROW(ImageBuffer({0, 0, 1, 1}, RowLayout{16, -1}), std::invalid_argument);
    EXPECT_THROW(ImageBuffer({0, 0, 1, -1}, RowLayout{16, 0}), std::invalid_argument);
    EXPECT_THROW(ImageBuffer({0, 0, INT_MAX / 8, 1}, RowLayout{16, 0}), std::invalid_argument);
    for (const ImageBuffer& empty : {ImageBuffer({3, 3, 3, 3}), ImageBuffer({3, 3, 3, 3}, RowLayout{-16, 3})}) {
        EXPECT_EQ(empty.width(), 0);
        EXPECT_TRUE(empty.guardsIntact());
        for (std::size_t i = 0; i < empty.allBytes().size(); ++i) EXPECT_FALSE(empty.isPixelByte(i));
    }
}

}  // namespace
}  // namespace lumeq::host
