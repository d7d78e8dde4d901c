// Full-frame Pixel Sort timings against two floors: one multi-threaded read
// and write of the same frame (the memory traffic any sort must pay) and the
// plain reference sort. Three ways in: the sorter alone, the render's whole
// pixel work in this process (window copy included), and the built bundle
// rendering through our host. Every run reports x_floor, its time per frame
// over the copy's time per frame with the same number of workers, the copy
// measured just before the run so that both see the same machine load.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "bench/pixelsort/host_render.hpp"
#include "frame/pixel_format.hpp"
#include "pixelsort/core/line_scheduler.hpp"
#include "pixelsort/core/render_window.hpp"
#include "pixelsort/core/scheduler_seams.hpp"
#include "tests/pixelsort/natural_image.hpp"
#include "tests/pixelsort/reference_sort.hpp"
#include "tests/support/sorter_image.hpp"

namespace {

using lumeq::pixelsort::SortImage;
using lumeq::pixelsort::SortSettings;
using lumeq::pixelsort::test::ImageShape;
using lumeq::pixelsort::test::TestImage;

struct Frame {
    TestImage source;
    TestImage output;
};

// One source and output per frame height, painted once.
Frame& frameOf(int height) {
    static std::map<int, std::unique_ptr<Frame>> frames;
    auto& slot = frames[height];
    if (!slot) {
        ImageShape shape;
        shape.width = height == 2160 ? 3840 : 1920;
        shape.height = height;
        slot = std::make_unique<Frame>(Frame{TestImage(shape), TestImage(shape)});
        lumeq::pixelsort::test::paintNaturalImage(slot->source, 2024);
    }
    return *slot;
}

// Runs body(first, end) over [0, count) split into `workers` contiguous parts.
template <typename Body>
void inParallel(int workers, int32_t count, Body body) {
    std::vector<std::thread> threads;
    for (int w = 1; w < workers; ++w) {
        threads.emplace_back([=] { body(count * w / workers, count * (w + 1) / workers); });
    }
    body(0, count / workers);
    for (std::thread& t : threads) t.join();
}

void copyFrame(Frame& frame, int workers) {
    const SortImage from = frame.source.view();
    const SortImage to = frame.output.view();
    const size_t rowBytes = static_cast<size_t>(from.width()) * lumeq::kPixelBytes;
    inParallel(workers, from.height(), [&](int32_t first, int32_t end) {
        for (int32_t r = first; r < end; ++r) {
            std::memcpy(lumeq::pixelsort::pixelAddressForWriting(to, 0, r), lumeq::pixelsort::pixelAddress(from, 0, r),
                        rowBytes);
        }
    });
}

// The copy's time per frame now: the median of a few runs.
double floorSeconds(int height, int workers) {
    Frame& frame = frameOf(height);
    std::vector<double> times;
    for (int i = 0; i < 9; ++i) {
        const auto start = std::chrono::steady_clock::now();
        copyFrame(frame, workers);
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

SortSettings settingsFor(int orientation, int key) {
    SortSettings s;  // the "Arrasto horizontal" look, with the key and orientation given
    s.orientation = orientation;
    s.direction = 1;
    s.key = key;
    s.minimum = 0.15;
    s.maximum = 1.0;
    s.progress = 1.0;
    s.amount = 1.0;
    return s;
}

constexpr OfxRectI kWholeFrame{-100000, -100000, 100000, 100000};

// Measures the floor, then times the loop itself, so that x_floor is a plain
// ratio of times per frame.
class FrameTimer {
public:
    FrameTimer(int height, int workers)
        : height_(height), workers_(workers), floor_(floorSeconds(height, workers)),
          start_(std::chrono::steady_clock::now()) {}

    void report(benchmark::State& state) const {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        const double perFrame =
            seconds / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
        const SortImage v = frameOf(height_).source.view();
        state.SetBytesProcessed(state.iterations() * int64_t{v.width()} * v.height() * lumeq::kPixelBytes * 2);
        state.counters["x_floor"] = perFrame / floor_;
        state.counters["floor_ms"] = floor_ * 1e3;
        state.counters["workers"] = workers_;
    }

private:
    int height_;
    int workers_;
    double floor_;
    std::chrono::steady_clock::time_point start_;
};

// Args: frame height, workers.
void BM_FloorCopy(benchmark::State& state) {
    const int height = static_cast<int>(state.range(0));
    const int workers = static_cast<int>(state.range(1));
    Frame& frame = frameOf(height);
    const FrameTimer timer(height, workers);
    for (auto _ : state) {
        copyFrame(frame, workers);
        benchmark::ClobberMemory();
    }
    timer.report(state);
}

using lumeq::pixelsort::detail::SchedulerSeams;
using SortCall = bool (*)(const SortImage& source, const SortImage& output, SortSettings& settings,
                          const SchedulerSeams& seams);

// Times `call` on the frame of this height with this many workers (the
// scheduler's seam) and the settings given, fresh for every frame.
void timeSorts(benchmark::State& state, int height, int workers, const SortSettings& given, SortCall call) {
    Frame& frame = frameOf(height);
    SchedulerSeams seams;
    seams.hardwareThreads = static_cast<unsigned>(workers);
    const FrameTimer timer(height, workers);
    for (auto _ : state) {
        SortSettings s = given;
        benchmark::DoNotOptimize(call(frame.source.view(), frame.output.view(), s, seams));
        benchmark::ClobberMemory();
    }
    timer.report(state);
}

bool sorterAlone(const SortImage& source, const SortImage& output, SortSettings& s, const SchedulerSeams& seams) {
    return lumeq::pixelsort::detail::sortImageLinesWithSeams(source, output, s, kWholeFrame, nullptr, nullptr, seams);
}

// The render action's whole pixel work: the same call the plug-in makes.
bool renderWork(const SortImage& source, const SortImage& output, SortSettings& s, const SchedulerSeams& seams) {
    return lumeq::pixelsort::detail::sortRenderWindowWithSeams(source, output, s, kWholeFrame, nullptr, nullptr, seams);
}

// Args: frame height, orientation, key, workers.
void BM_Sort(benchmark::State& state) {
    const SortSettings s = settingsFor(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
    timeSorts(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(3)), s, sorterAlone);
}

// Where a sort's time goes, luminance key: stage 0 moves each pixel through the
// line machinery unchanged (pass-through), stage 1 also keys and blends every
// pixel but finds no run (no luminance within the thresholds), stage 2 is the
// whole sort. Args: frame height, orientation, stage, workers.
void BM_SortStage(benchmark::State& state) {
    const int stage = static_cast<int>(state.range(2));
    SortSettings s = settingsFor(static_cast<int>(state.range(1)), 0);
    if (stage == 0) s.amount = 0.0;
    if (stage == 1) s.minimum = s.maximum = 1e30;
    timeSorts(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(3)), s, sorterAlone);
}

// The render action's whole pixel work in this process (the part of the window
// outside the source cleared, then the sort), with the worker count set by the
// scheduler's seam, which the bundle does not offer. Args as BM_Sort.
void BM_RenderWork(benchmark::State& state) {
    const SortSettings s = settingsFor(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
    timeSorts(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(3)), s, renderWork);
}

// Narrows the calling thread to the first `cpus` CPUs of its affinity mask
// while it lives. The bundle sizes its workers by the CPUs it may use (at
// most 8), and the threads it and the floor's copy start inherit the mask, so
// this is how a frame through the host runs on one worker.
class CpuLimit {
public:
    explicit CpuLimit(int cpus) {
        CPU_ZERO(&saved_);
        if (sched_getaffinity(0, sizeof saved_, &saved_) != 0) return;
        cpu_set_t narrowed;
        CPU_ZERO(&narrowed);
        int kept = 0;
        for (int cpu = 0; cpu < CPU_SETSIZE && kept < cpus; ++cpu) {
            if (CPU_ISSET(cpu, &saved_)) {
                CPU_SET(cpu, &narrowed);
                ++kept;
            }
        }
        narrowed_ = kept == cpus && sched_setaffinity(0, sizeof narrowed, &narrowed) == 0;
    }
    ~CpuLimit() {
        if (narrowed_) sched_setaffinity(0, sizeof saved_, &saved_);
    }
    CpuLimit(const CpuLimit&) = delete;
    CpuLimit& operator=(const CpuLimit&) = delete;

    bool narrowed() const { return narrowed_; }

private:
    cpu_set_t saved_;
    bool narrowed_ = false;
};

// The one host of the process, with the source of this frame height.
lumeq::pixelsort::bench::HostRender& hostWithFrame(int height) {
    static std::unique_ptr<lumeq::pixelsort::bench::HostRender> host;
    static int hostHeight = 0;
    if (!host) host = std::make_unique<lumeq::pixelsort::bench::HostRender>();
    if (hostHeight != height) {
        host->setSource(frameOf(height).source.view());
        hostHeight = height;
    }
    return *host;
}

// The whole frame through our host and the built bundle: parameter reads,
// image fetches, the render's pixel work, on one worker or on eight (the
// process's CPUs narrowed to that many). Args: frame height, orientation, key,
// workers.
void BM_HostFrame(benchmark::State& state) {
    const int height = static_cast<int>(state.range(0));
    const int workers = static_cast<int>(state.range(3));
    const CpuLimit limit(workers);
    if (!limit.narrowed()) {
        state.SkipWithError("this process may not use that many CPUs");
        return;
    }
    auto* host = &hostWithFrame(height);
    const SortSettings s = settingsFor(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
    if (!host->render(s)) {
        state.SkipWithError("the bundle's render failed");
        return;
    }
    const FrameTimer timer(height, workers);
    for (auto _ : state) {
        benchmark::DoNotOptimize(host->render(s));
        benchmark::ClobberMemory();
    }
    timer.report(state);
}

// A frame as a quiet host renders it (an instance made for the frame, its
// controls set before it is created, destroyed after the render), against the
// same frame rendered by the one live instance, measured just before.
// Args: frame height; way 0 the live instance's render, 1 a new instance's,
// 2 a new instance made and destroyed with no render.
void BM_InstancePerFrame(benchmark::State& state) {
    const int height = static_cast<int>(state.range(0));
    const int way = static_cast<int>(state.range(1));
    auto& host = hostWithFrame(height);
    const SortSettings s = settingsFor(0, 0);
    const auto once = [&] {
        switch (way) {
            case 0: return host.render(s);
            case 1: return host.renderInNewInstance(s);
            default: return host.createAndDestroy(s);
        }
    };
    if (!host.render(s) || !once()) {
        state.SkipWithError("the bundle's render failed");
        return;
    }
    std::vector<double> alone;
    for (int i = 0; i < 9; ++i) {
        const auto start = std::chrono::steady_clock::now();
        host.render(s);
        alone.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(alone.begin(), alone.end());
    const double renderAlone = alone[alone.size() / 2];
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(once());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double perFrame = seconds / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["x_render"] = perFrame / renderAlone;
    state.counters["render_ms"] = renderAlone * 1e3;
    state.counters["frame_us"] = perFrame * 1e6;
}

// The plain reference, lines split evenly over the workers. Args as BM_Sort.
void BM_ReferenceSort(benchmark::State& state) {
    const int height = static_cast<int>(state.range(0));
    const int workers = static_cast<int>(state.range(3));
    Frame& frame = frameOf(height);
    const SortSettings s = settingsFor(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
    const SortImage source = frame.source.view();
    const SortImage output = frame.output.view();
    const int32_t lines = s.orientation == 0 ? source.height() : source.width();
    const FrameTimer timer(height, workers);
    for (auto _ : state) {
        inParallel(workers, lines, [&](int32_t first, int32_t end) {
            for (int32_t line = first; line < end; ++line) {
                lumeq::pixelsort::reference::sortLine(source, output, s, kWholeFrame, line);
            }
        });
        benchmark::ClobberMemory();
    }
    timer.report(state);
}

void frameArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"height", "orientation", "key", "workers"});
    for (int height : {1080, 2160}) {
        for (int orientation : {0, 1}) {
            for (int key : {0, 1, 2}) {
                for (int workers : {1, 8}) b->Args({height, orientation, key, workers});
            }
        }
    }
}

BENCHMARK(BM_FloorCopy)
    ->ArgNames({"height", "workers"})
    ->ArgsProduct({{1080, 2160}, {1, 8}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sort)->Apply(frameArgs)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortStage)
    ->ArgNames({"height", "orientation", "stage", "workers"})
    ->ArgsProduct({{1080, 2160}, {0, 1}, {0, 1, 2}, {1, 8}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderWork)->Apply(frameArgs)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostFrame)->Apply(frameArgs)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InstancePerFrame)
    ->ArgNames({"height", "way"})
    ->ArgsProduct({{1080, 2160}, {0, 1, 2}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceSort)->Apply(frameArgs)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
