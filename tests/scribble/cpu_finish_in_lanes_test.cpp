// The CPU device's "finish" in vector lanes gives the bytes of the kernel
// text compiled as C++, at every vector width this processor runs: frames
// thin, tiny, with rows that are not a multiple of any width's lanes, bands
// that start mid-frame and whole frames in one band; every style, premultiplied or not, amounts 0,
// 0.5, 1 and past them; sources with every kind of value a host may hand
// over, and ink from none to the buffer's largest.
#include <gtest/gtest.h>

#include <cstdint>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "gpu/cpu/cpu_api.hpp"
#include "scribble/kernels/cpu_finish_seams.hpp"
#include "simd/simd_seams.hpp"
#include "simd/simd_width.hpp"
#include "tests/scribble/kernel_runner.hpp"

namespace lumeq::scribble {
namespace {

using reference::Float4;
using reference::Image;
using reference::Ink;

struct FinishFrame {
    const char* name;
    uint32_t w, h;
    uint32_t qualityDivisor;
    uint32_t rowsPerBand = 256;
};

void PrintTo(const FinishFrame& f, std::ostream* out) { *out << f.name; }

// Ordinary colours, and in about one channel in six a value that is not
// one: NaN, infinities, negatives, over 1, the largest float; alpha 0,
// tiny, at and about the threshold below which nothing is divided by it.
Image makeSource(const FinishFrame& f) {
    const float inf = std::numeric_limits<float>::infinity();
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                              -std::numeric_limits<float>::quiet_NaN(),
                              inf,
                              -inf,
                              -0.75f,
                              7.5f,
                              0.0f,
                              -0.0f,
                              1e-7f,
                              1e-6f,
                              1.0000001e-6f,
                              std::numeric_limits<float>::max(),
                              std::numeric_limits<float>::denorm_min()};
    std::mt19937 random(f.w * 7919u + f.h);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    Image image(size_t{f.w} * f.h);
    for (Float4& p : image) {
        p = {unit(random), unit(random), unit(random), unit(random) < 0.15f ? 0.0f : unit(random)};
        float* channels[] = {&p.x, &p.y, &p.z, &p.w};
        for (float* c : channels)
            if (unit(random) < 0.16f) *c = specials[random() % std::size(specials)];
    }
    return image;
}

// No ink, the largest ink, ink near where the cover's exp stops (e^-104 and
// the subnormal results above it), integers past 2^24 that round to a float,
// and anything between.
Ink makeInk(const FinishFrame& f) {
    const uint32_t specials[] = {0u,        1u,          4096u,       0xFFFFFFFFu, 0xFFFFFF7Fu, 0x80000001u,
                                 16777217u, 16777219u,   425984u,     425983u,     425985u,     360448u,
                                 389120u,   4096u * 87u, 4096u * 89u, 1u << 31};
    std::mt19937 random(f.w * 131u + f.h * 17u + 5u);
    Ink ink(size_t{f.w} * f.h);
    for (uint32_t& v : ink) {
        switch (random() % 4) {
            case 0: v = specials[random() % std::size(specials)]; break;
            case 1: v = static_cast<uint32_t>(random()); break;
            default: v = static_cast<uint32_t>(random() % 20000u); break;
        }
    }
    return ink;
}

enum Style { kPaper, kLightOnDark, kOverTheFrame };

struct Look {
    Style style;
    bool premultiplied;
    float amount;
};

Settings settingsFor(const FinishFrame& f, const Look& look) {
    Settings s{};
    s.w = f.w;
    s.h = f.h;
    s.amount = look.amount;
    s.style = static_cast<float>(look.style);
    s.premult = look.premultiplied ? 1.0f : 0.0f;
    s.lr = 0.07f, s.lg = 0.9f, s.lb = 1.25f;
    s.br = 0.96f, s.bg = -0.1f, s.bb = 0.33f;
    setRenderScale(s, {});
    return s;
}

// The same bits, or both NaN. Where an operation's two operands are both NaN,
// which one the result keeps (its sign and payload) is the processor's choice
// of operand order, and the compiler's: the kernel text itself gives other
// NaN bits in another build (the sanitizer trees' does).
bool sameChannel(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

bool samePixel(const Float4& a, const Float4& b) {
    return sameChannel(a.x, b.x) && sameChannel(a.y, b.y) && sameChannel(a.z, b.z) && sameChannel(a.w, b.w);
}

// Every look on the frame: the lanes at each width against the kernel text;
// the number of pixels that differ in any byte (but for NaN against NaN).
size_t expectSameBytes(test::KernelRunner& runner, const FinishFrame& f) {
    const Image source = makeSource(f);
    const Ink ink = makeInk(f);
    std::vector<Look> looks;
    for (const Style style : {kPaper, kLightOnDark, kOverTheFrame})
        for (const bool premultiplied : {false, true})
            for (const float amount : {0.0f, 0.5f, 1.0f}) looks.push_back({style, premultiplied, amount});
    // Past the control's range: the text's lerp extrapolates, and a NaN amount is not "0 or less".
    looks.push_back({kOverTheFrame, true, -0.25f});
    looks.push_back({kPaper, false, 1.5f});
    looks.push_back({kOverTheFrame, false, std::numeric_limits<float>::quiet_NaN()});
    size_t differing = 0;
    for (const Look& look : looks) {
        const Settings s = settingsFor(f, look);
        detail::useCpuFinishForm(detail::CpuFinishForm::kernelText);
        const Image expected = runner.finish(source, ink, s, f.qualityDivisor, f.rowsPerBand);
        detail::useCpuFinishForm(detail::CpuFinishForm::inLanes);
        for (const simd::SimdWidth width : simd::kAllSimdWidths) {
            if (!simd::detail::forceSimdWidth(width)) continue;  // not on this processor or build
            const Image got = runner.finish(source, ink, s, f.qualityDivisor, f.rowsPerBand);
            simd::detail::stopForcingSimdWidth();
            EXPECT_EQ(got.size(), expected.size());
            for (size_t i = 0; i < got.size() && i < expected.size(); ++i)
                if (!samePixel(got[i], expected[i]) && differing++ < 5)
                    ADD_FAILURE() << f.name << " at " << simd::simdWidthName(width) << ", style " << look.style
                                  << (look.premultiplied ? " premultiplied" : "") << ", amount " << look.amount
                                  << ": pixel (" << i % f.w << ", " << i / f.w << ") lanes " << got[i].x << " "
                                  << got[i].y << " " << got[i].z << " " << got[i].w << ", kernel text " << expected[i].x
                                  << " " << expected[i].y << " " << expected[i].z << " " << expected[i].w << "; source "
                                  << source[i].x << " " << source[i].y << " " << source[i].z << " " << source[i].w
                                  << ", ink " << ink[i];
        }
    }
    return differing;
}

class CpuFinishInLanes : public ::testing::TestWithParam<FinishFrame> {
protected:
    void TearDown() override {
        detail::useCpuFinishForm(detail::CpuFinishForm::inLanes);
        simd::detail::stopForcingSimdWidth();
    }
};

TEST_P(CpuFinishInLanes, BytesAreTheKernelTexts) {
    test::KernelRunner runner(gpu::cpu::cpuApi());
    EXPECT_EQ(expectSameBytes(runner, GetParam()), 0u);
}

const FinishFrame kFrames[] = {
    {"OnePixel", 1, 1, 1},
    {"TwoByThree", 2, 3, 2},
    {"OneRow", 301, 1, 4},
    {"OneColumn", 1, 301, 1},
    {"ThinRows", 517, 3, 2},
    // One lane short of, at, and one past each width's block and a group's 16 columns.
    {"Three", 3, 5, 1},
    {"Fifteen", 15, 9, 4},
    {"Sixteen", 16, 16, 1},
    {"Seventeen", 17, 18, 2},
    {"ThirtyThree", 33, 7, 4},
    {"OddSize", 67, 45, 1},
    {"SmallBands", 83, 61, 2, 16},
    {"OverlappingBands", 50, 70, 4, 7},
    {"HDRows", 1918, 271, 4},
    // The workers claim strips of whole rows: a device without a watchdog
    // runs a frame of up to 2^23 pixels in one band.
    {"WholeFrameInOneBand", 211, 700, 2, 704},
    {"TallFrameInOneBand", 5, 4099, 1, 4112},
};
INSTANTIATE_TEST_SUITE_P(Frames, CpuFinishInLanes, ::testing::ValuesIn(kFrames),
                         [](const ::testing::TestParamInfo<FinishFrame>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace lumeq::scribble
