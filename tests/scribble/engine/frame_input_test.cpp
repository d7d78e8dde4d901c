// executeFrame's input checks, on the fake API: a refused frame returns false
// before the engine is touched and leaves the output as it was.
#include "scribble/engine/compute_engine.hpp"
#include "tests/scribble/engine/frame_call.hpp"
#include "tests/support/fake_gpu.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <utility>
#include <limits>

namespace lumeq::gpu::test {
namespace {

using namespace scribble::engine;

// NaN compares false with every bound, so a check that refuses only what is below 0 or above 1
// would let it through. The NaN cases below catch that.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Each case takes a frame that would be accepted, changes it and runs it on an engine of its own.
// A refusal has to show in three ways: the result is false, the device log stays empty and the
// output keeps its bytes. For an accepted frame only the result is checked.
TEST(FrameInput, RefusesWhatIsOutOfRangeAndAcceptsTheEdges) {
    struct Case {
        const char* name;
        bool accepted;
        std::function<void(FrameCall&)> change;
    };
    // Replaces the whole call, not just the sizes, so these cases also get fake addresses and an
    // empty window. The inner lambda copies the four numbers because it is called long after this
    // one has returned.
    auto sizes = [](int32_t sw, int32_t sh, int32_t ow, int32_t oh) {
        return [=](FrameCall& c) { c = FrameCall::untouchable(sw, sh, ow, oh); };
    };
    // 16384 x 16384 pixels of 16 bytes are 2^32 bytes, one more than 32 bits can hold, while 16384
    // x 16383 come to 4294705152 and fit. The output has no such limit, only the one on its sides.
    // In the stride cases a row is 4 pixels or 64 bytes, so 63, -63 and -16 are all too short.
    const Case cases[] = {
        {"small frame", true, [](FrameCall&) {}},
        // Sizes: 1 to 16384 a side; the source's pixel count times 16 must fit in 32 bits.
        {"source width 0", false, sizes(0, 8, 8, 8)},
        {"source height 0", false, sizes(8, 0, 8, 8)},
        {"output width 0", false, sizes(8, 8, 0, 8)},
        {"output height 0", false, sizes(8, 8, 8, 0)},
        {"source width 16385", false, sizes(16385, 8, 8, 8)},
        {"source height 16385", false, sizes(8, 16385, 8, 8)},
        {"output width 16385", false, sizes(8, 8, 16385, 8)},
        {"output height 16385", false, sizes(8, 8, 8, 16385)},
        {"source 16384 x 16384", false, sizes(16384, 16384, 8, 8)},
        {"source 16384 x 16383", true, sizes(16384, 16383, 8, 8)},
        {"source 16383 x 16384", true, sizes(16383, 16384, 8, 8)},
        {"output 16384 x 16384", true, sizes(8, 8, 16384, 16384)},
        // Strides: at least a row of pixels either way up.
        {"source stride one byte short", false, [](FrameCall& c) { c.source.rowBytes = c.source.width() * 16 - 1; }},
        {"output stride one byte short", false, [](FrameCall& c) { c.output.rowBytes = c.output.width() * 16 - 1; }},
        {"source stride negative", false, [](FrameCall& c) { c.source.rowBytes = -(c.source.width() * 16 - 1); }},
        {"output stride negative, too short", false, [](FrameCall& c) { c.output.rowBytes = -16; }},
        {"source stride zero", false, [](FrameCall& c) { c.source.rowBytes = 0; }},
        // |INT32_MIN| does not fit in 32 bits; one row is enough to try it without going out of memory.
        {"source stride INT32_MIN, one row", true,
         [](FrameCall& c) {
             // Leaves only the row at y = 5, whose offset from the first row is 0, so the huge
             // stride is never applied. A second row would lie 2 GiB away from the image.
             c.source.bounds.y2 = c.source.bounds.y1 + 1;
             c.source.rowBytes = INT32_MIN;
         }},
        // Sizes are computed from the bounds without overflow.
        {"output bounds wrapping round", false,
         [](FrameCall& c) {
             // The true width is 4294967295, which a 32-bit subtraction can't hold; it has to be
             // worked out in a wider type to be compared with 16384.
             c.output.bounds = {INT_MIN, c.output.bounds.y1, INT_MAX, c.output.bounds.y2};
         }},
        {"source bounds upside down", false, [](FrameCall& c) { std::swap(c.source.bounds.y1, c.source.bounds.y2); }},
        // Nulls.
        {"null source pixels", false, [](FrameCall& c) { c.source.data = nullptr; }},
        {"null output pixels", false, [](FrameCall& c) { c.output.data = nullptr; }},
        // Values: all finite; density and thickness within 0 to 1.
        {"NaN curve", false, [](FrameCall& c) { c.controls.curve = kNaN; }},
        {"infinite paper blue", false, [](FrameCall& c) { c.controls.bb = kInf; }},
        {"minus infinite motion", false, [](FrameCall& c) { c.controls.motion = -kInf; }},
        {"NaN density", false, [](FrameCall& c) { c.controls.density = kNaN; }},
        {"density 1", true, [](FrameCall& c) { c.controls.density = 1.0f; }},
        {"density 0", true, [](FrameCall& c) { c.controls.density = 0.0f; }},
        {"density just above 1", false, [](FrameCall& c) { c.controls.density = std::nextafter(1.0f, 2.0f); }},
        {"density below 0", false, [](FrameCall& c) { c.controls.density = -0.01f; }},
        {"thickness 1", true, [](FrameCall& c) { c.controls.thickness = 1.0f; }},
        {"thickness 0", true, [](FrameCall& c) { c.controls.thickness = 0.0f; }},
        {"thickness 1000", false, [](FrameCall& c) { c.controls.thickness = 1000.0f; }},
        {"thickness just above 1", false, [](FrameCall& c) { c.controls.thickness = std::nextafter(1.0f, 2.0f); }},
        {"thickness below 0", false, [](FrameCall& c) { c.controls.thickness = -0.5f; }},
        // Other values keep any finite number.
        {"length 1000", true, [](FrameCall& c) { c.controls.length = 1000.0f; }},
        // Render scale: 1/1024 to 8 on each axis.
        {"render scale 1/1024", true, [](FrameCall& c) { c.controls.scaleX = c.controls.scaleY = 1.0f / 1024.0f; }},
        {"render scale 8 across, 1/1024 down", true,
         [](FrameCall& c) {
             // Both ends of the range at once: each axis is checked by itself, and a ratio of 8192
             // between them is no reason to refuse.
             c.controls.scaleX = 8.0f;
             c.controls.scaleY = 1.0f / 1024.0f;
         }},
        {"render scale just below 1/1024", false,
         [](FrameCall& c) { c.controls.scaleX = std::nextafter(1.0f / 1024.0f, 0.0f); }},
        {"render scale just above 8", false, [](FrameCall& c) { c.controls.scaleY = std::nextafter(8.0f, 9.0f); }},
        {"render scale 0", false, [](FrameCall& c) { c.controls.scaleX = 0.0f; }},
        {"render scale negative", false, [](FrameCall& c) { c.controls.scaleX = c.controls.scaleY = -0.5f; }},
        {"render scale NaN", false, [](FrameCall& c) { c.controls.scaleY = kNaN; }},
        {"render scale infinite", false, [](FrameCall& c) { c.controls.scaleX = kInf; }},
    };

    for (const Case& c : cases) {
        // A new device and engine for each case, so neither buffers nor the storedBytesLimit set
        // below carry over to the next one.
        FakeGpuApi api;
        ComputeEngine engine("source", api);
        // Construction has logged its own calls; left in, they would make every refused frame look
        // as if it had touched the device.
        api.log.calls.clear();
        TestImage source = TestImage::make({3, 5, 7, 8});
        source.fillPattern();
        TestImage output = TestImage::make({3, 5, 7, 8});
        // Copied before the run, as the reference for the output of a refused frame.
        const std::vector<std::byte> before = output.pixelBytes();
        // The change comes after the defaults, so a case states just what differs. A case that
        // changes nothing, such as "small frame", shows that the starting point is itself accepted
        // and that a refusal comes from the change.
        FrameCall call = FrameCall::between(source, output);
        c.change(call);
        // Fake addresses: the fake device must not read them either.
        if (call.source.data != source.origin()) api.settings.storedBytesLimit = 0;

        EXPECT_EQ(call.run(engine), c.accepted) << c.name;
        if (!c.accepted) {
            // An empty log means that the checks come before any device call, so a refused frame
            // leaves no buffer made and no work begun.
            EXPECT_TRUE(api.log.calls.empty()) << c.name << ": refused after touching the device";
            EXPECT_EQ(output.pixelBytes(), before) << c.name;
            EXPECT_TRUE(output.guardsIntact()) << c.name;
        }
    }
}

}  // namespace
}  // namespace lumeq::gpu::test
