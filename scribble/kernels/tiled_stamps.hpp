// The CPU device's stamps of "trace", by screen tiles: while strokes are
// walked, each worker files every segment() call's record under the tiles
// its box meets (SegmentBins, one per worker, no lock); once all workers have
// walked, each tile is rasterised in cache by one worker, from every worker's
// bins, and added into the ink once (TiledStamps::stampTiles). No atomics:
// a tile has one owner. A pixel outside a capsule adds exactly 0 and integer
// sums do not depend on their order, so the ink is that of the kernel text's
// segment() calls, bit for bit.
#pragma once

#include "scribble/kernels/stamp_record.hpp"
#include "simd/simd_width.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace lumeq::scribble::stamps {

// The part of the kernel text's segment(a, b, strength, width, s) computed
// once a segment, for an image of w x h pixels; rounding and inkUnit are the
// text's. False when the segment adds no ink: too faint, or its box misses
// the image.
bool makeStampRecord(float ax, float ay, float bx, float by, float strength, float width, uint32_t w, uint32_t h,
                     float rounding, float inkUnit, StampRecord& out);

// One worker's segments, each copied into every tile its box meets: a
// tile's records lie in chunks of kChunkRecords, so that the tile reads them
// in runs rather than record by record from wherever they were filed.
class alignas(64) SegmentBins {
public:
    // False when out of memory (nothing filed): the caller stamps the
    // segment some other way.
    bool add(const StampRecord& r) noexcept;
    // makeStampRecord and add in one: the kernel text's segment() for an
    // image of w x h, filed. False when out of memory (nothing filed); true
    // too for a segment that adds no ink.
    bool addSegment(float ax, float ay, float bx, float by, float strength, float width, uint32_t w, uint32_t h,
                    float rounding, float inkUnit) noexcept;

private:
    friend class TiledStamps;
    static constexpr uint32_t kNone = ~0u;
    static constexpr uint32_t kChunkRecords = 16;
    // A tile's latest chunk (kNone: none yet) and the records filled in it;
    // a tile without a chunk counts its none as full, so that its first
    // record opens one.
    struct Chain {
        uint32_t chunk;
        uint32_t filled;
    };
    static constexpr Chain kEmptyChain{kNone, kChunkRecords};
    void file(uint32_t tile, const StampRecord& r) noexcept;
    bool fileRecord(const StampRecord& r) noexcept;
    bool growFor(uint64_t chunks) noexcept;
    void empty() noexcept;

    uint32_t tilesX_ = 0;
    std::unique_ptr<StampRecord[]> records_;  // chunk c at c * kChunkRecords
    std::unique_ptr<uint32_t[]> chunkBefore_;  // the tile's chunk before chunk c, or kNone
    uint32_t chunks_ = 0, chunkCapacity_ = 0;
    std::vector<Chain> chains_;  // a tile's
    std::vector<uint32_t> touchedTiles_;  // room for every tile
    std::unique_ptr<uint32_t[]> scratch_;  // this worker's tile in the second phase, all zero between tiles
};

// The bins and tiles of one context's "trace" dispatches.
class TiledStamps {
public:
    // Before a dispatch, on one thread: an image of w x h pixels, binned by
    // `workers` workers and rasterised at `width` (scalar: the prelude's own
    // operations). False when out of memory.
    bool begin(uint32_t w, uint32_t h, unsigned workers, simd::SimdWidth width) noexcept;
    // In the first phase, once on each worker: its bins (null past the count
    // begin was given).
    SegmentBins* claimBins() noexcept;
    // In the second phase, on each worker: claims tiles until none is left,
    // rasterises each from every worker's bins and adds it into ink (count
    // values, pixel (x, y) at y * w + x).
    void stampTiles(uint32_t* ink, uint64_t count, float inkUnit) noexcept;

private:
    void stampTile(uint32_t tile, uint32_t* scratch, uint32_t* ink, uint64_t count, float inkUnit) const;
    void stampRecord(const StampRecord& r, int32_t top, int32_t bottom, int32_t left, int32_t right,
                     const TileScratch& t) const;

    std::vector<SegmentBins> bins_;
    std::atomic<unsigned> nextBins_{0}, nextScratch_{0}, nextTile_{0};
    uint32_t w_ = 0, h_ = 0, tilesX_ = 0, tilesY_ = 0;
    const StampPasses* passes_ = nullptr;  // null: scalar
};

// The vector rasteriser of a width; null for scalar or a width not built.
const StampPasses* stampPassesFor(simd::SimdWidth width);

}  // namespace lumeq::scribble::stamps
