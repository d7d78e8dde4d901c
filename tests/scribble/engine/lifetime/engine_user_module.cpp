// A library that renders through the process-wide engine, as the plug-in
// does; loaded, used and unloaded by lifetime_child.
#include "scribble/engine/shared_engine.hpp"
#include "tests/scribble/engine/frame_call.hpp"
#include "tests/scribble/engine/test_kernels.hpp"

#include <cstdio>
#include <stdexcept>

using namespace lumeq::gpu;
using namespace lumeq::gpu::test;
using namespace lumeq::scribble::engine;

// 0 when the frame came out right; 5 with the text printed when the engine threw.
extern "C" __attribute__((visibility("default"))) int lumeqTestRender(int failFirstConstruction) try {
    if (failFirstConstruction) {
        try {
            sharedComputeEngine(kBrokenTestKernels);
            return 2;  // should have thrown
        } catch (const std::runtime_error&) {
            // The next call constructs anew.
        }
    }
    TestImage source = TestImage::make({0, 0, 40, 30});
    source.fillPattern();
    TestImage output = TestImage::make(source.bounds);
    if (!FrameCall::between(source, output).run(sharedComputeEngine(kTestKernels))) return 3;
    return output.packed() == source.packed() ? 0 : 4;
} catch (const std::exception& e) {
    std::printf("engine error: %s\n", e.what());
    return 5;
}
