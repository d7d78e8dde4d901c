// One worker of the line scheduler and the record all workers of a render share.
#pragma once

#include <atomic>
#include <cstdint>

#include "frame/ofx_rect.hpp"
#include "pixelsort/core/sort_image.hpp"
#include "pixelsort/core/line_scheduler.hpp"
#include "pixelsort/core/scheduler_seams.hpp"
#include "pixelsort/core/sort_settings.hpp"
#include "pixelsort/core/worker_failure.hpp"

namespace lumeq::pixelsort::detail {

// One render's work for its workers: plain values that each thread gets its
// own copy of, and pointers to the scheduler's counters and records, which
// outlive the workers.
struct SortJob {
    int32_t lineLength = 0;
    int32_t lineCount = 0;
    // Lines taken per claim: 1 for rows; for columns a block of neighbours,
    // gathered together so that each cache line of the image is read once.
    int32_t linesPerClaim = 1;
    SortImage source;
    SortImage output;
    SortSettings settings;  // normalised
    OfxRectI renderWindow{};
    AbortQuery abortQuery = nullptr;
    void* abortContext = nullptr;
    SchedulerSeams seams;
    // When not null, byte n becomes 1 once line n is written (one byte per line).
    uint8_t* lineDone = nullptr;
    // What the workers share, owned by the scheduler for the whole call.
    std::atomic<int64_t>* nextLine = nullptr;  // 64-bit: claims past the end cannot wrap around
    std::atomic<bool>* cancelled = nullptr;
    WorkerFailure* failure = nullptr;
};

// Claims and sorts lines until none is left or the render is to stop. Never
// throws: a failure is recorded in job.failure and cancels the other workers.
void runSortWorker(SortJob job) noexcept;

// Columns per claim for columns of the given length: wide enough that each
// row of the image is visited in whole cache lines, small enough that the
// block stays in the caches (1 for very tall images: no block at all).
int32_t columnsPerClaim(int32_t lineLength);

}  // namespace lumeq::pixelsort::detail
