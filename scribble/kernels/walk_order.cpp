#include "scribble/kernels/walk_order.hpp"

#include <algorithm>
#include <new>
#include <thread>

namespace lumeq::scribble {

namespace {
constexpr uint32_t kLeftOut = ~0u;

void pause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}
}  // namespace

// The others' pieces take microseconds; a worker that was switched out
// should not keep the rest spinning, so a long wait yields.
template <class Done>
void WalkOrder::waitUntil(Done done) noexcept {
    for (uint32_t spins = 0; !done(); ++spins) {
        if (spins < 4096)
            pause();
        else
            std::this_thread::yield();
    }
}

void WalkOrder::reset() noexcept {
    phase_.store(idle, std::memory_order_relaxed);
    size_ = 0;
    next_.store(0, std::memory_order_relaxed);
}

bool WalkOrder::setUp(uint32_t count, uint32_t w, uint32_t h) noexcept {
    if (count == 0 || w == 0 || h == 0) return false;
    uint32_t shift = kCellShift;
    auto cellsAlong = [&shift](uint32_t side) { return uint64_t{((side - 1) >> shift) + 1}; };
    while (shift < 31 && cellsAlong(w) * cellsAlong(h) > count) ++shift;
    const auto cells = static_cast<uint32_t>(cellsAlong(w) * cellsAlong(h));
    if (count > capacity_) {
        capacity_ = 0;
        order_.reset(new (std::nothrow) uint32_t[count]);
        cellOf_.reset(new (std::nothrow) uint32_t[count]);
        if (!order_ || !cellOf_) return false;
        capacity_ = count;
    }
    if (cells + 1 > cellCapacity_) {
        cellCapacity_ = 0;
        starts_.reset(new (std::nothrow) uint32_t[cells + 1]);
        if (!starts_) return false;
        cellCapacity_ = cells + 1;
    }
    count_ = count;
    cells_ = cells;
    cellsX_ = static_cast<uint32_t>(cellsAlong(w));
    shift_ = shift;
    pieces_ = (count - 1) / kPieceSize + 1;
    nextPiece_.store(0, std::memory_order_relaxed);
    donePieces_.store(0, std::memory_order_relaxed);
    return true;
}

// A counting sort by cell, stable: within a cell the candidates keep their
// numbers' order.
void WalkOrder::sort() noexcept {
    uint32_t* const starts = starts_.get();
    std::fill(starts, starts + cells_ + 1, 0u);
    for (uint32_t i = 0; i < count_; ++i)
        if (cellOf_[i] != kLeftOut) ++starts[cellOf_[i] + 1];
    for (uint32_t c = 0; c < cells_; ++c) starts[c + 1] += starts[c];
    size_ = starts[cells_];
    for (uint32_t i = 0; i < count_; ++i)
        if (cellOf_[i] != kLeftOut) order_[starts[cellOf_[i]]++] = i;
}

bool WalkOrder::arrange(uint32_t count, uint32_t w, uint32_t h, StartOf startOf, const void* context) noexcept {
    uint32_t expected = idle;
    if (phase_.compare_exchange_strong(expected, settingUp, std::memory_order_acquire))
        phase_.store(setUp(count, w, h) ? computing : failed, std::memory_order_release);
    else
        waitUntil([this] { return phase_.load(std::memory_order_acquire) != settingUp; });
    if (phase_.load(std::memory_order_acquire) == failed) return false;

    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    for (;;) {
        const uint32_t piece = nextPiece_.fetch_add(1, std::memory_order_relaxed);
        if (piece >= pieces_) break;
        const uint32_t end = std::min(count_, (piece + 1) * kPieceSize);
        for (uint32_t i = piece * kPieceSize; i < end; ++i) {
            float x = 0.0f, y = 0.0f;
            if (!startOf(context, i, x, y)) {
                cellOf_[i] = kLeftOut;
                continue;
            }
            // A start off the frame (or not a number) goes to the first
            // cell: the order decides where a stroke is walked, not whether.
            const uint32_t px = x >= 0.0f && x < fw ? static_cast<uint32_t>(x) : 0u;
            const uint32_t py = y >= 0.0f && y < fh ? static_cast<uint32_t>(y) : 0u;
            cellOf_[i] = (py >> shift_) * cellsX_ + (px >> shift_);
        }
        // The last piece done sorts, having seen every piece's cells.
        if (donePieces_.fetch_add(1, std::memory_order_acq_rel) + 1 == pieces_) {
            sort();
            phase_.store(ready, std::memory_order_release);
        }
    }
    waitUntil([this] { return phase_.load(std::memory_order_acquire) == ready; });
    return true;
}

bool WalkOrder::claim(const uint32_t*& first, uint32_t& n) noexcept {
    if (phase_.load(std::memory_order_acquire) != ready) return false;
    const uint64_t at = next_.fetch_add(kRunLength, std::memory_order_relaxed);
    if (at >= size_) return false;
    first = order_.get() + at;
    n = static_cast<uint32_t>(std::min<uint64_t>(kRunLength, size_ - at));
    return true;
}

}  // namespace lumeq::scribble
