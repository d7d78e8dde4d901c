#include "scribble/kernels/tiled_stamps.hpp"

#include "gpu/cpu/hlsl_prelude.hpp"
#include "simd/per_width.hpp"

#include <algorithm>
#include <limits>
#include <new>

// The kernel text's operations, transcribed in the prelude's types and
// functions (so with its conversions, min, max and clamp): the names below
// resolve to the prelude's as they do in the text.
namespace lumeq::gpu::cpu::hlsl {
namespace {

using scribble::stamps::RowBounds;
using scribble::stamps::StampRecord;
using scribble::stamps::TileScratch;

// The widest stroke a whole box is evaluated for, and the farthest a segment
// may lie from the image's origin: within these, the spans' bounds round by
// far less than the margin between `reach` and `outer`.
constexpr float kWholeBoxWidest = 64.0f;
constexpr float kWholeBoxFarthest = 32768.0f;

// The text's max((int)floor(v), 0), exactly, without the emulated floor: a v
// not above 0 (or not a number) has a floor of at most 0, and truncation is
// the floor of the others.
inline int floorAtLeastZero(float v) {
    if (!(v > 0.0f)) return 0;
    return v < 2147483648.0f ? static_cast<int>(v) : 2147483647;
}

// The text's min((int)ceil(v), last), exactly: the common case (above 0 and
// within int) by truncation, the rest by the prelude's own operations.
inline int ceilAtMost(float v, int last) {
    if (v > 0.0f && v < 2147483648.0f) {
        // Past 2^23 v is a whole number, so t + 1 cannot overflow.
        const int t = static_cast<int>(v);
        return min(static_cast<float>(t) < v ? t + 1 : t, last);
    }
    return min(convert<int>(ceil(v)), last);
}

// segment(), up to its loop over the rows, but for the rows' bounds.
bool recordOf(float2 a, float2 b, float strength, float width, uint w, uint h, float rounding, float kInkUnit,
              StampRecord& out) {
    if (!(strength * kInkUnit + rounding >= 1.0f)) return false;
    float radius = 0.5f * width + 0.8f;
    // max((int2)floor(min(a, b) - radius), int2(0, 0)) and
    // min((int2)ceil(max(a, b) + radius), int2((int)w - 1, (int)h - 1)).
    const float2 low = min(a, b) - radius, high = max(a, b) + radius;
    const int2 lo(floorAtLeastZero(low.x), floorAtLeastZero(low.y));
    const int2 hi(ceilAtMost(high.x, (int)w - 1), ceilAtMost(high.y, (int)h - 1));
    if (lo.x > hi.x || lo.y > hi.y) return false;
    float2 d = b - a;
    float len2 = max(dot(d, d), 1e-6f);
    float inner = max(0.0f, 0.5f * width - 0.4f);
    float outer = 0.5f * width + 0.7f;
    float2 centre = 0.5f * (a + b);
    // (False for a NaN too.)
    const auto near = [](float v) { return abs(v) <= kWholeBoxFarthest; };
    const bool wholeBox = near(a.x) && near(a.y) && near(b.x) && near(b.y) && width >= 0.0f &&
                          width <= kWholeBoxWidest && abs(strength) <= std::numeric_limits<float>::max();
    out = {.ax = a.x,
           .ay = a.y,
           .dx = d.x,
           .dy = d.y,
           .len2 = len2,
           .inner = inner,
           .outer = outer,
           .strength = strength,
           .rounding = rounding,
           .centreX = centre.x,
           .centreY = centre.y,
           .wholeBox = wholeBox ? 1.0f : 0.0f,
           .loX = lo.x,
           .loY = lo.y,
           .hiX = hi.x,
           .hiY = hi.y};
    return true;
}

// segment()'s rectangle around the capsule, from its record.
RowBounds boundsOf(const StampRecord& r) {
    float2 d(r.dx, r.dy);
    float reach = r.outer + 0.05f;
    float len = sqrt(r.len2);
    float2 u = d / len;
    bool alongBounds = abs(u.x) >= 0.01f;
    bool acrossBounds = abs(u.y) >= 0.01f;
    float alongSlope = alongBounds ? -u.y / u.x : 0.0f;
    float alongHalf = alongBounds ? (0.5f * len + reach) / abs(u.x) : 1e9f;
    float acrossSlope = acrossBounds ? u.x / u.y : 0.0f;
    float acrossHalf = acrossBounds ? reach / abs(u.y) : 1e9f;
    return {alongSlope, alongHalf, acrossSlope, acrossHalf};
}

// segment()'s loop over rows top to bottom and, clipped to left to right,
// the pixels of each row it visits, into the scratch.
void stampInTileScalar(const StampRecord& r, const RowBounds& b, int32_t top, int32_t bottom, int32_t left,
                       int32_t right, const TileScratch& t) {
    const float2 a(r.ax, r.ay);
    const float2 d(r.dx, r.dy);
    const float kInkUnit = t.inkUnit;
    for (int y = top; y <= bottom; ++y) {
        float ry = (float)y + 0.5f - r.centreY;
        float leftBound = max(ry * b.alongSlope - b.alongHalf, ry * b.acrossSlope - b.acrossHalf) + r.centreX - 0.5f;
        float rightBound = min(ry * b.alongSlope + b.alongHalf, ry * b.acrossSlope + b.acrossHalf) + r.centreX - 0.5f;
        int first = max(r.loX, (int)ceil(clamp(leftBound, (float)r.loX, (float)r.hiX + 1.0f)));
        int last = min(r.hiX, (int)floor(clamp(rightBound, (float)r.loX - 1.0f, (float)r.hiX)));
        uint32_t* row = t.values + (y - t.y0) * t.stride;
        for (int x = max(first, left); x <= min(last, right); ++x) {
            float2 c = float2((float)x + 0.5f, (float)y + 0.5f);
            float tt = clamp(dot(c - a, d) / r.len2, 0.0f, 1.0f);
            float dist = length(c - a - tt * d);
            float cover = 1.0f - smoothstep(r.inner, r.outer, dist);
            uint value = (uint)(clamp(cover * r.strength, 0.0f, 1.0f) * kInkUnit + r.rounding);
            row[x - t.x0] += value;
        }
    }
}

}  // namespace
}  // namespace lumeq::gpu::cpu::hlsl

namespace lumeq::scribble::stamps {

// Defined once per width by tiled_stamps_simd.cpp.
LUMEQ_SIMD_PER_WIDTH_LOOKUP(const StampPasses, kStampPasses, stampPassesFor)

namespace {

constexpr int32_t kScratchStride = kTileSide + kTileColumnsSpare;
constexpr size_t kScratchValues = size_t{kScratchStride} * (kTileSide + kTileRowsSpare);

}  // namespace

bool makeStampRecord(float ax, float ay, float bx, float by, float strength, float width, uint32_t w, uint32_t h,
                     float rounding, float inkUnit, StampRecord& out) {
    using gpu::cpu::hlsl::float2;
    return gpu::cpu::hlsl::recordOf(float2(ax, ay), float2(bx, by), strength, width, w, h, rounding, inkUnit, out);
}

bool SegmentBins::growFor(uint64_t more) noexcept {
    // Grown ahead, so that filing a segment cannot fail half-way.
    constexpr uint64_t kMostChunks = uint64_t{1} << 26;
    const uint64_t wanted = std::max<uint64_t>({uint64_t{chunkCapacity_} * 2, uint64_t{chunks_} + more, 64});
    if (uint64_t{chunks_} + more > kMostChunks) return false;
    const uint64_t capacity = std::min(wanted, kMostChunks);
    std::unique_ptr<StampRecord[]> records(new (std::nothrow) StampRecord[capacity * kChunkRecords]);
    std::unique_ptr<uint32_t[]> before(new (std::nothrow) uint32_t[capacity]);
    if (!records || !before) return false;
    std::copy_n(records_.get(), size_t{chunks_} * kChunkRecords, records.get());
    std::copy_n(chunkBefore_.get(), chunks_, before.get());
    records_ = std::move(records);
    chunkBefore_ = std::move(before);
    chunkCapacity_ = static_cast<uint32_t>(capacity);
    return true;
}

inline void SegmentBins::file(uint32_t tile, const StampRecord& r) noexcept {
    Chain& c = chains_[tile];
    if (c.filled == kChunkRecords) {
        if (c.chunk == kNone) touchedTiles_.push_back(tile);  // within its room for every tile
        chunkBefore_[chunks_] = c.chunk;
        c = {chunks_++, 0};
    }
    StampRecord* slot = &records_[size_t{c.chunk} * kChunkRecords + c.filled++];
    *slot = r;
    // A stroke's next segments mostly fall in the same tile: its next slot's
    // line is fetched for writing while the walk goes on.
    if (c.filled < kChunkRecords) __builtin_prefetch(slot + 1, 1);
}

inline bool SegmentBins::fileRecord(const StampRecord& r) noexcept {
    const uint32_t tx0 = static_cast<uint32_t>(r.loX) / kTileSide, tx1 = static_cast<uint32_t>(r.hiX) / kTileSide;
    const uint32_t ty0 = static_cast<uint32_t>(r.loY) / kTileSide, ty1 = static_cast<uint32_t>(r.hiY) / kTileSide;
    const uint64_t tiles = uint64_t{tx1 - tx0 + 1} * (ty1 - ty0 + 1);
    // Each tile may open a chunk.
    if (chunkCapacity_ - chunks_ < tiles && !growFor(tiles)) return false;
    if (tiles == 1) {
        file(ty0 * tilesX_ + tx0, r);
        return true;
    }
    for (uint32_t ty = ty0; ty <= ty1; ++ty)
        for (uint32_t tx = tx0; tx <= tx1; ++tx) file(ty * tilesX_ + tx, r);
    return true;
}

bool SegmentBins::add(const StampRecord& r) noexcept { return fileRecord(r); }

bool SegmentBins::addSegment(float ax, float ay, float bx, float by, float strength, float width, uint32_t w,
                             uint32_t h, float rounding, float inkUnit) noexcept {
    using gpu::cpu::hlsl::float2;
    StampRecord r;
    if (!gpu::cpu::hlsl::recordOf(float2(ax, ay), float2(bx, by), strength, width, w, h, rounding, inkUnit, r))
        return true;
    return fileRecord(r);
}

void SegmentBins::empty() noexcept {
    for (const uint32_t tile : touchedTiles_) chains_[tile] = kEmptyChain;
    touchedTiles_.clear();
    chunks_ = 0;
}

bool TiledStamps::begin(uint32_t width, uint32_t height, unsigned workers, simd::SimdWidth simdWidth) noexcept {
    const uint32_t columns = (width + kTileSide - 1) / kTileSide;
    const uint32_t rows = (height + kTileSide - 1) / kTileSide;
    try {
        if (bins_.size() != workers) bins_ = std::vector<SegmentBins>(workers);
        for (SegmentBins& b : bins_) {
            if (columns != tilesX_ || rows != tilesY_ || b.chains_.size() != size_t{columns} * rows) {
                b.touchedTiles_.clear();
                b.chunks_ = 0;
                b.chains_.assign(size_t{columns} * rows, SegmentBins::kEmptyChain);
                b.touchedTiles_.reserve(size_t{columns} * rows);
            }
            b.tilesX_ = columns;
            if (!b.scratch_) b.scratch_.reset(new uint32_t[kScratchValues]());
        }
    } catch (const std::exception&) {
        bins_.clear();
        tilesX_ = tilesY_ = 0;
        return false;
    }
    w_ = width;
    h_ = height;
    tilesX_ = columns;
    tilesY_ = rows;
    passes_ = stampPassesFor(simdWidth);
    nextBins_ = 0;
    nextScratch_ = 0;
    nextTile_ = 0;
    return true;
}

SegmentBins* TiledStamps::claimBins() noexcept {
    const unsigned i = nextBins_.fetch_add(1, std::memory_order_relaxed);
    if (i >= bins_.size()) return nullptr;
    bins_[i].empty();  // last dispatch's, read by every worker until it ended
    return &bins_[i];
}

void TiledStamps::stampTiles(uint32_t* ink, uint64_t count, float inkUnit) noexcept {
    const unsigned mine = nextScratch_.fetch_add(1, std::memory_order_relaxed);
    if (mine >= bins_.size()) return;  // more workers than bins: the others share the tiles out
    uint32_t* scratch = bins_[mine].scratch_.get();
    const uint32_t tiles = tilesX_ * tilesY_;
    for (uint32_t tile = nextTile_.fetch_add(1, std::memory_order_relaxed); tile < tiles;
         tile = nextTile_.fetch_add(1, std::memory_order_relaxed))
        stampTile(tile, scratch, ink, count, inkUnit);
}

inline void TiledStamps::stampRecord(const StampRecord& r, int32_t top, int32_t bottom, int32_t left, int32_t right,
                                     const TileScratch& t) const {
    if (!passes_) return gpu::cpu::hlsl::stampInTileScalar(r, gpu::cpu::hlsl::boundsOf(r), top, bottom, left, right, t);
    if (r.wholeBox != 0.0f && right - left < passes_->blockColumns)
        return passes_->stampBox(r, top, bottom, left, right, t);
    passes_->stampSpans(r, gpu::cpu::hlsl::boundsOf(r), top, bottom, left, right, t);
}

void TiledStamps::stampTile(uint32_t tile, uint32_t* scratch, uint32_t* ink, uint64_t count, float inkUnit) const {
    const int32_t x0 = static_cast<int32_t>(tile % tilesX_) * kTileSide;
    const int32_t y0 = static_cast<int32_t>(tile / tilesX_) * kTileSide;
    const int32_t x1 = std::min<int32_t>(x0 + kTileSide, static_cast<int32_t>(w_)) - 1;
    const int32_t y1 = std::min<int32_t>(y0 + kTileSide, static_cast<int32_t>(h_)) - 1;
    const TileScratch t{scratch, kScratchStride, x0, y0, inkUnit};
    // The part of the tile that received ink.
    int32_t inkedX0 = x1 + 1, inkedX1 = x0 - 1, inkedY0 = y1 + 1, inkedY1 = y0 - 1;
    // Bins past those claimed in this dispatch hold an earlier one's.
    const size_t claimed = std::min<size_t>(nextBins_.load(std::memory_order_relaxed), bins_.size());
    // Every bins' chain for the tile: the lines other cores wrote, asked for
    // at once rather than one miss after another.
    for (size_t i = 0; i < claimed; ++i) __builtin_prefetch(&bins_[i].chains_[tile]);
    // The tile's chunks, bins by bins, each chain from its latest chunk back.
    struct Cursor {
        size_t bins;
        uint32_t chunk, filled;
    };
    const auto firstFrom = [&](size_t i) -> Cursor {
        for (; i < claimed; ++i) {
            const SegmentBins::Chain c = bins_[i].chains_[tile];
            if (c.chunk != SegmentBins::kNone) return {i, c.chunk, c.filled};
        }
        return {claimed, SegmentBins::kNone, 0};
    };
    const auto recordsOf = [&](const Cursor& c) {
        return &bins_[c.bins].records_[size_t{c.chunk} * SegmentBins::kChunkRecords];
    };
    for (Cursor c = firstFrom(0); c.bins < claimed;) {
        // The next chunk's records (and its link) are fetched while this
        // one's are stamped: each chunk lies wherever its worker filed it,
        // most often in another core's cache or none.
        const uint32_t before = bins_[c.bins].chunkBefore_[c.chunk];
        const Cursor next =
            before != SegmentBins::kNone ? Cursor{c.bins, before, SegmentBins::kChunkRecords} : firstFrom(c.bins + 1);
        if (next.bins < claimed) {
            const StampRecord* ahead = recordsOf(next);
            for (uint32_t k = 0; k < next.filled; ++k) __builtin_prefetch(ahead + k);
            __builtin_prefetch(&bins_[next.bins].chunkBefore_[next.chunk]);
        }
        const StampRecord* records = recordsOf(c);
        for (uint32_t k = 0; k < c.filled; ++k) {
            const StampRecord& r = records[k];
            const int32_t top = std::max(r.loY, y0), bottom = std::min(r.hiY, y1);
            const int32_t left = std::max(r.loX, x0), right = std::min(r.hiX, x1);
            if (top > bottom || left > right) continue;
            stampRecord(r, top, bottom, left, right, t);
            inkedX0 = std::min(inkedX0, left);
            inkedX1 = std::max(inkedX1, right);
            inkedY0 = std::min(inkedY0, top);
            inkedY1 = std::max(inkedY1, bottom);
        }
        c = next;
    }
    // Into the ink once, leaving the scratch zero for the next tile.
    for (int32_t y = inkedY0; y <= inkedY1; ++y) {
        uint32_t* from = scratch + (y - y0) * kScratchStride + (inkedX0 - x0);
        const uint64_t start = uint64_t(y) * w_ + uint64_t(inkedX0);
        const uint64_t end = std::min<uint64_t>(start + uint64_t(inkedX1 - inkedX0 + 1), count);
        uint32_t* to = ink + start;
        for (uint64_t i = 0; start + i < end; ++i) to[i] += from[i];
        std::fill(from, from + (inkedX1 - inkedX0 + 1), 0u);
    }
}

}  // namespace lumeq::scribble::stamps
