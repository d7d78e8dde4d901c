// Many instances of one effect rendering on many host threads at once, for
// many frames: every frame must come out bit for bit as the same frame
// rendered with nothing else running (Pixel Sort: the frames are defined
// exactly; Scribble: run to run), every image must go back, and nothing may
// be written outside the output's pixels. Then the same with the host
// asking to stop at random moments: a render either completes the whole
// frame and says so, or fails.
//
// The default run is short; LUMEQ_STRESS_SCALE multiplies its frames for a soak.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "pixelsort/pixelsort_controls.hpp"
#include "scribble/scribble_controls.hpp"
#include "tests/stress/stress_support.hpp"

namespace lumeq::stress {
namespace {

using namespace std::chrono_literals;

struct EffectUnderStress {
    const char* bundle;
    int presets;  // entries of "Preset" after "Personalizado" that the test uses
};

std::ostream& operator<<(std::ostream& out, const EffectUnderStress& e) { return out << e.bundle; }

const EffectUnderStress kEffects[] = {
    {"QYXPixelSort", 8},
    {"QYXScribble", 3},
};

// One frame of the test: which instance settings and which picture. Odd
// frames are large enough for Pixel Sort to start its own workers; the
// layouts vary (padded rows, rows stored top-down, bounds off the origin).
struct Frame {
    OfxRectI bounds;
    OfxRectI window;
    int padding;
    host::RowOrder order;
    std::uint32_t seed;
};

Frame frameNumber(int n) {
    const bool large = n % 2 == 1;
    const OfxRectI bounds = large ? OfxRectI{-20, 5, 280, 245} : OfxRectI{3, -4, 64, 43};
    OfxRectI window = bounds;
    if (n % 3 == 2) window = {bounds.x1 + 7, bounds.y1 + 5, bounds.x2 - 9, bounds.y2 - 3};
    return {bounds, window, (n % 4) * 16, n % 5 == 3 ? host::RowOrder::TopDown : host::RowOrder::BottomUp,
            static_cast<std::uint32_t>(100 + n)};
}

void configure(host::Instance& instance, const EffectUnderStress& effect, int variant) {
    ASSERT_EQ(instance.userEdit(kPresetControlName, 1 + variant % effect.presets), kOfxStatOK);
    if (std::string(effect.bundle) == "QYXPixelSort" && variant % 3 == 1) {
        instance.setValue(pixelsort::kParamProgress, 0.7);
        instance.setValue(pixelsort::kParamAmount, 0.6);
    }
    if (std::string(effect.bundle) == "QYXScribble") instance.setValue(scribble::kParamResolution, variant % 3);
}

struct Rendered {
    OfxStatus status = kOfxStatErrUnknown;
    std::shared_ptr<ImageBuffer> output;
};

Rendered renderFrame(host::Instance& instance, const Frame& f, const std::shared_ptr<ImageBuffer>& source) {
    Rendered r;
    r.output = untouchedImage(f.bounds, f.padding, f.order);
    r.status = instance.render({.window = f.window, .images = {{"Source", source}, {"Output", r.output}}});
    return r;
}

class RenderStress : public ::testing::TestWithParam<EffectUnderStress> {
protected:
    void SetUp() override { bundle = std::make_unique<LoadedBundle>(GetParam().bundle); }

    // The frames with nothing else running: one host thread, one render at a time.
    void renderReferences(int variants, int frames) {
        auto instance = bundle->newInstance();
        for (int v = 0; v < variants; ++v) {
            configure(*instance, GetParam(), v);
            for (int n = 0; n < frames; ++n) {
                const Frame f = frameNumber(n);
                sources[n] = noiseImage(f.bounds, f.seed, (n % 3) * 16);
                Rendered r = renderFrame(*instance, f, sources[n]);
                ASSERT_EQ(r.status, kOfxStatOK) << "variant " << v << " frame " << n;
                references[{v, n}] = pixelBytes(*r.output);
            }
        }
    }

    std::unique_ptr<LoadedBundle> bundle;
    std::map<int, std::shared_ptr<ImageBuffer>> sources;
    std::map<std::pair<int, int>, std::vector<std::byte>> references;
};

TEST_P(RenderStress, ManyInstancesOnManyHostThreadsGiveTheFramesOfARenderAlone) {
    const int variants = 4;
    const int frames = 6;
    const int threads = 8;
    const int rounds = scaled(3);
    renderReferences(variants, frames);
    if (HasFatalFailure()) return;

    // Two instances per settings variant, all rendering at once.
    std::vector<std::unique_ptr<host::Instance>> instances;
    for (int i = 0; i < 2 * variants; ++i) {
        instances.push_back(bundle->newInstance());
        configure(*instances.back(), GetParam(), i % variants);
    }
    const int jobs = static_cast<int>(instances.size()) * frames * rounds;
    std::atomic<int> next{0};
    std::mutex failuresMutex;
    std::vector<std::string> failures;
    {
        std::vector<std::jthread> pool;
        for (int t = 0; t < threads; ++t) {
            pool.emplace_back([&, t] {
                // Each thread walks the jobs in its own order, so every pairing of
                // instances and frames meets.
                for (int job = next++; job < jobs; job = next++) {
                    const int i = (job * 7 + t) % static_cast<int>(instances.size());
                    const int n = (job / static_cast<int>(instances.size())) % frames;
                    const Frame f = frameNumber(n);
                    Rendered r = renderFrame(*instances[i], f, sources.at(n));
                    std::string problem;
                    if (r.status != kOfxStatOK) {
                        problem = "status " + std::to_string(r.status);
                    } else if (pixelBytes(*r.output) != references.at({i % variants, n})) {
                        problem = "frame differs from the one rendered alone";
                    } else if (!r.output->guardsIntact()) {
                        problem = "written outside the output's pixels";
                    }
                    if (!problem.empty()) {
                        std::lock_guard lock(failuresMutex);
                        failures.push_back("instance " + std::to_string(i) + " frame " + std::to_string(n) + ": " +
                                           problem);
                    }
                }
            });
        }
    }
    EXPECT_TRUE(failures.empty()) << failures.size() << " bad renders, the first: " << failures.front();
    EXPECT_EQ(bundle->host.outstandingImages(), 0);
    for (const auto& s : sources) EXPECT_TRUE(s.second->guardsIntact());
    EXPECT_TRUE(bundle->host.errors().empty()) << bundle->host.errorReport();
}

// How the host asks a render to stop.
enum class Stop { never, afterQueries, afterTime };

TEST_P(RenderStress, AbortsAtRandomMomentsNeverReportAHalfFrameAsDone) {
    const int variants = 2;
    const int frames = 4;
    const int threads = 6;
    const int perThread = scaled(16);
    renderReferences(variants, frames);
    if (HasFatalFailure()) return;

    std::mutex failuresMutex;
    std::vector<std::string> failures;
    std::atomic<int> stopped{0}, completed{0};
    {
        std::vector<std::jthread> pool;
        for (int t = 0; t < threads; ++t) {
            pool.emplace_back([&, t] {
                // Its own instance, so that the abort answer is this thread's.
                auto instance = bundle->newInstance();
                const int variant = t % variants;
                configure(*instance, GetParam(), variant);
                std::mt19937 rng(1234u + static_cast<unsigned>(t));
                for (int k = 0; k < perThread; ++k) {
                    const int n = static_cast<int>(rng() % frames);
                    const auto stop = static_cast<Stop>(rng() % 3);
                    const int queries = static_cast<int>(rng() % 300);
                    const auto delay = std::chrono::microseconds(rng() % 3000);
                    std::atomic<int> asked{0};
                    std::atomic<bool> flag{false}, fired{false};
                    instance->setAbortCallback([&] {
                        const bool stopNow = (stop == Stop::afterQueries && asked++ >= queries) ||
                                             (stop == Stop::afterTime && flag.load());
                        if (stopNow) fired = true;
                        return stopNow;
                    });
                    std::jthread timer;
                    if (stop == Stop::afterTime) {
                        timer = std::jthread([&] {
                            std::this_thread::sleep_for(delay);
                            flag = true;
                        });
                    }
                    const Frame f = frameNumber(n);
                    Rendered r = renderFrame(*instance, f, sources.at(n));
                    if (timer.joinable()) timer.join();
                    instance->setAbortCallback(nullptr);

                    std::string problem;
                    if (r.status == kOfxStatOK) {
                        ++completed;
                        if (fired)
                            problem = "reported done after the host asked it to stop";
                        else if (pixelBytes(*r.output) != references.at({variant, n}))
                            problem = "reported done with a frame that differs from the whole one";
                    } else {
                        ++stopped;
                        if (r.status != kOfxStatFailed)
                            problem = "stopped with status " + std::to_string(r.status);
                        else if (!fired)
                            problem = "failed without being asked to stop";
                    }
                    if (!r.output->guardsIntact()) problem = "written outside the output's pixels";
                    if (instance->outstandingImages() != 0) problem = "images not given back";
                    if (!problem.empty()) {
                        std::lock_guard lock(failuresMutex);
                        failures.push_back("thread " + std::to_string(t) + " render " + std::to_string(k) + ": " +
                                           problem);
                    }
                }
            });
        }
    }
    EXPECT_TRUE(failures.empty()) << failures.size() << " bad renders, the first: " << failures.front();
    EXPECT_EQ(bundle->host.outstandingImages(), 0);
    // Both outcomes must have come up, or the test showed nothing.
    EXPECT_GT(stopped.load(), 0);
    EXPECT_GT(completed.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Effects, RenderStress, ::testing::ValuesIn(kEffects),
                         [](const auto& info) { return std::string(info.param.bundle); });

}  // namespace
}  // namespace lumeq::stress
