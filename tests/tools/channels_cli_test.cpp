// Which channels of a file the plug-in gets, and what becomes of the others:
// alpha is the channel the file names as alpha and nothing else; channels
// beyond colour and alpha and further images of a file reach the output
// where its format holds them, else are left out with one note for the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/tools/render_cli_fixture.hpp"

namespace lumeq::render::test {
namespace {

using OIIO::TypeDesc;

// Channel c holds (c + 1) / 8 everywhere, so each one is known by its value.
float byChannel(int, int, int c) { return static_cast<float>(c + 1) / 8; }

struct ChannelCase {
    const char* name;
    std::vector<std::string> channels;
    int alphaChannel;
    float alphaSeen;  // what the probe shows in red: the alpha the plug-in got
    std::vector<std::string> written;  // the output's channels
    std::vector<float> values;  // the output's values (Gain 1)
    const char* input = "in.exr";
    const char* output = "out.exr";
    const char* note = "";  // what the program says of the output
};

void PrintTo(const ChannelCase& c, std::ostream* os) { *os << c.name; }

class Channels : public RenderCli, public ::testing::WithParamInterface<ChannelCase> {};

TEST_P(Channels, AlphaOnlyWhenNamedAndTheRestCarried) {
    const ChannelCase& c = GetParam();
    writeTestImages(path(c.input), {channelImage(3, 2, c.channels, TypeDesc::FLOAT, byChannel, c.alphaChannel)});

    runOk({"probe", c.input, "seen.exr", "--set", "Probe=Alfa"});
    EXPECT_FLOAT_EQ(readTestImage(path("seen.exr")).at(1, 1)[0], c.alphaSeen);

    const RunResult result = run({"probe", c.input, c.output});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, c.note);
    const TestImage output = readTestImage(path(c.output));
    EXPECT_EQ(std::vector<std::string>(output.header.channelnames.begin(), output.header.channelnames.end()),
              c.written);
    // The output declares as alpha its channel A and no other.
    const auto writtenAlpha = std::find(c.written.begin(), c.written.end(), "A");
    EXPECT_EQ(output.header.alpha_channel, writtenAlpha == c.written.end() ? -1 : writtenAlpha - c.written.begin());
    ASSERT_EQ(output.channels, static_cast<int>(c.values.size()));
    for (int k = 0; k < output.channels; ++k) EXPECT_FLOAT_EQ(output.at(2, 1)[k], c.values[k]) << c.written[k];
}

INSTANTIATE_TEST_SUITE_P(
    Files, Channels,
    ::testing::Values(
        // Depth is not alpha: the image is opaque and Z comes back as it was.
        ChannelCase{
            "DepthIsNotAlpha", {"R", "G", "B", "Z"}, -1, 1.0f, {"R", "G", "B", "Z"}, {0.125f, 0.25f, 0.375f, 0.5f}},
        // Two channels are red and green, not grey and alpha; blue is 0.
        ChannelCase{"RedAndGreen", {"R", "G"}, -1, 1.0f, {"R", "G", "B"}, {0.125f, 0.25f, 0.0f}},
        ChannelCase{"AlphaAndDepth",
                    {"R", "G", "B", "A", "Z"},
                    3,
                    0.5f,
                    {"R", "G", "B", "A", "Z"},
                    {0.125f, 0.25f, 0.375f, 0.5f, 0.625f}},
        // Alpha found by its name wherever it is.
        ChannelCase{"AlphaFirst", {"A", "R", "G", "B"}, 0, 0.125f, {"R", "G", "B", "A"}, {0.25f, 0.375f, 0.5f, 0.125f}},
        // (OpenEXR keeps channels sorted by name.)
        ChannelCase{"LayersCarried",
                    {"R", "G", "B", "N.x", "diffuse.R"},
                    -1,
                    1.0f,
                    {"R", "G", "B", "N.x", "diffuse.R"},
                    {0.125f, 0.25f, 0.375f, 0.5f, 0.625f}},
        // A fourth channel the file does not declare alpha stays what it was,
        // in a format that has a place for alpha too.
        ChannelCase{"UndeclaredFourthChannelOfATiff",
                    {"R", "G", "B", "channel3"},
                    -1,
                    1.0f,
                    {"R", "G", "B", "channel3"},
                    {0.125f, 0.25f, 0.375f, 0.5f},
                    "in.tif",
                    "out.tif"},
        // TIFF keeps the channels but not their names: said, not lost silently.
        ChannelCase{"LayerNamesIntoATiff",
                    {"R", "G", "B", "A", "depth.Z"},
                    3,
                    0.5f,
                    {"R", "G", "B", "A", "channel4"},
                    {0.125f, 0.25f, 0.375f, 0.5f, 0.625f},
                    "in.exr",
                    "out.tif",
                    "lumeq-render: note: tiff files keep no channel names; depth.Z read back as channel4\n"}),
    [](const ::testing::TestParamInfo<ChannelCase>& info) { return std::string(info.param.name); });

// OpenImageIO's GIF reader declares alpha past the last channel; the channel
// it names A is alpha all the same: the plug-in is told the frame has alpha
// (not that it is opaque), and a GIF keeps it without a word about channels
// left out. (OpenImageIO writes GIFs opaque, so the values show nothing.)
TEST_F(RenderCli, GifAlphaIsAlpha) {
    writeTestImages(path("in.gif"), {channelImage(4, 2, {"R", "G", "B", "A"}, TypeDesc::UINT8, byChannel, 3)});
    runOk({"probe", "in.gif", "seen.exr", "--set", "Probe=2"});
    EXPECT_NE(readTestImage(path("seen.exr")).at(0, 0)[0], 0.0f) << "the frame was given as opaque";

    runOk({"probe", "in.gif", "out.gif"});
    EXPECT_EQ(readTestImage(path("out.gif")).channels, 4);
}

// A PNG cannot hold depth: it is left out with one note for the whole run.
TEST_F(RenderCli, ChannelsAFormatCannotHoldAreNotedOnce) {
    for (const char* name : {"in.0001.exr", "in.0002.exr"}) {
        writeTestImages(path(name), {channelImage(3, 2, {"R", "G", "B", "Z"}, TypeDesc::HALF, byChannel)});
    }
    const RunResult result = run({"probe", "in.####.exr", "out.####.png"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "lumeq-render: note: png files cannot hold channels beyond colour and alpha; Z left out\n");
    EXPECT_EQ(readTestImage(path("out.0002.png")).channels, 3);

    EXPECT_EQ(run({"probe", "in.####.exr", "quiet.####.png", "--quiet"}).err, "");
}

// The second part of a two-part EXR comes through unchanged to an EXR, and is
// noted as left out in a PNG.
TEST_F(RenderCli, FurtherPartsAreCarriedOrNoted) {
    TestImage beauty = channelImage(3, 2, {"R", "G", "B"}, TypeDesc::HALF, byChannel);
    beauty.header.attribute("name", "beauty");
    TestImage depth = channelImage(5, 4, {"Z"}, TypeDesc::FLOAT, [](int x, int y, int) { return 10.0f * x + y; });
    depth.header.attribute("name", "depth");
    depth.header.full_width = 3;  // the parts of one EXR share their display window
    depth.header.full_height = 2;
    writeTestImages(path("in.exr"), {beauty, depth});

    runOk({"probe", "in.exr", "out.exr", "--set", "Gain=2"});
    ASSERT_EQ(imageCount(path("out.exr")), 2);
    EXPECT_FLOAT_EQ(readTestImage(path("out.exr")).at(0, 0)[0], 0.25f);
    const TestImage carried = readTestImage(path("out.exr"), 1);
    EXPECT_EQ(carried.width, 5);
    EXPECT_EQ(carried.header.channelnames[0], "Z");
    EXPECT_FLOAT_EQ(carried.at(4, 3)[0], 43.0f);

    const RunResult png = run({"probe", "in.exr", "out.png"});
    EXPECT_EQ(png.exitCode, 0) << png.err;
    EXPECT_EQ(png.err, "lumeq-render: note: png files hold one image; the input's 1 further image(s) left out\n");
}

// A 10-bit DPX goes back as a 10-bit DPX.
TEST_F(RenderCli, TenBitDpxStaysTenBit) {
    TestImage plate = channelImage(4, 2, {"R", "G", "B"}, TypeDesc::UINT16, byChannel);
    plate.header.attribute("oiio:BitsPerSample", 10);
    writeTestImages(path("in.dpx"), {plate});
    runOk({"probe", "in.dpx", "out.dpx"});
    const TestImage output = readTestImage(path("out.dpx"));
    EXPECT_EQ(output.header.get_int_attribute("oiio:BitsPerSample"), 10);
    EXPECT_NEAR(output.at(3, 1)[2], 0.375f, 1.0f / 1023);
}

struct FlattenCase {
    const char* name;
    const char* input;
    bool straight;
    Pixel stored;
};

void PrintTo(const FlattenCase& c, std::ostream* os) { *os << c.name; }

class Flatten : public RenderCli, public ::testing::WithParamInterface<FlattenCase> {};

// A format without alpha gets the colour over black, whether the input stored
// it straight or premultiplied: the same picture gives the same JPEG.
TEST_P(Flatten, FormatWithoutAlphaGetsColourOverBlack) {
    const FlattenCase& c = GetParam();
    writeTestImage(
        path(c.input), 2, 2, 4, TypeDesc::UINT16, [&](int, int) { return c.stored; }, {}, c.straight);
    runOk({"probe", c.input, "out.jpg"});
    const TestImage output = readTestImage(path("out.jpg"));
    ASSERT_EQ(output.channels, 3);
    EXPECT_NEAR(output.at(1, 1)[0], 0.4f, 0.02f);
    EXPECT_NEAR(output.at(1, 1)[1], 0.2f, 0.02f);
    EXPECT_NEAR(output.at(1, 1)[2], 0.1f, 0.02f);
}

INSTANTIATE_TEST_SUITE_P(Inputs, Flatten,
                         ::testing::Values(FlattenCase{"StraightPng", "in.png", true, {0.8f, 0.4f, 0.2f, 0.5f}},
                                           FlattenCase{"PremultipliedExr", "in.exr", false, {0.4f, 0.2f, 0.1f, 0.5f}},
                                           FlattenCase{"StraightTiff", "in.tif", true, {0.8f, 0.4f, 0.2f, 0.5f}}),
                         [](const ::testing::TestParamInfo<FlattenCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace lumeq::render::test
