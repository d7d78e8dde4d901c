// The CPU device's "flow" by tables gives the field of the kernel text
// compiled as C++, bit for bit, on frames that stress the tables: tiny and
// thin images, taps clamped at every edge, reaches that are not whole pixels
// (render scales, frame sizes far from 1080), premultiplied sources with
// zero alpha, values that are not numbers or out of range, bands that start
// mid-frame or overlap, bands cut into the strips the workers claim, and
// whole frames in one band.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "gpu/cpu/cpu_api.hpp"
#include "scribble/kernels/cpu_flow_seams.hpp"
#include "simd/simd_seams.hpp"
#include "simd/simd_width.hpp"
#include "tests/scribble/kernel_runner.hpp"

namespace lumeq::scribble {
namespace {

using reference::Float4;
using reference::Image;

enum class Picture { smooth, wild };

struct FlowCase {
    const char* name;
    uint32_t w, h;
    RenderScale scale;
    Picture picture;
    bool premultiplied;
    uint32_t rowsPerBand = 256;
    // Overrides of the full frame's size (0: w / scale, h / scale).
    float frameW = 0.0f, frameH = 0.0f;
};

void PrintTo(const FlowCase& c, std::ostream* out) { *out << c.name; }

// Edges in every direction; with Picture::wild also every kind of value the
// host may hand over: NaN, infinities, negatives, over 1, alpha 0 and tiny.
Image makePicture(const FlowCase& c) {
    Image image(size_t{c.w} * c.h);
    std::mt19937 random(c.w * 7919u + c.h);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              -0.75f,
                              7.5f,
                              1e-7f,
                              0.0f,
                              -0.0f,
                              std::numeric_limits<float>::max()};
    for (uint32_t y = 0; y < c.h; ++y)
        for (uint32_t x = 0; x < c.w; ++x) {
            const float u = static_cast<float>(x) / 37.0f, v = static_cast<float>(y) / 23.0f;
            const float tone = 0.5f + 0.5f * std::sin(3.0f * u + 2.0f * std::sin(v));
            Float4 p{tone, 0.8f * tone + 0.2f * unit(random), 1.0f - tone, 1.0f};
            if (c.picture == Picture::wild) {
                p.w = unit(random) < 0.2f ? 0.0f : unit(random);
                if (unit(random) < 0.1f) p.x = specials[random() % std::size(specials)];
                if (unit(random) < 0.05f) p.y = specials[random() % std::size(specials)];
                if (unit(random) < 0.05f) p.w = specials[random() % std::size(specials)];
                if (unit(random) < 0.1f) p.z = 3.0f * unit(random) - 1.0f;
            }
            image[size_t{y} * c.w + x] = p;
        }
    return image;
}

Settings settingsFor(const FlowCase& c) {
    Settings s{};
    s.w = c.w;
    s.h = c.h;
    s.premult = c.premultiplied ? 1.0f : 0.0f;
    setRenderScale(s, c.scale);
    if (c.frameW > 0.0f) s.frameW = c.frameW;
    if (c.frameH > 0.0f) s.frameH = c.frameH;
    return s;
}

uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }

// The tables, with the luminance from rows at every vector width this
// processor runs and from the source, against the kernel text on the CPU
// device; the number of differing components.
size_t expectSameField(test::KernelRunner& runner, const FlowCase& c) {
    const Image source = makePicture(c);
    const Settings s = settingsFor(c);
    detail::useCpuFlowForm(detail::CpuFlowForm::kernelText);
    const Image expected = runner.flow(source, s, c.rowsPerBand);
    size_t differing = 0;
    struct Form {
        detail::CpuFlowForm form;
        simd::SimdWidth width;
    };
    std::vector<Form> forms{{detail::CpuFlowForm::byTablesFromSource, simd::SimdWidth::scalar}};
    for (const simd::SimdWidth width : simd::kAllSimdWidths) forms.push_back({detail::CpuFlowForm::byTables, width});
    for (const Form& f : forms) {
        if (!simd::detail::forceSimdWidth(f.width)) continue;  // not on this processor or build
        detail::useCpuFlowForm(f.form);
        const Image field = runner.flow(source, s, c.rowsPerBand);
        simd::detail::stopForcingSimdWidth();
        EXPECT_EQ(field.size(), expected.size());
        const std::string formName = f.form == detail::CpuFlowForm::byTables
                                         ? std::string("tables at ") + simd::simdWidthName(f.width)
                                         : std::string("tables from the source");
        for (size_t i = 0; i < field.size() && i < expected.size(); ++i) {
            const Float4 &a = field[i], &b = expected[i];
            const float got[4] = {a.x, a.y, a.z, a.w}, want[4] = {b.x, b.y, b.z, b.w};
            for (int k = 0; k < 4; ++k)
                if (bits(got[k]) != bits(want[k]) && differing++ < 5)
                    ADD_FAILURE() << c.name << " pixel (" << i % c.w << ", " << i / c.w << ") component " << k << ": "
                                  << formName << " " << got[k] << ", kernel text " << want[k];
        }
    }
    return differing;
}

class CpuFlowByTables : public ::testing::TestWithParam<FlowCase> {
protected:
    void TearDown() override {
        detail::useCpuFlowForm(detail::CpuFlowForm::byTables);
        simd::detail::stopForcingSimdWidth();
    }
};

TEST_P(CpuFlowByTables, FieldIsTheKernelTexts) {
    test::KernelRunner runner(gpu::cpu::cpuApi());
    EXPECT_EQ(expectSameField(runner, GetParam()), 0u);
}

// A tap moves by a pixel where its position's last bit carries it across a
// whole number, so a position summed in another order shows only at some
// reaches: sweep many, with the render scales that make them uneven.
TEST(CpuFlowByTablesReaches, FieldIsTheKernelTextsAtEveryReach) {
    test::KernelRunner runner(gpu::cpu::cpuApi());
    const RenderScale scales[] = {{1.0f, 1.0f}, {0.5f, 1.0f / 3.0f}, {0.7f, 0.9f}, {1.3f, 0.2f}};
    size_t differing = 0;
    for (const RenderScale& scale : scales)
        for (int i = 0; i < 48; ++i) {
            // Full frames from about 300 to 8000 pixels on their short side.
            const float side = 300.0f + 163.7f * static_cast<float>(i);
            FlowCase c{"Reach", 41, 29, scale, Picture::smooth, false, 256, side * 1.5f, side};
            differing += expectSameField(runner, c);
            if (differing > 0) break;
        }
    EXPECT_EQ(differing, 0u);
    detail::useCpuFlowForm(detail::CpuFlowForm::byTables);
}

const FlowCase kCases[] = {
    {"OnePixel", 1, 1, {}, Picture::wild, true},
    {"TwoByThree", 2, 3, {}, Picture::wild, false},
    {"OneRow", 301, 1, {}, Picture::wild, true},
    {"OneColumn", 1, 301, {}, Picture::wild, false},
    {"TwoRows", 517, 2, {}, Picture::smooth, false},
    {"OddSize", 67, 45, {}, Picture::wild, true},
    {"OddSizeStraight", 67, 45, {}, Picture::wild, false},
    {"SmallBands", 83, 61, {}, Picture::wild, true, 16},
    {"OverlappingBands", 50, 70, {}, Picture::smooth, false, 7},
    {"Proxy", 321, 181, {0.5f, 0.5f}, Picture::smooth, false},
    {"QuarterProxy", 241, 136, {0.25f, 0.25f}, Picture::wild, true},
    {"AnisotropicProxy", 160, 91, {1.0f, 0.5f}, Picture::wild, false},
    {"AboveFullScale", 97, 53, {2.0f, 1.5f}, Picture::wild, true},
    // A 4K-like frame's reach (6.0) and an 8K-like, uneven one on a small image.
    {"LargeFrameReach", 96, 80, {}, Picture::wild, false, 256, 3840.0f, 2160.0f},
    {"UnevenLargeReach", 90, 77, {0.37f, 0.61f}, Picture::wild, true, 256, 7701.0f, 4333.0f},
    // Taps far outside the image, every one clamped to an edge.
    {"ReachBeyondTheImage", 13, 11, {}, Picture::wild, false, 256, 1.0e6f, 2.0e6f},
    {"HD", 1918, 1080, {}, Picture::wild, true},
    // The workers take a band in strips of whole rows: strips cut by a band's
    // end, fewer strips than workers, rows far wider than a vector with the
    // clamped columns at both ends, and a tall frame one or two pixels across.
    {"BandsOfOneRow", 37, 29, {}, Picture::wild, true, 1},
    {"BandsNotWholeStrips", 129, 83, {}, Picture::smooth, false, 6},
    {"FewerStripsThanWorkers", 45, 3, {}, Picture::wild, false},
    {"WideAndShort", 4099, 5, {}, Picture::wild, true},
    {"TwoColumns", 2, 700, {}, Picture::wild, true},
    {"ThinColumnInBands", 1, 300, {}, Picture::smooth, false, 32},
    // A device without a watchdog runs a frame of up to 2^23 pixels in one
    // band: thousands of rows of tables and luminance in one dispatch.
    {"WholeFrameInOneBand", 333, 517, {}, Picture::wild, true, 528},
    {"HDInOneBand", 1918, 1080, {}, Picture::wild, false, 1088},
    {"TallFrameInOneBand", 7, 4099, {}, Picture::wild, true, 4112},
};
INSTANTIATE_TEST_SUITE_P(Frames, CpuFlowByTables, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FlowCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumeq::scribble
