// The layout rule every image a host hands over must pass, at its edges: the
// sizes, the pixels behind them and the row stride, in arithmetic wide enough
// for the largest values a host can give.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "frame/image_layout.hpp"

namespace lumeq {
namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

struct LayoutCase {
    const char* what;
    std::int64_t width, height;
    std::int32_t rowBytes;
    bool hasData;
    std::int32_t pixelBytes;
    bool shapeAcceptable;  // sizes and data alone
    bool acceptable;  // rows apart as well
};

TEST(ImageLayoutRule, AcceptsExactlyTheLayoutsThatStayInsideTheirMemory) {
    const LayoutCase cases[] = {
        {"tight rows", 4, 3, 64, true, 16, true, true},
        {"padded rows", 4, 3, 68, true, 16, true, true},
        {"top-down rows", 4, 3, -64, true, 16, true, true},
        {"rows a byte short", 4, 3, 63, true, 16, true, false},
        {"top-down rows a byte short", 4, 3, -63, true, 16, true, false},
        {"zero stride with pixels", 4, 3, 0, true, 16, true, false},
        {"a stride that is a row of smaller pixels", 4, 3, 16, true, 4, true, true},
        {"the same stride for larger pixels", 4, 3, 16, true, 16, true, false},
        {"zero width, zero stride", 0, 3, 0, true, 16, true, true},
        {"zero height", 4, 0, 64, true, 16, true, true},
        {"zero height, rows closer than a row", 4, 0, 0, true, 16, true, false},
        {"null data, zero width", 0, 3, 0, false, 16, true, true},
        {"null data, zero height", 4, 0, 64, false, 16, true, true},
        {"null data with pixels", 4, 3, 64, false, 16, false, false},
        {"negative width", -1, 3, 64, true, 16, false, false},
        {"negative height", 4, -1, 64, true, 16, false, false},
        {"tallest height", 1, kMax, 16, true, 16, true, true},
        {"height past int32", 1, std::int64_t{kMax} + 1, 16, true, 16, false, false},
        {"width past int32", std::int64_t{kMax} + 1, 1, kMax, true, 16, false, false},
        // A row of 2^31 bytes: past INT32_MAX, reached only by |INT32_MIN|.
        {"a row only INT32_MIN spans", std::int64_t{1} << 27, 2, kMin, true, 16, true, true},
        {"a row INT32_MAX misses by a byte", std::int64_t{1} << 27, 2, kMax, true, 16, true, false},
        // width * 16 wraps to -16 in 32 bits, which any stride would pass.
        {"a row whose size overflows 32 bits", kMax, 1, kMax, true, 16, true, false},
        {"widest row of one-byte pixels", kMax, 1, kMax, true, 1, true, true},
    };
    const char pixel = 0;
    for (const LayoutCase& c : cases) {
        const ImageLayout layout{c.width, c.height, c.rowBytes, c.hasData ? &pixel : nullptr};
        EXPECT_EQ(imageShapeAcceptable(layout), c.shapeAcceptable) << c.what;
        EXPECT_EQ(imageLayoutAcceptable(layout, c.pixelBytes), c.acceptable) << c.what;
        if (c.shapeAcceptable) {
            EXPECT_EQ(rowsApart(layout, c.pixelBytes), c.acceptable) << c.what;
        }
    }
}

}  // namespace
}  // namespace lumeq
