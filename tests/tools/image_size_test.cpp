// The size a header claims, checked before anything is allocated for it.
#include <gtest/gtest.h>

#include "tools/lumeq_render/image_file.hpp"

namespace lumeq::render {
namespace {

TEST(ImageSize, RefusedBeyondTheSideLimitOrTheBudget) {
    constexpr std::size_t kGiB = std::size_t{1} << 30;
    struct Case {
        int width, height, channels;
        std::size_t budget;
        bool accepted;
    } const cases[] = {
        {1920, 1080, 4, kGiB, true},     {16384, 16, 3, kGiB, true},
        {16385, 16, 3, kGiB, false},  // one past the side limit
        {16, 20000, 3, kGiB, false},     {8192, 8192, 4, kGiB, false},  // about 6 GiB of buffers in 1 GiB
        {8192, 8192, 4, 8 * kGiB, true}, {64, 64, 5000, kGiB, false},  // absurd channel count
    };
    for (const Case& c : cases) {
        const OIIO::ImageSpec header(c.width, c.height, c.channels, OIIO::TypeDesc::UINT8);
        EXPECT_EQ(sizeRefusal(header, c.budget).empty(), c.accepted)
            << c.width << "x" << c.height << "x" << c.channels << ": " << sizeRefusal(header, c.budget);
    }
}

}  // namespace
}  // namespace lumeq::render
