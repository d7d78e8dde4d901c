// The seam through which the engine's tests reach what is not the engine's
// interface: the building blocks of construction and frames, and the buffers a
// frame leaves behind. Not for the render path.
#pragma once

#include "scribble/engine/compute_engine.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumeq::scribble::engine {

class EngineTestAccess {
public:
    explicit EngineTestAccess(ComputeEngine& engine) : engine_(engine) {}

    gpu::GpuBuffer createStructuredBuffer(uint32_t elementCount, uint32_t stride, bool withUav) {
        return engine_.createStructuredBuffer(elementCount, stride, withUav);
    }
    bool waitForGpuBatch(Abort abort = {}) { return engine_.waitForGpuBatch(abort); }
    void clearBindings() { engine_.clearBindings(); }
    void checkResult(gpu::GpuResult result, const char* context) const { engine_.checkResult(result, context); }

    // After an executeFrame that returned true: copies that per-pixel buffer
    // into out (the input, the result and the flow field hold 4 floats a
    // pixel, the ink one uint32 a pixel). Takes the frame lock; false when no
    // frame has made the buffers yet.
    bool readBack(FrameBuffer which, std::vector<std::byte>& out) { return engine_.readBack(which, out); }

private:
    ComputeEngine& engine_;
};

}  // namespace lumeq::scribble::engine
