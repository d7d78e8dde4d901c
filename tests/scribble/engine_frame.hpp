// One frame through the engine, with the field and the ink it left behind.
#pragma once

#include <cstdint>

#include "scribble/engine/compute_engine.hpp"
#include "tests/scribble/kernel_fixtures.hpp"

namespace lumeq::scribble::test {

struct FrameReadback {
    reference::Image output;
    reference::Image field;
    reference::Ink ink;
};

// The process's engine for these tests, made on first use.
engine::ComputeEngine& testEngine();

// Renders source (w x h, tightly packed, bounds and window the whole image)
// and reads the field and ink back. Fails the test when the frame is refused.
FrameReadback renderFrame(const reference::Image& source, uint32_t w, uint32_t h, const Values& values,
                          int32_t qualityDivisor);
// The same on a given engine, at a render scale.
FrameReadback renderFrame(engine::ComputeEngine& engine, const reference::Image& source, uint32_t w, uint32_t h,
                          const Values& values, int32_t qualityDivisor, RenderScale renderScale = {});

// Fails the test where two frames of width w differ in ink (naming the first
// few pixels, each form by its name) or in the output's bits.
void expectSameFrame(const FrameReadback& got, const char* gotName, const FrameReadback& want, const char* wantName,
                     uint32_t w);

}  // namespace lumeq::scribble::test
