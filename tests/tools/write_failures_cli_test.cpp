// An output that cannot be written whole: the disk fills (here a file-size
// limit, which fails writes as a full disk or a quota does) in the middle of
// the frame. Every format must report it with exit 8 and one line, leave no
// temporary, and leave an older file of that name exactly as it was.
#include <gtest/gtest.h>

#include <filesystem>

#include "render_cli_fixture.hpp"

namespace lumeq::render::testing {
namespace {

using OIIO::TypeDesc;

struct FullDiskCase {
    const char* output;
};

void PrintTo(const FullDiskCase& c, std::ostream* os) { *os << c.output; }

class FullDisk : public RenderCli, public ::testing::WithParamInterface<FullDiskCase> {};

constexpr long kLimit = 24 * 1024;

TEST_P(FullDisk, FailsWithoutTouchingTheOlderFile) {
    const std::string output = GetParam().output;
    // Noise compresses badly: 160x160 is well past the limit in every format.
    writeTestImage(path("in.png"), 160, 160, 3, TypeDesc::UINT8, noisePixel);
    writeTestImage(path(output), 4, 4, 3, TypeDesc::UINT8, gradientPixel);
    ASSERT_LT(std::filesystem::file_size(path(output)), static_cast<std::uintmax_t>(kLimit));
    const std::string older = readBytes(path(output));

    RunOptions options;
    options.fileSizeLimit = kLimit;
    const RunResult result = run({"probe", "in.png", output}, options);

    EXPECT_EQ(result.exitCode, 8) << result.err;
    EXPECT_TRUE(errorLine(result).starts_with("lumeq-render: cannot write '" + output + "': ")) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(readBytes(path(output)), older);
    EXPECT_TRUE(leftovers().empty());
}

// PNG and JPEG are encoded in memory and written by the program; the others
// by their own writers and read back.
INSTANTIATE_TEST_SUITE_P(Formats, FullDisk,
                         ::testing::Values(FullDiskCase{"out.png"}, FullDiskCase{"out.jpg"}, FullDiskCase{"out.exr"},
                                           FullDiskCase{"out.tif"}, FullDiskCase{"out.bmp"}, FullDiskCase{"out.sgi"}),
                         [](const ::testing::TestParamInfo<FullDiskCase>& info) {
                             return std::filesystem::path(info.param.output).extension().string().substr(1);
                         });

// The same in a sequence: the frames before the full disk stay, the one that
// did not fit is reported, and nothing half-written remains.
TEST_F(RenderCli, FullDiskMidSequenceKeepsEarlierFrames) {
    writeTestImage(path("in.0001.png"), 4, 4, 3, TypeDesc::UINT8, gradientPixel);
    writeTestImage(path("in.0002.png"), 160, 160, 3, TypeDesc::UINT8, noisePixel);
    RunOptions options;
    options.fileSizeLimit = kLimit;
    const RunResult result = run({"probe", "in.####.png", "out.####.png"}, options);
    EXPECT_EQ(result.exitCode, 8) << result.err;
    EXPECT_EQ(errorLine(result), "lumeq-render: cannot write 'out.0002.png': File too large (1 of 2 frames written)");
    EXPECT_EQ(readTestImage(path("out.0001.png")).width, 4);
    EXPECT_FALSE(std::filesystem::exists(path("out.0002.png")));
    EXPECT_TRUE(leftovers().empty());
}

}  // namespace
}  // namespace lumeq::render::testing
