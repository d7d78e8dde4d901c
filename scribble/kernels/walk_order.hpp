// The order in which the CPU device walks the candidates of a "trace" band:
// by the coarse cell of the frame their strokes start in, so that the
// strokes a worker walks side by side and one after another start near each
// other and share the field's cache lines (and file their records into the
// same few tiles). A candidate's start comes from a hash of its number, which
// scatters consecutive candidates over the whole frame. The ink is a sum of
// integers, so the order of the strokes does not change a bit of it; what
// each stroke does is untouched.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace lumeq::scribble {

class WalkOrder {
public:
    // Where the stroke of candidate `index` starts; false when the candidate
    // seeds nothing without looking at the field (then it is left out).
    using StartOf = bool (*)(const void* context, uint32_t index, float& x, float& y);

    // Cells of 2^kCellShift pixels a side (larger on frames with more cells
    // than candidates, which bounds the scratch by the candidates), in rows
    // of cells. Workers claim runs of kRunLength consecutive candidates.
    static constexpr uint32_t kCellShift = 6;
    static constexpr uint32_t kRunLength = 16;

    // Every worker of a dispatch calls arrange with the same arguments: the
    // first sets the order up, all of them compute the starts piece by
    // piece, the one that finishes the last piece sorts, and each returns
    // once the order is ready. False when out of memory: then there is no
    // order (claim gives nothing) and the caller walks in its own order.
    bool arrange(uint32_t count, uint32_t w, uint32_t h, StartOf startOf, const void* context) noexcept;
    // Before a dispatch's workers arrange, while none is arranging or
    // claiming: forgets the last order.
    void reset() noexcept;

    // The next run of up to kRunLength indices in order; false when none is
    // left. Any number of workers at once.
    bool claim(const uint32_t*& first, uint32_t& n) noexcept;

    // The indices arranged, in order (for tests).
    const uint32_t* indices() const noexcept { return order_.get(); }
    uint32_t size() const noexcept { return size_; }
    // The side of its cells, as a power of two.
    uint32_t cellShift() const noexcept { return shift_; }

private:
    enum Phase : uint32_t { idle, settingUp, computing, ready, failed };
    static constexpr uint32_t kPieceSize = 256;  // candidates whose starts a worker computes at once

    bool setUp(uint32_t count, uint32_t w, uint32_t h) noexcept;
    void sort() noexcept;
    template <class Done>
    static void waitUntil(Done done) noexcept;

    std::unique_ptr<uint32_t[]> order_;  // the kept indices in order
    std::unique_ptr<uint32_t[]> cellOf_;  // each index's cell, kLeftOut when left out
    std::unique_ptr<uint32_t[]> starts_;  // per cell its count, then its first position
    uint32_t capacity_ = 0, cellCapacity_ = 0;
    uint32_t count_ = 0, cells_ = 0, cellsX_ = 0, shift_ = 0, pieces_ = 0;
    uint32_t size_ = 0;
    std::atomic<uint32_t> phase_{idle};
    std::atomic<uint32_t> nextPiece_{0}, donePieces_{0};
    std::atomic<uint64_t> next_{0};
};

}  // namespace lumeq::scribble
