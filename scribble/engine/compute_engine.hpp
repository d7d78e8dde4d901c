// The Scribble effect's compute engine: one per process, owning the device,
// the three compiled kernels ("flow", "trace", "finish") and every device
// buffer, and rendering one frame at a time with executeFrame. Written over
// the device API of gpu/, which knows no kernel of its own.
//
// Render actions hold the engine through sharedComputeEngine (shared_engine.hpp);
// tests reach its building blocks through EngineTestAccess (engine_test_access.hpp).
#pragma once

#include "frame/abort_query.hpp"
#include "frame/image_layout.hpp"
#include "frame/ofx_rect.hpp"
#include "gpu/device_request.hpp"
#include "gpu/gpu_api.hpp"
#include "gpu/gpu_buffer.hpp"
#include "gpu/platform_wait.hpp"
#include "scribble/engine/band_plan.hpp"
#include "scribble/kernels/scribble_settings.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lumeq::scribble::engine {

inline constexpr int32_t kMaxImageSide = 16384;
inline constexpr uint64_t kMaxPixelCount = 0xFFFFFFF;  // pixel count * 16 fits in 32 bits
// Render scales outside these are refused: far below, strokes would fade to
// nothing; far above, the floors of widths and steps would make every stamp
// cover thousands of pixels.
inline constexpr float kMinRenderScale = 1.0f / 1024.0f;
inline constexpr float kMaxRenderScale = 8.0f;

// Wall-clock time of each step of the last frame (each band ends with a full
// wait, so a kernel's time is its bands' time on the device).
struct FrameTimings {
    using Duration = std::chrono::nanoseconds;
    Duration buffers{};  // making the per-pixel buffers (zero when reused)
    Duration upload{};  // repacking and handing over the source, settings, clear
    std::array<Duration, kKernelCount> kernels{};
    // Copy to CPU-readable memory, its wait and the mapping (the wait alone
    // on a device whose buffers are host memory).
    Duration readback{};
    Duration write{};  // writing the output window
};

// The per-pixel buffers of a frame, by what the kernels keep in them.
enum class FrameBuffer { input, result, flowField, ink };

// The images of one frame: pixels of four floats R, G, B, A, each view's
// pointer at (x1, y1) of its bounds, and the render window over the output.
struct FrameImages {
    ConstImageView source;
    ImageView output;
    OfxRectI renderWindow{0, 0, 0, 0};
};

class EngineTestAccess;

class ComputeEngine {
public:
    enum class Timer { platform, none };

    // Compiles the kernels from the zero-terminated HLSL source on the
    // process's device (processDeviceChoice), or on its fallback where the
    // first cannot be set up; frames too big for a GPU render on the CPU
    // device. Throws std::runtime_error with the failed step's text.
    explicit ComputeEngine(const char* shaderSource);
    // Same on a given API alone (tests use a fake); Timer::none waits by yielding.
    ComputeEngine(const char* shaderSource, gpu::GpuApi& api, Timer timer = Timer::platform);
    // devices.primary, else devices.fallback (when not null); frames beyond
    // the device's limits go to an engine on largeFrameApi (when not null).
    ComputeEngine(const char* shaderSource, const gpu::DeviceChoice& devices, gpu::GpuApi* largeFrameApi,
                  Timer timer = Timer::platform);
    ~ComputeEngine();
    ComputeEngine(const ComputeEngine&) = delete;
    ComputeEngine& operator=(const ComputeEngine&) = delete;

    // Renders one frame from the source into the output over the render
    // window. controls: the control values (density ... bb) and the host's
    // render scale (scaleX, scaleY: each within kMinRenderScale to
    // kMaxRenderScale); the image sizes in it are the engine's to fill.
    // qualityDivisor: the step at which strokes are traced (1, 2, 4). True
    // when the output was written; false when the input was refused or the
    // abort asked to stop (the output is then untouched). Device failures
    // throw std::runtime_error.
    bool executeFrame(const FrameImages& images, const Settings& controls, Abort abort, int32_t qualityDivisor);

    FrameTimings lastFrameTimings();
    gpu::DeviceLimits deviceLimits() const { return device_->limits(); }
    // The API this engine's device belongs to.
    const gpu::GpuApi& deviceApi() const { return *api_; }
    // Why the engine draws on its fallback device, for the user: given once
    // (to the first caller), empty afterwards and when the first device was
    // taken. Any thread.
    std::string takeFallbackReason();
    // Which device draws, for people, and why where a GPU was wanted first:
    // "drawing on the CPU device: no hardware Vulkan GPU was found". Any thread.
    const std::string& deviceReport() const { return report_; }

    // For the unloading of the library that holds the engine (engine_holder.hpp):
    // waits for the frame in progress, if any, then gives back every GPU object
    // and the timer while holding the frame lock, in reverse order of the
    // fields. Frames refuse to run afterwards; the engine may only be destroyed.
    void releaseGpuObjects();

private:
    friend class EngineTestAccess;

    // Released in reverse order of the fields.
    struct FrameBuffers {
        gpu::GpuBuffer input;  // the source, 4 floats a pixel
        gpu::GpuBuffer result;  // the drawn picture, 4 floats a pixel
        gpu::GpuBuffer flowField;  // 4 floats a pixel
        gpu::GpuBuffer ink;  // one uint32 a pixel
    };

    // Building blocks of construction and executeFrame. Call them only under
    // frameLock (or during construction).
    gpu::GpuBuffer createStructuredBuffer(uint32_t elementCount, uint32_t stride, bool withUav);
    // Ends the completion query, flushes, and polls until the device has
    // passed it, sleeping 250 us between polls and asking abort each pass.
    // An abort never cuts the batch short. True: done and no abort seen.
    bool waitForGpuBatch(Abort abort);
    void clearBindings();
    // Returns on success codes; throws context + the API's result text otherwise.
    void checkResult(gpu::GpuResult result, const char* context) const;
    // After a frame: a copy of one of its per-pixel buffers (engine_test_access.hpp).
    bool readBack(FrameBuffer which, std::vector<std::byte>& out);

    gpu::GpuBuffer& frameBuffer(FrameBuffer which);
    void setUp(const char* shaderSource);
    void makeFrameBuffers(uint64_t count, int32_t width, int32_t height);
    bool runKernel(Kernel kernel, const Settings& settings, int32_t qualityDivisor, Abort abort);
    void writeOutput(const std::byte* result, const FrameImages& images) const;

    gpu::GpuApi* api_;
    gpu::GpuApi* largeFrameApi_ = nullptr;
    std::string report_;
    std::string source_;
    gpu::WaitTimer timer_;
    gpu::GpuRef<gpu::GpuDevice> device_;
    gpu::GpuRef<gpu::GpuContext> context_;
    std::array<gpu::GpuRef<gpu::ComputeShader>, kKernelCount> kernels_;
    FrameBuffers frameBuffers_;
    gpu::GpuBuffer settingsBuffer_;
    gpu::GpuRef<gpu::DeviceBuffer> readbackBuffer_;
    gpu::GpuRef<gpu::DeviceBuffer> regionBuffer_;
    gpu::GpuRef<gpu::CompletionQuery> completionQuery_;
    uint64_t pixelCount_ = 0;
    std::mutex frameLock_;
    std::vector<float> repackBuffer_;
    FrameTimings timings_;
    std::string fallbackReason_;  // written during construction only
    std::atomic<bool> fallbackReasonTaken_{false};
    // Made by the first frame too big for this device; released before it.
    std::unique_ptr<ComputeEngine> largeFrameEngine_;
};

}  // namespace lumeq::scribble::engine
