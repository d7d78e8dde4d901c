// Image files through the program: formats and bit depths, channels, alpha
// association, row order and metadata, each through the probe plug-in.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/tools/render_cli_fixture.hpp"

namespace lumeq::render::test {
namespace {

using OIIO::TypeDesc;

struct FormatCase {
    const char* name;
    const char* input;
    TypeDesc inputType;
    int inputChannels;
    const char* output;
    TypeDesc outputType;
    int outputChannels;
    float tolerance;  // JPEG is lossy; half rounds 8-bit codes
};

// Test names in listings show the case, not its bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class FormatRoundTrip : public RenderCli, public ::testing::WithParamInterface<FormatCase> {};

// The probe halves the colour: every stored value must come back halved, in
// the expected data type and channels, with the input's metadata.
TEST_P(FormatRoundTrip, KeepsDepthChannelsAndMetadata) {
    const FormatCase& c = GetParam();
    writeTestImage(path(c.input), 6, 4, c.inputChannels, c.inputType, gradientPixel,
                   {{"ImageDescription", "lumeq test frame"}, {"Artist", "Lumeq"}});
    const TestImage input = readTestImage(path(c.input));

    runOk({"probe", c.input, c.output, "--set", "Gain=0.5"});

    const TestImage output = readTestImage(path(c.output));
    EXPECT_EQ(output.header.format, c.outputType) << output.header.format.c_str();
    ASSERT_EQ(output.channels, c.outputChannels);
    ASSERT_EQ(output.width, 6);
    ASSERT_EQ(output.height, 4);
    EXPECT_EQ(output.header.get_string_attribute("ImageDescription"), "lumeq test frame");
    EXPECT_EQ(output.header.get_string_attribute("Artist"), "Lumeq");

    const bool inputGrey = c.inputChannels <= 2;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            for (int channel = 0; channel < c.outputChannels; ++channel) {
                float expected = 0;
                if (channel == 3) {
                    expected = input.at(x, y)[c.inputChannels - 1];  // alpha stays
                } else {
                    expected = 0.5f * input.at(x, y)[inputGrey ? 0 : channel];
                }
                ASSERT_NEAR(output.at(x, y)[channel], expected, c.tolerance)
                    << "pixel " << x << "," << y << " channel " << channel;
            }
        }
    }
    EXPECT_TRUE(leftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FormatRoundTrip,
    ::testing::Values(
        FormatCase{"Png8", "in.png", TypeDesc::UINT8, 4, "out.png", TypeDesc::UINT8, 4, 0.0f},
        FormatCase{"Png16Rgb", "in.png", TypeDesc::UINT16, 3, "out.png", TypeDesc::UINT16, 3, 0.0f},
        FormatCase{"GreyGainsColour", "in.png", TypeDesc::UINT8, 1, "out.png", TypeDesc::UINT8, 3, 0.0f},
        FormatCase{"GreyAlpha", "in.png", TypeDesc::UINT8, 2, "out.png", TypeDesc::UINT8, 4, 0.0f},
        FormatCase{"ExrHalf", "in.exr", TypeDesc::HALF, 4, "out.exr", TypeDesc::HALF, 4, 0.0f},
        FormatCase{"ExrFloatRgb", "in.exr", TypeDesc::FLOAT, 3, "out.exr", TypeDesc::FLOAT, 3, 0.0f},
        FormatCase{"Tiff16", "in.tif", TypeDesc::UINT16, 4, "out.tif", TypeDesc::UINT16, 4, 0.0f},
        FormatCase{"TiffFloat", "in.tif", TypeDesc::FLOAT, 3, "out.tif", TypeDesc::FLOAT, 3, 0.0f},
        FormatCase{"Jpeg", "in.jpg", TypeDesc::UINT8, 3, "out.jpg", TypeDesc::UINT8, 3, 0.08f},
        FormatCase{"HalfToPng16", "in.exr", TypeDesc::HALF, 4, "out.png", TypeDesc::UINT16, 4, 1.0f / 65535},
        FormatCase{"Png8ToHalf", "in.png", TypeDesc::UINT8, 4, "out.exr", TypeDesc::HALF, 4, 1e-3f},
        FormatCase{"FloatToJpegDropsAlpha", "in.exr", TypeDesc::FLOAT, 4, "out.jpg", TypeDesc::UINT8, 3, 0.08f},
        FormatCase{"Png16ToTiff16", "in.png", TypeDesc::UINT16, 3, "out.tif", TypeDesc::UINT16, 3, 0.0f},
        FormatCase{"SameFileInPlace", "in.png", TypeDesc::UINT8, 3, "in.png", TypeDesc::UINT8, 3, 0.0f}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

struct ProbeCase {
    const char* name;
    const char* input;
    TypeDesc type;
    int channels;
    bool straightAlpha;  // the file stores colour not multiplied by alpha
    const char* probe;  // what the probe shows in red
    float expectedRed;
};

// Test names in listings show the case, not its bytes.
void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

class WhatThePluginIsTold : public RenderCli, public ::testing::WithParamInterface<ProbeCase> {};

// RGB and grey files reach the plug-in with an opaque alpha, and the clip's
// premultiplication follows the file's alpha association.
TEST_P(WhatThePluginIsTold, AlphaAndPremultiplication) {
    const ProbeCase& c = GetParam();
    const auto halfCovered = [](int x, int y) {
        Pixel p = gradientPixel(x, y);
        p[3] = 0.5f;
        return p;
    };
    writeTestImage(path(c.input), 3, 2, c.channels, c.type, halfCovered, {}, c.straightAlpha);

    runOk({"probe", c.input, "out.exr", "--set", std::string("Probe=") + c.probe});

    const TestImage output = readTestImage(path("out.exr"));
    const float alpha = output.channels == 4 ? output.at(0, 0)[3] : 1.0f;
    // OpenEXR stores premultiplied colour, so a straight result comes back multiplied.
    const float stored = c.straightAlpha ? c.expectedRed * alpha : c.expectedRed;
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) EXPECT_NEAR(output.at(x, y)[0], stored, 1e-3f) << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, WhatThePluginIsTold,
    ::testing::Values(ProbeCase{"RgbGainsOpaqueAlpha", "in.png", TypeDesc::UINT8, 3, false, "Alfa", 1.0f},
                      ProbeCase{"GreyGainsOpaqueAlpha", "in.tif", TypeDesc::UINT16, 1, false, "Alfa", 1.0f},
                      ProbeCase{"RgbIsOpaque", "in.png", TypeDesc::UINT8, 3, false, "Pré-multiplicação", 0.0f},
                      ProbeCase{"PngAlphaIsStraight", "in.png", TypeDesc::UINT8, 4, true, "Pré-multiplicação", 0.5f},
                      ProbeCase{"ExrAlphaIsPremultiplied", "in.exr", TypeDesc::FLOAT, 4, false, "Pré-multiplicação",
                                1.0f},
                      ProbeCase{"AlphaReachesThePlugin", "in.exr", TypeDesc::FLOAT, 4, false, "Alfa", 0.5f}),
    [](const ::testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

// Straight colour stays straight between formats that store it, and becomes
// premultiplied (and back) only where a format demands it.
TEST_F(RenderCli, AlphaAssociationSurvivesEachWay) {
    const auto straight = [](int, int) { return Pixel{0.8f, 0.4f, 0.2f, 0.5f}; };
    writeTestImage(path("straight.png"), 2, 2, 4, TypeDesc::UINT16, straight, {}, true);
    const auto premultiplied = [](int, int) { return Pixel{0.4f, 0.2f, 0.1f, 0.5f}; };
    writeTestImage(path("premultiplied.exr"), 2, 2, 4, TypeDesc::FLOAT, premultiplied);

    runOk({"probe", "straight.png", "straight-out.png"});
    runOk({"probe", "straight.png", "straight-out.exr"});
    runOk({"probe", "premultiplied.exr", "premultiplied-out.png"});

    const float tolerance = 2.0f / 65535;
    const TestImage png = readTestImage(path("straight-out.png"));
    EXPECT_NEAR(png.at(1, 1)[0], 0.8f, tolerance);
    EXPECT_NEAR(png.at(1, 1)[3], 0.5f, tolerance);
    const TestImage exr = readTestImage(path("straight-out.exr"));
    EXPECT_NEAR(exr.at(1, 1)[0], 0.4f, tolerance);
    EXPECT_NEAR(exr.at(1, 1)[3], 0.5f, tolerance);
    const TestImage back = readTestImage(path("premultiplied-out.png"));
    EXPECT_NEAR(back.at(1, 1)[0], 0.8f, tolerance);
    EXPECT_NEAR(back.at(1, 1)[1], 0.4f, tolerance);
}

// Files keep their top row first; OFX counts rows upward. The probe paints
// each row with its OFX height, so the file's top row must be the highest.
TEST_F(RenderCli, RowsReachThePluginBottomUp) {
    writeTestImage(path("in.exr"), 3, 5, 3, TypeDesc::FLOAT, gradientPixel);
    runOk({"probe", "in.exr", "out.exr", "--set", "Probe=Altura"});
    const TestImage output = readTestImage(path("out.exr"));
    for (int y = 0; y < 5; ++y) EXPECT_FLOAT_EQ(output.at(1, y)[0], (4 - y) / 4.0f) << "file row " << y;
}

}  // namespace
}  // namespace lumeq::render::test
