#include "pixelsort/core/line_scheduler.hpp"

#include <algorithm>
#include <atomic>
#include <utility>

#include "machine/run_on_threads.hpp"
#include "machine/usable_cpus.hpp"
#include "pixelsort/core/line_geometry.hpp"
#include "pixelsort/core/scheduler_seams.hpp"
#include "pixelsort/core/sort_worker.hpp"
#include "pixelsort/core/view_checks.hpp"

namespace lumeq::pixelsort {

namespace {

constexpr int kMaxWorkers = 8;
constexpr int64_t kSingleWorkerBelowPixels = 65536;

// NaN counts as 0, so a value the host could not give turns the effect off
// instead of turning every written colour into NaN.
double clampToUnit(double v) {
    if (!(v >= 0.0)) return 0.0;
    return v > 1.0 ? 1.0 : v;
}

}  // namespace

void normaliseSettings(SortSettings& settings) {
    settings.amount = clampToUnit(settings.amount);
    settings.progress = clampToUnit(settings.progress);
    if (settings.minimum > settings.maximum) std::swap(settings.minimum, settings.maximum);
}

namespace detail {

int chooseWorkerCount(int64_t pixelCount, unsigned hardwareThreads) {
    if (pixelCount < kSingleWorkerBelowPixels) return 1;
    const unsigned h = hardwareThreads < 2 ? 1u : hardwareThreads;
    return static_cast<int>(std::min<unsigned>(h, kMaxWorkers));
}

bool sortImageLinesWithSeams(const SortImage& source, const SortImage& output, SortSettings& settings,
                             const OfxRectI& renderWindow, AbortQuery abortQuery, void* abortContext,
                             const SchedulerSeams& seams, uint8_t* lineDone) {
    normaliseSettings(settings);
    if (!viewsAreUsable(source, output)) return false;

    const int32_t length = lineLength(settings, source);
    const int32_t count = lineCount(settings, source);
    const int32_t perClaim = isColumns(settings) ? columnsPerClaim(length) : 1;
    std::atomic<int64_t> nextLine{0};
    std::atomic<bool> cancelled{false};
    WorkerFailure failure;
    const SortJob job{.lineLength = length,
                      .lineCount = count,
                      .linesPerClaim = perClaim,
                      .source = source,
                      .output = output,
                      .settings = settings,
                      .renderWindow = renderWindow,
                      .abortQuery = abortQuery,
                      .abortContext = abortContext,
                      .seams = seams,
                      .lineDone = lineDone,
                      .nextLine = &nextLine,
                      .cancelled = &cancelled,
                      .failure = &failure};

    const unsigned cpus = seams.hardwareThreads ? *seams.hardwareThreads : machine::usableCpuCount();
    const int workers = chooseWorkerCount(int64_t{source.width()} * source.height(), cpus);

    // No thread outlives this call: a thread that cannot start stops and joins
    // the ones running, then fails the call.
    machine::runOnThreads(
        workers, [&job] { runSortWorker(job); }, [&cancelled] { cancelled.exchange(true); },
        [&seams](int i) {
            if (seams.beforeThreadStart != nullptr) seams.beforeThreadStart(seams.context, i);
        });
    failure.rethrowIfFailed();
    return !cancelled.load();
}

}  // namespace detail

bool sortImageLines(const SortImage& source, const SortImage& output, SortSettings& settings,
                    const OfxRectI& renderWindow, AbortQuery abortQuery, void* abortContext) {
    return detail::sortImageLinesWithSeams(source, output, settings, renderWindow, abortQuery, abortContext,
                                           detail::SchedulerSeams{});
}

}  // namespace lumeq::pixelsort
