// Internal seams of the line scheduler, for tests and benchmarks only: the
// hardware thread count, and hooks where failures can be injected. The
// plug-in never uses them.
#pragma once

#include <cstdint>
#include <optional>

#include "frame/ofx_rect.hpp"
#include "pixelsort/core/sort_image.hpp"
#include "pixelsort/core/line_scheduler.hpp"
#include "pixelsort/core/sort_settings.hpp"

namespace lumeq::pixelsort::detail {

struct SchedulerSeams {
    // Used instead of the CPUs the process may use (machine::usableCpuCount) when set.
    std::optional<unsigned> hardwareThreads;
    // Called just before each thread is started (index from 0); may throw, as
    // starting a std::thread can.
    void (*beforeThreadStart)(void* context, int threadIndex) = nullptr;
    // Called in every worker just before it creates its scratch; may throw.
    void (*beforeScratch)(void* context) = nullptr;
    // Called in a worker just before it sorts a line; may throw.
    void (*beforeLine)(void* context, int32_t line) = nullptr;
    void* context = nullptr;
};

// Workers for an image of pixelCount pixels on hardwareThreads usable CPUs:
// at most 8, counts below 2 (0 when unknown) count as 1, and one worker under
// 65536 pixels.
int chooseWorkerCount(int64_t pixelCount, unsigned hardwareThreads);

// When lineDone is given (one zeroed byte per line), byte n becomes 1 once
// line n has been written.
bool sortImageLinesWithSeams(const SortImage& source, const SortImage& output, SortSettings& settings,
                             const OfxRectI& renderWindow, AbortQuery abortQuery, void* abortContext,
                             const SchedulerSeams& seams, uint8_t* lineDone = nullptr);

// sortRenderWindow with the seams.
bool sortRenderWindowWithSeams(const SortImage& source, const SortImage& output, SortSettings& settings,
                               const OfxRectI& renderWindow, AbortQuery abortQuery, void* abortContext,
                               const SchedulerSeams& seams);

}  // namespace lumeq::pixelsort::detail
