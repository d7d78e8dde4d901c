// Whole Scribble frames through our host and the built bundle: at 1920x1080
// for each preset picked as a user would and each "Processamento" entry, on
// the device the bundle chooses (renderPreset); and at 1280x720, 1920x1080
// and 3840x2160 for each entry on Vulkan and on the CPU device in the same
// run (renderOnDevice). The time is what a host waits for one render call.
// instancePerFrame renders as a quiet host does, an instance made for each
// frame, against the live instance's render measured just before.
// The first frame of each run makes the engine or its buffers and is not
// timed.
//
// The bundle reads LUMEQ_SCRIBBLE_DEVICE once, at its first render: each
// device's rows load their own copy of the bundle (in a temporary folder),
// which reads the variable as set for it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/host.hpp"
#include "host/image_buffer.hpp"
#include "host/instance.hpp"
#include "host/plugin.hpp"
#include "scribble/scribble_controls.hpp"

namespace {

using lumeq::host::ImageBuffer;

constexpr OfxRectI kBounds{0, 0, 1920, 1080};

const char* const kPresets[] = {"", "Caneta", "Linhas claras", "Rabisco denso", "Sobre o vídeo"};
const char* const kResolutions[] = {"Leve", "Equilibrado", "Original"};
const char* const kDevices[] = {"vulkan", "cpu"};
constexpr OfxRectI kSizes[] = {{0, 0, 1280, 720}, {0, 0, 1920, 1080}, {0, 0, 3840, 2160}};

// Light and dark rings over slow waves: edges in every direction, every tone.
std::shared_ptr<ImageBuffer> picture(OfxRectI bounds) {
    auto image = std::make_shared<ImageBuffer>(bounds);
    const float height = float(bounds.y2 - bounds.y1);
    image->fillWith([height](int x, int y) {
        const float u = float(x) / height, v = float(y) / height;
        const float rings = 0.5f + 0.5f * std::sin(40.0f * std::hypot(u - 0.6f, v - 0.45f));
        const float waves = 0.5f + 0.5f * std::sin(13.0f * u + 7.0f * std::sin(5.0f * v));
        return ImageBuffer::Rgba{0.6f * rings + 0.4f * waves, 0.3f * rings + 0.7f * waves, waves, 1.0f};
    });
    return image;
}

std::filesystem::path builtBundle() { return std::filesystem::path(LUMEQ_BUNDLE_DIR) / "QYXScribble.ofx.bundle"; }

// One host, plug-in and instance per device, so each engine is made once.
struct Session {
    lumeq::host::Host host;
    std::unique_ptr<lumeq::host::Plugin> plugin;
    std::unique_ptr<lumeq::host::Instance> instance;
    std::string device;  // empty: whatever the environment says
    bool rendered = false;
    OfxRectI bounds{};
    std::shared_ptr<ImageBuffer> source, output;

    Session(const std::filesystem::path& bundle, std::string deviceName) : device(std::move(deviceName)) {
        plugin = host.loadPlugin(bundle);
        if (plugin->loadAndDescribe() == kOfxStatOK) instance = plugin->createInstance();
    }

    OfxStatus render(OfxRectI size) {
        if (!rendered && !device.empty()) setenv("LUMEQ_SCRIBBLE_DEVICE", device.c_str(), 1);
        rendered = true;
        return instance->render(frameArgs(size));
    }

    // The same frame in an instance made for it with these controls, and
    // destroyed after it: the engine stays the process's.
    OfxStatus renderInNewInstance(OfxRectI size, const std::vector<lumeq::host::ControlSetting>& settings) {
        return plugin->renderInNewInstance(settings, frameArgs(size));
    }

    lumeq::host::RenderArgs frameArgs(OfxRectI size) {
        if (!source || size.x2 != bounds.x2 || size.y2 != bounds.y2) {
            bounds = size;
            source = picture(size);
            output = std::make_shared<ImageBuffer>(size);
        }
        return {.window = bounds, .images = {{"Source", source}, {"Output", output}}};
    }
};

Session& session() {
    static Session shared(builtBundle(), "");
    return shared;
}

// The bundle copied to a folder of the device's own, and loaded from there.
Session& deviceSession(const std::string& device) {
    static std::map<std::string, std::unique_ptr<Session>> sessions;
    auto& made = sessions[device];
    if (!made) {
        const auto folder = std::filesystem::temp_directory_path() / ("lumeq-bench-" + device);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const auto copy = folder / builtBundle().filename();
        std::filesystem::copy(builtBundle(), copy, std::filesystem::copy_options::recursive);
        made = std::make_unique<Session>(copy, device);
    }
    return *made;
}

// Picks the preset and entry as a user would, renders the untimed first frame,
// then times frames for as long as `state` runs unless `timed` is false.
bool timeRenders(benchmark::State& state, Session& s, int preset, int resolution, OfxRectI size, bool timed = true) {
    if (!s.instance || s.instance->creationStatus() != kOfxStatOK) {
        state.SkipWithError("the bundle did not load");
        return false;
    }
    s.instance->userEdit(lumeq::kPresetControlName, preset);
    s.instance->userEdit(lumeq::scribble::kParamResolution, resolution);
    if (s.render(size) != kOfxStatOK) {
        state.SkipWithError("the render failed");
        return false;
    }
    if (!timed) return true;
    for (auto _ : state) {
        if (s.render(size) != kOfxStatOK) {
            state.SkipWithError("the render failed");
            return false;
        }
    }
    return true;
}

void renderPreset(benchmark::State& state) {
    const int preset = int(state.range(0));
    const int resolution = int(state.range(1));
    if (timeRenders(state, session(), preset, resolution, kBounds))
        state.SetLabel(std::string(kPresets[preset]) + ", " + kResolutions[resolution]);
}

// The default preset, "Linhas claras".
void renderOnDevice(benchmark::State& state) {
    const OfxRectI size = kSizes[state.range(0)];
    const int resolution = int(state.range(1));
    const char* device = kDevices[state.range(2)];
    if (timeRenders(state, deviceSession(device), 2, resolution, size))
        state.SetLabel(std::string(device) + ", " + kResolutions[resolution]);
}

// The default preset, "Leve", on frames of every shape the engine accepts, on
// each device: the time a pixel against the 1920x1080 row of the same device
// measured just before in the same run (x_1080p_pixel), and the frame's time
// beyond 1080p's scaled by the pixel count (over_scaled_ms). The first row of
// each device is 1920x1080.
constexpr OfxRectI kShapes[] = {
    {0, 0, 1920, 1080}, {0, 0, 16384, 1},    {0, 0, 1, 16384},  {0, 0, 16384, 2},  {0, 0, 2, 16384}, {0, 0, 4096, 2},
    {0, 0, 16384, 64},  {0, 0, 16384, 1080}, {0, 0, 2880, 360}, {0, 0, 360, 2880}, {0, 0, 640, 360}, {0, 0, 1280, 720},
};

void renderShape(benchmark::State& state) {
    static std::map<std::string, double> secondsPerPixelAt1080p;
    const OfxRectI size = kShapes[state.range(0)];
    const char* device = kDevices[state.range(1)];
    const double pixels = double(size.x2) * double(size.y2);
    Session& s = deviceSession(device);
    if (!timeRenders(state, s, 2, 0, size, false)) return;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (s.render(size) != kOfxStatOK) {
            state.SkipWithError("the render failed");
            return;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                           double(std::max<benchmark::IterationCount>(1, state.iterations()));
    if (state.range(0) == 0) secondsPerPixelAt1080p[device] = seconds / pixels;
    const auto reference = secondsPerPixelAt1080p.find(device);
    if (reference != secondsPerPixelAt1080p.end()) {
        state.counters["x_1080p_pixel"] = seconds / pixels / reference->second;
        state.counters["over_scaled_ms"] = (seconds - reference->second * pixels) * 1e3;
    }
    state.counters["ns_pixel"] = seconds / pixels * 1e9;
    state.SetLabel(std::string(device) + ", " + std::to_string(size.x2) + " x " + std::to_string(size.y2));
}

// A frame as a quiet host renders it, "Linhas claras" and "Leve" set before
// the instance is created, against the live instance's render of the same
// frame measured just before. Args: size; way 0 the live instance's render, 1
// a new instance's, 2 a new instance made and destroyed with no render.
void instancePerFrame(benchmark::State& state) {
    const OfxRectI size = kSizes[state.range(0)];
    const int way = int(state.range(1));
    Session& s = session();
    const std::vector<lumeq::host::ControlSetting> settings{{lumeq::kPresetControlName, 2},
                                                            {lumeq::scribble::kParamResolution, 0}};
    const auto once = [&] {
        switch (way) {
            case 0: return s.render(size);
            case 1: return s.renderInNewInstance(size, settings);
            default: {
                lumeq::host::Instance made(*s.plugin, s.plugin->contextDescriptor(), kOfxImageEffectContextFilter,
                                           settings);
                return made.creationStatus();
            }
        }
    };
    if (!timeRenders(state, s, 2, 0, size, false) || once() != kOfxStatOK) {
        state.SkipWithError("the render failed");
        return;
    }
    std::vector<double> alone;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        s.render(size);
        alone.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(alone.begin(), alone.end());
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (once() != kOfxStatOK) {
            state.SkipWithError("the render failed");
            return;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double perFrame = seconds / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["x_render"] = perFrame / alone[1];
    state.counters["render_ms"] = alone[1] * 1e3;
    state.counters["frame_us"] = perFrame * 1e6;
}

void sizesAndDevices(benchmark::internal::Benchmark* b) {
    for (int size = 0; size < 3; ++size)
        for (int resolution : {0, 1, 2})
            for (int device = 0; device < 2; ++device) b->Args({size, resolution, device});
}

void presets(benchmark::internal::Benchmark* b) {
    for (int resolution : {0, 1, 2})
        for (int preset = 1; preset <= 4; ++preset) b->Args({preset, resolution});
}

BENCHMARK(renderPreset)
    ->Apply(presets)
    ->ArgNames({"preset", "resolution"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

BENCHMARK(renderShape)
    ->ArgNames({"shape", "device"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5);

BENCHMARK(instancePerFrame)
    ->ArgNames({"size", "way"})
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

BENCHMARK(renderOnDevice)
    ->Apply(sizesAndDevices)
    ->ArgNames({"size", "resolution", "device"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
