// The Scribble engine's frame entry with anything a render action could pass
// it: null pixels, sizes from 0 to beyond 16384, strides of any sign and
// length, bounds of any edges, any render window, the 15 values at any
// float (NaN, infinities, out of range), any quality divisor and render
// scale, an abort at any moment. It runs on an API in plain memory (tests/support/fake_gpu.hpp), so
// the input checks, the buffer making, the upload with its repacking and the
// writing of the window are all exercised without a device.
//
// The engine must refuse exactly the input that breaks its rules, touching
// nothing (no device call, no pixel); a frame too big for the device must
// fail with an error before a pixel is read; an aborted frame must leave the
// output as it was; and a frame that completes must write the window (inside
// the output) from the source, zero where the source has no pixels, and
// nothing else.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

#include "fuzz/fuzz_check.hpp"
#include "fuzz/fuzz_input.hpp"
#include "host/image_buffer.hpp"
#include "scribble/engine/compute_engine.hpp"
#include "tests/support/fake_gpu.hpp"

namespace {

using namespace lumeq;
using namespace lumeq::fuzz;

constexpr int32_t kMaxSide = 16384;
constexpr size_t kMemoryBudget = size_t{8} << 20;  // bytes a harness image may take
// The most the device holds in one buffer: larger frames end before any pixel is read.
constexpr uint64_t kDeviceBufferBytes = uint64_t{1} << 20;

struct ImageArg {
    int64_t width = 0, height = 0;  // of the bounds, in 64 bits: their edges may be anything
    int32_t rowBytes = 0;
    OfxRectI bounds{0, 0, 0, 0};
    int misalign = 0;
    std::unique_ptr<host::ImageBuffer> memory;  // local bounds: (0, 0) is the first pixel

    // The engine's rules for one image, stated here on their own.
    bool sound() const {
        if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide) return false;
        return std::llabs(int64_t{rowBytes}) >= width * kPixelBytes;
    }
    size_t memoryNeeded() const {
        return static_cast<size_t>((height - 1) * std::llabs(int64_t{rowBytes}) + width * kPixelBytes);
    }
};

int32_t readSide(FuzzInput& in) {
    // Zero bytes read as an ordinary image, so inputs that run out stay useful.
    switch (in.byte() % 8) {
        case 5: return static_cast<int32_t>(in.inRange(-1, 1));
        case 6: return kMaxSide + static_cast<int32_t>(in.inRange(-1, 1));
        case 7: return in.anyInt32();
        default: return static_cast<int32_t>(in.inRange(1, 40));
    }
}

void readImage(FuzzInput& in, ImageArg& image) {
    const int32_t width = readSide(in);
    const int32_t height = readSide(in);
    const int64_t row = int64_t{width} * kPixelBytes;
    int64_t stride = row;
    switch (in.byte() % 8) {
        case 5: stride = row - 1; break;
        case 6: stride = row + in.inRange(1, 33); break;
        case 7: stride = in.anyInt32(); break;
        default: break;
    }
    if (in.flag()) stride = -stride;
    image.rowBytes = static_cast<int32_t>(std::clamp<int64_t>(stride, INT32_MIN, INT32_MAX));
    const int32_t x1 = in.anyInt32();
    const int32_t y1 = in.anyInt32();
    int64_t x2 = int64_t{x1} + width;
    int64_t y2 = int64_t{y1} + height;
    if (in.byte() % 8 == 7) x2 += in.inRange(-1, 1);
    if (in.byte() % 8 == 7) y2 += in.inRange(-1, 1);
    // Edges past the int32 range wrap, as a host's arithmetic would.
    image.bounds = {x1, y1, static_cast<int32_t>(x2), static_cast<int32_t>(y2)};
    image.width = int64_t{image.bounds.x2} - image.bounds.x1;
    image.height = int64_t{image.bounds.y2} - image.bounds.y1;
    image.misalign = static_cast<int>(in.inRange(0, 15));
    // The harness backs every image the engine may accept; one too large to
    // back is given a stride the engine must refuse instead.
    // (Short of the bounds' own width, which may differ from the side read.)
    if (image.sound() && image.memoryNeeded() > kMemoryBudget)
        image.rowBytes = static_cast<int32_t>(image.width * kPixelBytes - 1);
    if (image.sound()) {
        image.memory = std::make_unique<host::ImageBuffer>(
            OfxRectI{0, 0, static_cast<int32_t>(image.width), static_cast<int32_t>(image.height)},
            host::RowLayout{image.rowBytes, image.misalign});
    } else {
        // Pixels here are never to be read.
        image.memory = std::make_unique<host::ImageBuffer>(OfxRectI{}, host::RowLayout{});
    }
}

OfxRectI readWindow(FuzzInput& in, const OfxRectI& output) {
    switch (in.byte() % 5) {
        case 0: return output;
        case 1: return {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
        case 2: return {output.x2, output.y2, output.x1, output.y1};
        case 3: {
            auto near = [&](int32_t v) {
                return static_cast<int32_t>(std::clamp<int64_t>(int64_t{v} + in.inRange(-4, 4), INT32_MIN, INT32_MAX));
            };
            return {near(output.x1), near(output.y1), near(output.x2), near(output.y2)};
        }
        default: return {in.anyInt32(), in.anyInt32(), in.anyInt32(), in.anyInt32()};
    }
}

struct AbortCount {
    int64_t answersBeforeStop = -1;
    int64_t asked = 0;
    bool fired = false;
};

bool abortAfter(void* context) {
    auto* a = static_cast<AbortCount*>(context);
    if (a->answersBeforeStop < 0 || a->asked++ < a->answersBeforeStop) return false;
    a->fired = true;
    return true;
}

// What a completed frame leaves in the output: the window inside the output
// from the source, zeros where the source has none, every other byte as it was.
std::vector<std::byte> expectedOutput(const ImageArg& source, const ImageArg& output, const OfxRectI& window) {
    host::ImageBuffer expected = *output.memory;
    const host::ImageBuffer& src = *source.memory;
    const OfxRectI o = output.bounds, s = source.bounds;
    const int64_t x1 = std::max(window.x1, o.x1), x2 = std::min(window.x2, o.x2);
    const int64_t y1 = std::max(window.y1, o.y1), y2 = std::min(window.y2, o.y2);
    for (int64_t y = y1; y < y2; ++y)
        for (int64_t x = x1; x < x2; ++x) {
            std::byte* to = expected.pixelAddress(static_cast<int>(x - o.x1), static_cast<int>(y - o.y1));
            if (x >= s.x1 && x < s.x2 && y >= s.y1 && y < s.y2)
                std::memcpy(to, src.pixelAddress(static_cast<int>(x - s.x1), static_cast<int>(y - s.y1)), kPixelBytes);
            else
                std::memset(to, 0, kPixelBytes);
        }
    return expected.allBytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One engine for the whole run, as in a process: its buffers and repack
    // array carry over from frame to frame.
    static gpu::test::FakeGpuApi api;
    [[maybe_unused]] static const bool small = [] {
        api.settings.limits = {kDeviceBufferBytes, 4 * kDeviceBufferBytes};
        api.settings.createdBytesLimit = kDeviceBufferBytes;
        api.settings.storedBytesLimit = kDeviceBufferBytes;
        return true;
    }();
    static scribble::engine::ComputeEngine engine("fake kernels", api, scribble::engine::ComputeEngine::Timer::none);

    FuzzInput in(data, size);
    ImageArg source, output;
    readImage(in, source);
    readImage(in, output);
    for (auto& b : source.memory->allBytes()) b = static_cast<std::byte>(in.byte());  // any pixels
    OfxRectI window = readWindow(in, output.bounds);

    std::array<float, scribble::kSettingsValueCount> values;
    for (float& v : values) v = in.byte() % 4 == 3 ? in.anyFloat() : static_cast<float>(in.inRange(0, 100)) / 100.0f;
    static constexpr int32_t kDivisors[] = {1, 2, 4, 0, -1, 3, INT32_MAX};
    const int32_t divisor = in.byte() % 4 != 3 ? kDivisors[in.byte() % 3] : kDivisors[in.byte() % std::size(kDivisors)];
    AbortCount abort;
    if (in.byte() % 4 == 3) abort.answersBeforeStop = static_cast<int64_t>(in.inRange(0, 30));
    // Null pixels (bits 0 and 1; the bits above once chose null records).
    const uint8_t nulls = in.byte();
    auto unlessNull = [&](int bit, auto* p) { return (nulls >> bit) & 1 && nulls >= 0xC0 ? nullptr : p; };
    const std::byte* sourcePixels = unlessNull(0, static_cast<const std::byte*>(source.memory->data()));
    std::byte* outputPixels = unlessNull(1, output.memory->data());
    // Last, so that inputs made before it render at scale 1 as they did.
    auto readScale = [&in] {
        switch (in.byte() % 4) {
            case 1: return static_cast<float>(in.inRange(1, 4096)) / 512.0f;  // 1/512 to 8
            case 2: return in.anyFloat();
            default: return 1.0f;
        }
    };
    const scribble::RenderScale renderScale{readScale(), readScale()};
    auto scaleSound = [](float v) { return v >= 1.0f / 1024.0f && v <= 8.0f; };

    bool valuesSound = true;
    for (float v : values) valuesSound = valuesSound && std::isfinite(v);
    valuesSound = valuesSound && values[0] >= 0.0f && values[0] <= 1.0f && values[2] >= 0.0f && values[2] <= 1.0f;
    const bool accept = sourcePixels && outputPixels && source.sound() && output.sound() && valuesSound &&
                        scaleSound(renderScale.x) && scaleSound(renderScale.y) &&
                        uint64_t(source.width) * uint64_t(source.height) <= 0xFFFFFFF;

    const std::vector<std::byte> sourceBefore = source.memory->allBytes();
    const std::vector<std::byte> outputBefore = output.memory->allBytes();
    api.log.calls.clear();  // this frame's calls only, however long the run
    bool written = false, threw = false;
    try {
        written = engine.executeFrame(
            {{sourcePixels, source.bounds, source.rowBytes}, {outputPixels, output.bounds, output.rowBytes}, window},
            scribble::settingsWithControls(values, renderScale), {&abortAfter, &abort}, divisor);
    } catch (const std::runtime_error&) {
        threw = true;
    }

    // LUMEQ_FUZZ_TRACE=1 in the environment prints each frame's outcome.
    static const bool tracing = std::getenv("LUMEQ_FUZZ_TRACE") != nullptr;
    if (tracing)
        std::fprintf(stderr, "source %lldx%lld/%d output %lldx%lld/%d: %s\n", static_cast<long long>(source.width),
                     static_cast<long long>(source.height), source.rowBytes, static_cast<long long>(output.width),
                     static_cast<long long>(output.height), output.rowBytes,
                     threw     ? "error"
                     : written ? "written"
                     : accept  ? "stopped"
                               : "refused");
    LUMEQ_FUZZ_CHECK(source.memory->allBytes() == sourceBefore, "the source is only read");
    if (!accept) {
        LUMEQ_FUZZ_CHECK(!written && !threw, "input that breaks the rules is refused with false");
        LUMEQ_FUZZ_CHECK(api.log.calls.empty(), "refused input never reaches the device");
        LUMEQ_FUZZ_CHECK(output.memory->allBytes() == outputBefore, "refused input writes nothing");
        return 0;
    }
    const uint64_t frameBytes = uint64_t(source.width) * uint64_t(source.height) * kPixelBytes;
    if (threw) {
        LUMEQ_FUZZ_CHECK(frameBytes > kDeviceBufferBytes, "only a frame the device cannot hold fails with an error");
        LUMEQ_FUZZ_CHECK(output.memory->allBytes() == outputBefore, "a failed frame writes nothing");
        return 0;
    }
    if (abort.fired) {
        LUMEQ_FUZZ_CHECK(!written, "an aborted frame is not reported written");
        LUMEQ_FUZZ_CHECK(output.memory->allBytes() == outputBefore, "an aborted frame leaves the output as it was");
        return 0;
    }
    LUMEQ_FUZZ_CHECK(frameBytes <= kDeviceBufferBytes, "a frame the device cannot hold fails with an error");
    LUMEQ_FUZZ_CHECK(written, "an accepted frame nobody stopped is written");
    LUMEQ_FUZZ_CHECK(output.memory->allBytes() == expectedOutput(source, output, window),
                     "the window inside the output, from the source, and nothing else");
    return 0;
}
