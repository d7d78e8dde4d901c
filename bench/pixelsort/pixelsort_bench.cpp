// Full-frame Pixel Sort timings against two floors: one multi-threaded read
// and write of the same frame (the memory traffic any sort must pay) and the
// plain reference sort. Every run reports x_floor, its time per frame over the
// copy's time per frame with the same number of workers.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "pixelsort/core/line_scheduler.hpp"
#include "pixelsort/core/scheduler_seams.hpp"
#include "tests/pixelsort/natural_image.hpp"
#include "tests/pixelsort/reference_sort.hpp"
#include "tests/support/sorter_image.hpp"

namespace {

using lumeq::pixelsort::ImageView;
using lumeq::pixelsort::SortSettings;
using lumeq::pixelsort::testing::ImageShape;
using lumeq::pixelsort::testing::TestImage;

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
        lumeq::pixelsort::testing::paintNaturalImage(slot->source, 2024);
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
    const ImageView from = frame.source.view();
    const ImageView to = frame.output.view();
    const size_t rowBytes = static_cast<size_t>(from.width) * 16;
    inParallel(workers, from.height, [&](int32_t first, int32_t end) {
        for (int32_t r = first; r < end; ++r) {
            std::memcpy(lumeq::pixelsort::pixelAddressForWriting(to, 0, r),
                        lumeq::pixelsort::pixelAddress(from, 0, r), rowBytes);
        }
    });
}

// The copy's time per frame, the median of a few runs, measured once.
double floorSeconds(int height, int workers) {
    static std::map<std::pair<int, int>, double> measured;
    auto found = measured.find({height, workers});
    if (found != measured.end()) return found->second;
    Frame& frame = frameOf(height);
    std::vector<double> times;
    for (int i = 0; i < 9; ++i) {
        const auto start = std::chrono::steady_clock::now();
        copyFrame(frame, workers);
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return measured[{height, workers}] = times[times.size() / 2];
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

// Times the loop itself, so that x_floor is a plain ratio of times per frame.
class FrameTimer {
public:
    FrameTimer() : start_(std::chrono::steady_clock::now()) {}

    void report(benchmark::State& state, int height, int workers) const {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        const double perFrame = seconds / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
        const ImageView v = frameOf(height).source.view();
        state.SetBytesProcessed(state.iterations() * int64_t{v.width} * v.height * 16 * 2);
        state.counters["x_floor"] = perFrame / floorSeconds(height, workers);
    }

private:
    std::chrono::steady_clock::time_point start_;
};

// Args: frame height, workers.
void BM_FloorCopy(benchmark::State& state) {
    const int height = static_cast<int>(state.range(0));
    const int workers = static_cast<int>(state.range(1));
    Frame& frame = frameOf(height);
    floorSeconds(height, workers);
    const FrameTimer timer;
    for (auto _ : state) {
        copyFrame(frame, workers);
        benchmark::ClobberMemory();
    }
    timer.report(state, height, workers);
}

// Args: frame height, orientation, key, workers.
void BM_Sort(benchmark::State& state) {
    const int height = static_cast<int>(state.range(0));
    const int workers = static_cast<int>(state.range(3));
    Frame& frame = frameOf(height);
    lumeq::pixelsort::detail::SchedulerSeams seams;
    seams.hardwareThreads = static_cast<unsigned>(workers);
    floorSeconds(height, workers);
    const FrameTimer timer;
    for (auto _ : state) {
        SortSettings s = settingsFor(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
        const bool done = lumeq::pixelsort::detail::sortImageLinesWithSeams(
            frame.source.view(), frame.output.view(), s, kWholeFrame, nullptr, nullptr, seams);
        benchmark::DoNotOptimize(done);
        benchmark::ClobberMemory();
    }
    timer.report(state, height, workers);
}

// The plain reference, lines split evenly over the workers. Args as BM_Sort.
void BM_ReferenceSort(benchmark::State& state) {
    const int height = static_cast<int>(state.range(0));
    const int workers = static_cast<int>(state.range(3));
    Frame& frame = frameOf(height);
    const SortSettings s = settingsFor(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
    const ImageView source = frame.source.view();
    const ImageView output = frame.output.view();
    const int32_t lines = s.orientation == 0 ? source.height : source.width;
    floorSeconds(height, workers);
    const FrameTimer timer;
    for (auto _ : state) {
        inParallel(workers, lines, [&](int32_t first, int32_t end) {
            for (int32_t line = first; line < end; ++line) {
                lumeq::pixelsort::reference::sortLine(source, output, s, kWholeFrame, line);
            }
        });
        benchmark::ClobberMemory();
    }
    timer.report(state, height, workers);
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
BENCHMARK(BM_ReferenceSort)->Apply(frameArgs)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
