// One frame for the engine benchmarks: a picture with edges in every direction
// and tones from dark to light, drawn with the defaults of the effect's
// controls, the whole image as bounds and window.
#pragma once

#include <array>
#include <cstdint>
#include <cmath>
#include <cstddef>
#include <vector>

#include "scribble/engine/compute_engine.hpp"

namespace lumeq::scribble::bench {

class BenchFrame {
public:
    BenchFrame(int w, int h) : w_(w), h_(h), source_(picture(w, h)), output_(source_.size()), bounds_{0, 0, w, h} {}

    // False when the engine refuses the frame.
    bool drawOn(engine::ComputeEngine& engine, int divisor) {
        const int32_t rowBytes = static_cast<int32_t>(w_ * kPixelBytes);
        const engine::FrameImages images{{reinterpret_cast<const std::byte*>(source_.data()), bounds_, rowBytes},
                                         {reinterpret_cast<std::byte*>(output_.data()), bounds_, rowBytes},
                                         bounds_};
        return engine.executeFrame(images, settingsWithControls(kDefaults), {}, divisor);
    }

    // The source picture, RGBA float, rows bottom-up and tight.
    static std::vector<float> picture(int w, int h) {
        std::vector<float> pixels(size_t(w) * size_t(h) * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float u = float(x) / float(h), v = float(y) / float(h);
                const float rings = 0.5f + 0.5f * std::sin(40.0f * std::hypot(u - 0.6f, v - 0.45f));
                const float waves = 0.5f + 0.5f * std::sin(13.0f * u + 7.0f * std::sin(5.0f * v));
                float* p = &pixels[(size_t(y) * size_t(w) + size_t(x)) * 4];
                p[0] = 0.6f * rings + 0.4f * waves;
                p[1] = 0.3f * rings + 0.7f * waves;
                p[2] = waves;
                p[3] = 1.0f;
            }
        return pixels;
    }

private:
    // The defaults of the effect's controls.
    static constexpr std::array<float, 15> kDefaults{0.65f, 0.65f, 0.18f, 0.4f, 1.0f, 1.0f, 0.0f, 0.25f,
                                                     1.0f,  1.0f,  1.0f,  1.0f, 0.0f, 0.0f, 0.0f};

    int w_;
    int h_;
    std::vector<float> source_;
    std::vector<float> output_;
    OfxRectI bounds_;
};

}  // namespace lumeq::scribble::bench
