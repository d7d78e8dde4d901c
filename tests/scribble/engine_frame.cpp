/*
 * Runs one whole frame through the engine and copies out what it left: the output, the flow field
 * and the ink. The shorter renderFrame forwards to the longer one with the shared engine. The
 * field and ink live in the engine's own buffers, so they are read right after the frame, before
 * another can replace them. A refused frame or a failed read throws, while expectSameFrame reports
 * through gtest.
 */
#include "tests/scribble/engine_frame.hpp"

#include <cstring>
#include <stdexcept>

#include <gtest/gtest.h>

#include "scribble/engine/engine_test_access.hpp"
#include "scribble/kernels/scribble_kernel_source.hpp"

namespace lumeq::scribble::test {

engine::ComputeEngine& testEngine() {
    // If the constructor throws, the static stays unmade and the next call tries again.
    static engine::ComputeEngine engine(kScribbleKernelSource);
    return engine;
}

FrameReadback renderFrame(const reference::Image& source, uint32_t w, uint32_t h, const Values& values,
                          int32_t qualityDivisor) {
    return renderFrame(testEngine(), source, w, h, values, qualityDivisor);
}

FrameReadback renderFrame(engine::ComputeEngine& engine, const reference::Image& source, uint32_t w, uint32_t h,
                          const Values& values, int32_t qualityDivisor, RenderScale renderScale) {
    FrameReadback frame;
    // Starts at -1 in every component, so pixels the engine leaves unwritten stand out. The size
    // comes from source, which must hold w * h pixels because the bounds below claim that many.
    frame.output.assign(source.size(), reference::Float4{-1.0f, -1.0f, -1.0f, -1.0f});
    const OfxRectI bounds{0, 0, static_cast<int>(w), static_cast<int>(h)};
    const int32_t rowBytes = static_cast<int32_t>(w * sizeof(reference::Float4));
    const engine::FrameImages images{{reinterpret_cast<const std::byte*>(source.data()), bounds, rowBytes},
                                     {reinterpret_cast<std::byte*>(frame.output.data()), bounds, rowBytes},
                                     bounds};
    if (!engine.executeFrame(images, settingsWithControls(values.array(), renderScale), {}, qualityDivisor)) {
        throw std::runtime_error("executeFrame refused the frame");
    }
    std::vector<std::byte> bytes;
    // The size is checked as well as the result, since the memcpy below trusts it.
    if (!engine::EngineTestAccess(engine).readBack(engine::FrameBuffer::flowField, bytes) ||
        bytes.size() != source.size() * sizeof(reference::Float4)) {
        throw std::runtime_error("no field to read back");
    }
    frame.field.resize(source.size());
    std::memcpy(frame.field.data(), bytes.data(), bytes.size());
    if (!engine::EngineTestAccess(engine).readBack(engine::FrameBuffer::ink, bytes) ||
        bytes.size() != source.size() * sizeof(uint32_t)) {
        throw std::runtime_error("no ink to read back");
    }
    frame.ink.resize(source.size());
    std::memcpy(frame.ink.data(), bytes.data(), bytes.size());
    return frame;
}

void expectSameFrame(const FrameReadback& got, const char* gotName, const FrameReadback& want, const char* wantName,
                     uint32_t w) {
    ASSERT_EQ(got.ink.size(), want.ink.size());
    // Counts every differing pixel but prints only the first five. With w = 120, index 250 is
    // named as pixel (10, 2).
    size_t differing = 0;
    for (size_t i = 0; i < want.ink.size(); ++i)
        if (got.ink[i] != want.ink[i] && differing++ < 5)
            ADD_FAILURE() << "pixel (" << i % w << ", " << i / w << "): " << gotName << " " << got.ink[i] << ", "
                          << wantName << " " << want.ink[i];
    EXPECT_EQ(differing, 0u);
    ASSERT_EQ(got.output.size(), want.output.size());
    // By bits, so equal NaNs match and 0 differs from -0.
    EXPECT_EQ(std::memcmp(got.output.data(), want.output.data(), want.output.size() * sizeof(want.output[0])), 0)
        << "the output's bits";
}

}  // namespace lumeq::scribble::test
