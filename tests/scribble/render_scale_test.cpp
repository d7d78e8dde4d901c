// A proxy shows the full frame's drawing, smaller: a frame rendered at a
// render scale from the picture reduced by averaging has the tone and the
// places of ink of the full frame's drawing reduced the same way, for every
// preset, at uniform scales and at scales that differ between the axes. On
// the CPU device, whatever device the suite runs: the kernels are the same
// text on every device, and the CPU device is the cheap one to run.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "gpu/cpu/cpu_api.hpp"
#include "scribble/engine/compute_engine.hpp"
#include "scribble/kernels/scribble_kernel_source.hpp"
#include "tests/scribble/coverage_measures.hpp"
#include "tests/scribble/engine_frame.hpp"
#include "tests/scribble/kernel_fixtures.hpp"

namespace lumeq::scribble::test {
namespace {

// Short side above every floor of lengths, steps and widths (324 pixels), so
// the proxies go below them.
constexpr uint32_t kFullW = 640, kFullH = 448;

// Light and dark rings over a slow gradient and a dark band: strokes in every
// direction and tones for the dark and the light styles alike.
Image picture() {
    return greyImage(kFullW, kFullH, [](float x, float y) {
        const float dx = x - 250.0f, dy = y - 200.0f;
        const float rings = 0.5f + 0.5f * std::cos(0.09f * std::sqrt(dx * dx + dy * dy));
        const float band = y > 330.0f && y < 385.0f ? 0.35f : 1.0f;
        return (0.6f * rings + 0.4f * x / float(kFullW)) * band;
    });
}

// Averages fx x fy blocks, as a host reduces a frame for its proxy.
Image reduced(const Image& full, int fx, int fy) {
    const uint32_t w = kFullW / uint32_t(fx), h = kFullH / uint32_t(fy);
    Image out(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            Float4 sum{0, 0, 0, 0};
            for (uint32_t v = y * uint32_t(fy); v < (y + 1) * uint32_t(fy); ++v)
                for (uint32_t u = x * uint32_t(fx); u < (x + 1) * uint32_t(fx); ++u) {
                    const Float4& p = full[size_t(v) * kFullW + u];
                    sum = {sum.x + p.x, sum.y + p.y, sum.z + p.z, sum.w + p.w};
                }
            const float n = float(fx * fy);
            out[size_t(y) * w + x] = {sum.x / n, sum.y / n, sum.z / n, sum.w / n};
        }
    return out;
}

std::vector<double> reduced(const std::vector<double>& full, int fx, int fy) {
    const uint32_t w = kFullW / uint32_t(fx), h = kFullH / uint32_t(fy);
    std::vector<double> out(size_t(w) * h, 0.0);
    for (uint32_t y = 0; y < h * uint32_t(fy); ++y)
        for (uint32_t x = 0; x < w * uint32_t(fx); ++x)
            out[size_t(y / uint32_t(fy)) * w + x / uint32_t(fx)] += full[size_t(y) * kFullW + x] / double(fx * fy);
    return out;
}

TEST(RenderScale, AProxyKeepsTheFullFramesToneAndPlacesOfInk) {
    engine::ComputeEngine engine(kScribbleKernelSource, gpu::cpu::cpuApi());
    const Image full = picture();
    const Values caneta = presetValues("Caneta");
    const Values linhasClaras = presetValues("Linhas claras");
    const Values rabiscoDenso = presetValues("Rabisco denso");
    const Values sobreOVideo = presetValues("Sobre o vídeo");
    struct Case {
        const char* preset;
        const Values& values;
        int fx, fy;  // the proxy's scale is 1 / fx across, 1 / fy down
        int32_t divisor;
    };
    const Case cases[] = {
        {"Caneta", caneta, 2, 2, 4},
        {"Caneta", caneta, 4, 4, 4},
        {"Caneta", caneta, 2, 4, 4},
        {"Caneta", caneta, 1, 2, 4},
        {"Linhas claras", linhasClaras, 2, 2, 4},
        {"Linhas claras", linhasClaras, 4, 4, 4},
        {"Linhas claras", linhasClaras, 2, 4, 4},
        // Full quality takes the shortest steps.
        {"Linhas claras", linhasClaras, 4, 4, 1},
        {"Rabisco denso", rabiscoDenso, 2, 2, 4},
        {"Rabisco denso", rabiscoDenso, 4, 4, 4},
        {"Rabisco denso", rabiscoDenso, 2, 4, 4},
        {"Sobre o video", sobreOVideo, 2, 2, 4},
        {"Sobre o video", sobreOVideo, 4, 4, 4},
        {"Sobre o video", sobreOVideo, 4, 2, 4},
    };
    std::map<std::pair<std::string, int32_t>, std::vector<double>> fullCoverage;
    for (const Case& c : cases) {
        const std::string what = std::string(c.preset) + " at 1/" + std::to_string(c.fx) + " x 1/" +
                                 std::to_string(c.fy) + ", quality divisor " + std::to_string(c.divisor);
        SCOPED_TRACE(what);
        std::vector<double>& whole = fullCoverage[{c.preset, c.divisor}];
        if (whole.empty()) whole = coverage(renderFrame(engine, full, kFullW, kFullH, c.values, c.divisor).ink);
        const uint32_t w = kFullW / uint32_t(c.fx), h = kFullH / uint32_t(c.fy);
        const RenderScale scale{1.0f / float(c.fx), 1.0f / float(c.fy)};
        const std::vector<double> proxy =
            coverage(renderFrame(engine, reduced(full, c.fx, c.fy), w, h, c.values, c.divisor, scale).ink);
        const std::vector<double> reference = reduced(whole, c.fx, c.fy);
        // The same on every system (the CPU device's bits are); measured at
        // -0.2 % to +4.1 % and 0.977 to 0.996. A line spread thinner over a
        // wider soft edge covers a little more for the same ink, so these
        // small, dense frames come out up to 4 % darker at a quarter.
        EXPECT_NEAR(mean(proxy), mean(reference), 0.06 * mean(reference));
        EXPECT_GT(correlation(blurred(proxy, w, h), blurred(reference, w, h)), 0.95);
    }
}

}  // namespace
}  // namespace lumeq::scribble::test
