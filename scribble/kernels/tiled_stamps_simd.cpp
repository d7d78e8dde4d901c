// The tiles' rasteriser at one vector width (compiled once per width, see
// cmake/SimdSources.cmake): blocks of lanes, each lane the kernel text's
// segment() loop body for its pixel, operation by operation, in the same
// order and precision, with the prelude's clamp (a NaN gives the low bound)
// and truncating conversion. A lane outside its row's span, or outside the
// box, adds 0. Only plain records come from other headers here (see
// simd/vectors.hpp).
#include "scribble/kernels/stamp_record.hpp"
#include "simd/vector_math.hpp"
#include "simd/vectors.hpp"

namespace lumeq::scribble::stamps::LUMEQ_SIMD_TARGET {

namespace {

using namespace lumeq::simd::LUMEQ_SIMD_TARGET;

using Uints = Vector<uint32_t>;

// A block of lanes: up to 8 pixels of a row, as many rows as the width holds.
struct Block {
    static constexpr int kColumns = kLanes < 8 ? kLanes : 8;
    static constexpr int kRows = kLanes / kColumns;
    static_assert(kColumns <= kTileColumnsSpare && kRows - 1 <= kTileRowsSpare);

    static Ints columnOfLane() {
        Ints v;
        for (int i = 0; i < kLanes; ++i) v[i] = i % kColumns;
        return v;
    }
    static Ints rowOfLane() {
        Ints v;
        for (int i = 0; i < kLanes; ++i) v[i] = i / kColumns;
        return v;
    }

    template <int Row>
    struct LanesOfRow {
        static constexpr int at(int i) { return Row * kColumns + i; }
    };

    // Adds the block's values into the scratch, its first lane at `at`.
    static LUMEQ_SIMD_INLINE void add(uint32_t* at, int32_t stride, Ints value) {
        Uints values;
        std::memcpy(&values, &value, sizeof values);
        if constexpr (kRows == 1) {
            store(at, load<Uints>(at) + values);
        } else {
            using RowOfUints = Vector<uint32_t, kColumns>;
            [&]<int... Row>(std::integer_sequence<int, Row...>) {
                ((store(at + Row * stride,
                        load<RowOfUints>(at + Row * stride) + shuffle<LanesOfRow<Row>, kColumns>(values, values))),
                 ...);
            }
            (std::make_integer_sequence<int, kRows>{});
        }
    }
};

// The record's values in every lane.
struct Capsule {
    Floats ax, ay, dx, dy, len2, inner, band, strength, rounding, inkUnit;

    LUMEQ_SIMD_INLINE Capsule(const StampRecord& r, float unit)
        : ax(splat<Floats>(r.ax)), ay(splat<Floats>(r.ay)), dx(splat<Floats>(r.dx)), dy(splat<Floats>(r.dy)),
          len2(splat<Floats>(r.len2)), inner(splat<Floats>(r.inner)),
          // smoothstep(inner, outer, v) divides by this.
          band(splat<Floats>(r.outer - r.inner)), strength(splat<Floats>(r.strength)),
          rounding(splat<Floats>(r.rounding)), inkUnit(splat<Floats>(unit)) {}

    // The value of the pixels whose centres are cxa, cya from a.
    LUMEQ_SIMD_INLINE Ints valueAt(Floats cxa, Floats cya) const {
        const Floats along = clampToUnit((cxa * dx + cya * dy) / len2);
        const Floats ex = cxa - along * dx;
        const Floats ey = cya - along * dy;
        const Floats dist = sqrtLanes(ex * ex + ey * ey);
        const Floats s = clampToUnit((dist - inner) / band);
        const Floats cover = 1.0f - s * s * (3.0f - 2.0f * s);
        const Floats ink = clampToUnit(cover * strength) * inkUnit + rounding;
        // Within 0 and 4097: the truncation of the prelude's conversion.
        return __builtin_convertvector(ink, Ints);
    }
};

// The rows' spans of segment() (a row a lane), clipped to columns left to
// right.
void spansOf(const StampRecord& r, const RowBounds& b, int32_t top, int32_t rows, int32_t left, int32_t right,
             int32_t* firsts, int32_t* lasts) {
    const Floats alongSlope = splat<Floats>(b.alongSlope), alongHalf = splat<Floats>(b.alongHalf);
    const Floats acrossSlope = splat<Floats>(b.acrossSlope), acrossHalf = splat<Floats>(b.acrossHalf);
    const Floats centreX = splat<Floats>(r.centreX), centreY = splat<Floats>(r.centreY);
    const Floats loX = splat<Floats>(static_cast<float>(r.loX)), hiX = splat<Floats>(static_cast<float>(r.hiX));
    const Floats leftHigh = hiX + 1.0f, rightLow = loX - 1.0f;
    const Ints firstLow = splat<Ints>(r.loX > left ? r.loX : left),
               lastHigh = splat<Ints>(r.hiX < right ? r.hiX : right);
    for (int32_t k = 0; k < rows; k += kLanes) {
        const Floats ry = (__builtin_convertvector(laneIndices() + (top + k), Floats) + 0.5f) - centreY;
        const Floats leftBound =
            (largerOf(ry * alongSlope - alongHalf, ry * acrossSlope - acrossHalf) + centreX) - 0.5f;
        const Floats rightBound =
            (smallerOf(ry * alongSlope + alongHalf, ry * acrossSlope + acrossHalf) + centreX) - 0.5f;
        store(firsts + k, largerOf(firstLow, ceilingToInt(clampTo(leftBound, loX, leftHigh))));
        store(lasts + k, smallerOf(lastHigh, floorToInt(clampTo(rightBound, rightLow, hiX))));
    }
}

void stampSpans(const StampRecord& r, const RowBounds& b, int32_t top, int32_t bottom, int32_t left, int32_t right,
                const TileScratch& t) {
    using B = Block;
    constexpr int kRows = B::kRows, kColumns = B::kColumns;
    const int32_t rows = bottom - top + 1;
    // Room for the last vector of rows, and for the block past the last row.
    int32_t firsts[kTileSide + kLanes + kRows], lasts[kTileSide + kLanes + kRows];
    spansOf(r, b, top, rows, left, right, firsts, lasts);
    for (int j = 0; j < kRows; ++j) {
        firsts[rows + j] = 1;
        lasts[rows + j] = 0;
    }
    const Ints column = B::columnOfLane(), rowOfLane = B::rowOfLane();
    const Capsule capsule(r, t.inkUnit);
    for (int32_t k = 0; k < rows; k += kRows) {
        // Each lane's row span, and the columns any of the block's rows visits.
        Ints first = splat<Ints>(firsts[k]), last = splat<Ints>(lasts[k]);
        int32_t from = firsts[k], to = lasts[k];
        for (int j = 1; j < kRows; ++j) {
            const Ints ofRow = rowOfLane == j;
            first = ofRow ? splat<Ints>(firsts[k + j]) : first;
            last = ofRow ? splat<Ints>(lasts[k + j]) : last;
            if (firsts[k + j] > lasts[k + j]) continue;
            if (from > to) {
                from = firsts[k + j];
                to = lasts[k + j];
            } else {
                from = firsts[k + j] < from ? firsts[k + j] : from;
                to = lasts[k + j] > to ? lasts[k + j] : to;
            }
        }
        if (from > to) continue;
        const Floats cya = (__builtin_convertvector(rowOfLane + (top + k), Floats) + 0.5f) - capsule.ay;
        uint32_t* row = t.values + (top + k - t.y0) * t.stride;
        for (int32_t x = from; x <= to; x += kColumns) {
            const Ints xs = column + x;
            const Ints inSpan = (xs >= first) & (xs <= last);
            const Floats cxa = (__builtin_convertvector(xs, Floats) + 0.5f) - capsule.ax;
            const Ints value = capsule.valueAt(cxa, cya);
            B::add(row + (x - t.x0), t.stride, inSpan ? value : splat<Ints>(0));
        }
    }
}

// Every pixel of a box of at most a block's columns, a block of rows at a
// time: the lanes past its last row add 0 (those past the tile's last row
// within the scratch's spare ones).
void stampBox(const StampRecord& r, int32_t top, int32_t bottom, int32_t left, int32_t right, const TileScratch& t) {
    using B = Block;
    const Ints xs = B::columnOfLane() + left, rowOfLane = B::rowOfLane();
    const Ints lastRow = splat<Ints>(bottom);
    const Capsule capsule(r, t.inkUnit);
    const Ints inColumns = xs <= splat<Ints>(right);
    const Floats cxa = (__builtin_convertvector(xs, Floats) + 0.5f) - capsule.ax;
    uint32_t* at = t.values + (top - t.y0) * t.stride + (left - t.x0);
    for (int32_t y = top; y <= bottom; y += B::kRows, at += B::kRows * t.stride) {
        const Ints ys = rowOfLane + y;
        const Floats cya = (__builtin_convertvector(ys, Floats) + 0.5f) - capsule.ay;
        const Ints value = capsule.valueAt(cxa, cya);
        B::add(at, t.stride, (inColumns & (ys <= lastRow)) ? value : splat<Ints>(0));
    }
}

}  // namespace

extern const StampPasses kStampPasses;
const StampPasses kStampPasses{&stampSpans, &stampBox, Block::kColumns};

}  // namespace lumeq::scribble::stamps::LUMEQ_SIMD_TARGET
