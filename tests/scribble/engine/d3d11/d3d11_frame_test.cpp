// Whole frames through the Direct3D 11 backend, with the probe kernels of
// probe_kernels.hpp: uploads, the settings record, the ink clear, the
// bindings of each kernel, every band's region, the waits, the readback copy
// and the mapping, down to the pixels written into the output.
#include "scribble/engine/compute_engine.hpp"
#include "gpu/d3d11/d3d11_api.hpp"
#include "tests/gpu/d3d11/probe_api.hpp"
#include "scribble/kernels/stroke_candidates.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace lumeq::gpu::d3d11::test {
namespace {

using namespace scribble::engine;

using Pixel = std::array<float, 4>;

// A host-style image: rows of RGBA floats, bounds at an origin of its own.
struct Image {
    int32_t width = 0, height = 0;
    OfxRectI bounds{};
    std::vector<Pixel> pixels;

    Image(int32_t w, int32_t h, int32_t x0, int32_t y0, Pixel fill)
        : width(w), height(h), bounds{x0, y0, x0 + w, y0 + h}, pixels(size_t(w) * size_t(h), fill) {}
    int32_t rowBytes() const { return width * 16; }
    Pixel& at(int32_t x, int32_t y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Blue is a small whole number that "trace" adds to the ink.
Image patternSource(int32_t w, int32_t h) {
    Image source(w, h, -3, 5, {});
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) source.at(x, y) = {float(x) + 0.25f, float(y) + 0.5f, float((x + y) % 3), 1.0f};
    return source;
}

// The 15 values after w and h: density first.
std::array<float, 15> values(float density) {
    std::array<float, 15> v{};
    v[0] = density;
    v[1] = 0.5f;
    v[2] = 0.5f;
    return v;
}

// What the probe kernels make of pixel (x, y): see probe_kernels.hpp.
Pixel expectedPixel(const Image& source, int32_t x, int32_t y, uint64_t launched, float density) {
    const Pixel& in = source.pixels[size_t(y) * size_t(source.width) + size_t(x)];
    const uint64_t index = uint64_t(y) * uint64_t(source.width) + uint64_t(x);
    const float ink = 1.0f + (index < launched ? 2.0f + in[2] : 0.0f);
    return {in[0], in[1], ink, density};
}

uint64_t launchedCandidates(int32_t w, int32_t h, float density) {
    const uint64_t n = scribble::strokeCandidateCount(uint32_t(w), uint32_t(h), density);
    return (n + 63) / 64 * 64;
}

class D3D11FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        api.replaceWithProbeKernels();
        engine = std::make_unique<ComputeEngine>("", api);
    }

    bool render(const Image& source, Image& output, const OfxRectI& window, float density, Abort abort = {}) {
        const FrameImages images{
            {reinterpret_cast<const std::byte*>(source.pixels.data()), source.bounds, source.rowBytes()},
            {reinterpret_cast<std::byte*>(output.pixels.data()), output.bounds, output.rowBytes()},
            window};
        return engine->executeFrame(images, scribble::settingsWithControls(values(density)), abort, 1);
    }

    ProbeApi api{d3d11Api()};
    std::unique_ptr<ComputeEngine> engine;
};

struct FrameCase {
    int32_t width, height;
    float density;
};

TEST_F(D3D11FrameTest, EveryBandOfEveryKernelReachesTheOutput) {
    // In this order on one engine: several bands of rows and of candidates;
    // the same pixel count transposed, which reuses the buffers; a tall
    // frame whose candidates outnumber its pixels.
    for (const FrameCase c : {FrameCase{300, 200, 0.65f}, FrameCase{200, 300, 0.0f}, FrameCase{37, 600, 1.0f}}) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " at density " << c.density);
        const Image source = patternSource(c.width, c.height);
        Image output(c.width, c.height, source.bounds.x1, source.bounds.y1, {-1, -1, -1, -1});
        ASSERT_TRUE(render(source, output, source.bounds, c.density));

        const uint64_t launched = launchedCandidates(c.width, c.height, c.density);
        int wrong = 0;
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x)
                if (output.at(x, y) != expectedPixel(source, x, y, launched, c.density) && ++wrong <= 3)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << output.at(x, y)[0] << ", "
                                  << output.at(x, y)[1] << ", " << output.at(x, y)[2] << ", " << output.at(x, y)[3];
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(D3D11FrameTest, AnAbortedFrameWritesNothingAndTheNextFrameIsWhole) {
    const Image source = patternSource(120, 300);
    const Pixel untouched{-1, -1, -1, -1};
    Image output(120, 300, source.bounds.x1, source.bounds.y1, untouched);

    // Stops a few questions in, with device work under way.
    struct StopAfter {
        int remaining;
        static bool ask(void* self) { return --static_cast<StopAfter*>(self)->remaining < 0; }
    };
    for (int questions : {2, 5, 12}) {
        SCOPED_TRACE(questions);
        StopAfter stop{questions};
        EXPECT_FALSE(render(source, output, source.bounds, 0.65f, {&StopAfter::ask, &stop}));
        for (const Pixel& p : output.pixels) ASSERT_EQ(p, untouched);
    }

    ASSERT_TRUE(render(source, output, source.bounds, 0.65f));
    const uint64_t launched = launchedCandidates(120, 300, 0.65f);
    for (int32_t y = 0; y < 300; ++y)
        for (int32_t x = 0; x < 120; ++x) ASSERT_EQ(output.at(x, y), expectedPixel(source, x, y, launched, 0.65f));
}

}  // namespace
}  // namespace lumeq::gpu::d3d11::test
