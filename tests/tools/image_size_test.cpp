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
        {16, 20000, 3, kGiB, false},     {8192, 8192, 4, kGiB, false},  // about 2.3 GiB of buffers in 1 GiB
        {8192, 8192, 4, 8 * kGiB, true}, {64, 64, 5000, kGiB, false},  // absurd channel count
    };
    for (const Case& c : cases) {
        const OIIO::ImageSpec header(c.width, c.height, c.channels, OIIO::TypeDesc::UINT8);
        EXPECT_EQ(sizeRefusal(header, c.budget).empty(), c.accepted)
            << c.width << "x" << c.height << "x" << c.channels << ": " << sizeRefusal(header, c.budget);
    }
}

// A frame takes the plug-in's RGBA source and output as float and one copy at
// the file's own type: the largest frame fits half of a 24 GB machine (the
// budget there, 12049 MiB) unless it is float RGBA (48 bytes a pixel).
TEST(ImageSize, LargestFrameFitsHalfOfA24GBMachine) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    constexpr std::size_t kBudget = 12049 * kMiB;
    struct Case {
        int channels;
        OIIO::TypeDesc type;
        std::size_t mebibytes;
        bool accepted;
    } const cases[] = {
        {3, OIIO::TypeDesc::UINT8, 8960, true},   {4, OIIO::TypeDesc::UINT8, 9216, true},
        {4, OIIO::TypeDesc::UINT16, 10240, true}, {4, OIIO::TypeDesc::HALF, 10240, true},
        {4, OIIO::TypeDesc::FLOAT, 12288, false}, {5, OIIO::TypeDesc::HALF, 11776, true},  // a fifth channel, carried
    };
    for (const Case& c : cases) {
        OIIO::ImageSpec header(16384, 16384, c.channels, c.type);
        if (c.channels == 5) header.channelnames = {"R", "G", "B", "A", "Z"};
        if (c.channels >= 4) header.alpha_channel = 3;
        EXPECT_EQ(frameMemoryNeed(header) / kMiB, c.mebibytes) << c.channels << " " << c.type;
        EXPECT_EQ(sizeRefusal(header, kBudget).empty(), c.accepted) << sizeRefusal(header, kBudget);
    }
}

}  // namespace
}  // namespace lumeq::render
