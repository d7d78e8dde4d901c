// The tiles' rasteriser at one vector width (compiled once per width, see
// cmake/SimdSources.cmake): blocks of lanes, up to 8 pixels of a row and as
// many rows as the width holds, each lane the kernel text's segment() loop
// body for its pixel, operation by operation, in the same order and
// precision, with the prelude's clamp (a NaN gives the low bound) and
// truncating conversion. A lane outside its row's span adds 0. Only plain
// records come from other headers here (see simd/vectors.hpp).
#include "scribble/kernels/stamp_record.hpp"
#include "simd/vector_math.hpp"
#include "simd/vectors.hpp"

namespace lumeq::scribble::stamps::LUMEQ_SIMD_TARGET {

namespace {

using namespace lumeq::simd::LUMEQ_SIMD_TARGET;

constexpr int kColumns = kLanes < 8 ? kLanes : 8;
constexpr int kRows = kLanes / kColumns;
static_assert(kColumns <= kTileColumnsSpare && kRows - 1 <= kTileRowsSpare);

using Uints = Vector<uint32_t>;
using RowOfUints = Vector<uint32_t, kColumns>;

// The prelude's clamp(v, 0, 1): v > lo ? v : lo, then low < hi ? low : hi.
LUMEQ_SIMD_INLINE Floats clampToUnit(Floats v) {
    const Floats zero = splat<Floats>(0.0f), one = splat<Floats>(1.0f);
    const Floats low = v > zero ? v : zero;
    return low < one ? low : one;
}

// The prelude's float max and min: the operand that is a number where one
// is NaN.
LUMEQ_SIMD_INLINE Floats largerOf(Floats a, Floats b) { return ((a > b) | (b != b)) ? a : b; }
LUMEQ_SIMD_INLINE Floats smallerOf(Floats a, Floats b) { return ((a < b) | (b != b)) ? a : b; }
// The prelude's clamp(v, lo, hi).
LUMEQ_SIMD_INLINE Floats clampTo(Floats v, Floats lo, Floats hi) {
    const Floats low = v > lo ? v : lo;
    return low < hi ? low : hi;
}
// (int)ceil(v) and (int)floor(v) of the prelude, for v a number below 2^23
// in magnitude (as every clamped bound here is): truncate, then step up or
// down where truncation went the other way. (The prelude's signed zeros do
// not survive the conversion to int either.)
LUMEQ_SIMD_INLINE Ints ceilingToInt(Floats v) {
    const Ints t = __builtin_convertvector(v, Ints);
    return t + (__builtin_convertvector(t, Floats) < v ? splat<Ints>(1) : splat<Ints>(0));
}
LUMEQ_SIMD_INLINE Ints floorToInt(Floats v) {
    const Ints t = __builtin_convertvector(v, Ints);
    return t - (__builtin_convertvector(t, Floats) > v ? splat<Ints>(1) : splat<Ints>(0));
}
LUMEQ_SIMD_INLINE Ints largerOf(Ints a, Ints b) { return b > a ? b : a; }
LUMEQ_SIMD_INLINE Ints smallerOf(Ints a, Ints b) { return b < a ? b : a; }

template <int Row>
struct LanesOfRow {
    static constexpr int at(int i) { return Row * kColumns + i; }
};

template <int... Row>
LUMEQ_SIMD_INLINE void addRows(uint32_t* at, int32_t stride, Uints values, std::integer_sequence<int, Row...>) {
    if constexpr (kRows == 1) {
        store(at, load<Uints>(at) + values);
    } else {
        ((store(at + Row * stride,
                load<RowOfUints>(at + Row * stride) + shuffle<LanesOfRow<Row>, kColumns>(values, values))),
         ...);
    }
}

// The rows' spans of segment() (a row a lane), clipped to columns left to
// right.
void spansOf(const StampRecord& r, int32_t top, int32_t rows, int32_t left, int32_t right, int32_t* firsts,
             int32_t* lasts) {
    const Floats alongSlope = splat<Floats>(r.alongSlope), alongHalf = splat<Floats>(r.alongHalf);
    const Floats acrossSlope = splat<Floats>(r.acrossSlope), acrossHalf = splat<Floats>(r.acrossHalf);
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

void stampInTile(const StampRecord& r, int32_t top, int32_t bottom, int32_t left, int32_t right, const TileScratch& t) {
    const int32_t rows = bottom - top + 1;
    // Room for the last vector of rows, and for the block past the last row.
    int32_t firsts[kTileSide + kLanes + kRows], lasts[kTileSide + kLanes + kRows];
    spansOf(r, top, rows, left, right, firsts, lasts);
    for (int j = 0; j < kRows; ++j) {
        firsts[rows + j] = 1;
        lasts[rows + j] = 0;
    }
    Ints column, rowOfLane;
    for (int i = 0; i < kLanes; ++i) {
        column[i] = i % kColumns;
        rowOfLane[i] = i / kColumns;
    }
    const Floats ax = splat<Floats>(r.ax), ay = splat<Floats>(r.ay);
    const Floats dx = splat<Floats>(r.dx), dy = splat<Floats>(r.dy);
    const Floats len2 = splat<Floats>(r.len2), inner = splat<Floats>(r.inner), band = splat<Floats>(r.band);
    const Floats strength = splat<Floats>(r.strength), rounding = splat<Floats>(r.rounding);
    const Floats inkUnit = splat<Floats>(t.inkUnit);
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
        const Floats cya = (__builtin_convertvector(rowOfLane + (top + k), Floats) + 0.5f) - ay;
        uint32_t* row = t.values + (top + k - t.y0) * t.stride;
        for (int32_t x = from; x <= to; x += kColumns) {
            const Ints xs = column + x;
            const Ints inSpan = (xs >= first) & (xs <= last);
            const Floats cxa = (__builtin_convertvector(xs, Floats) + 0.5f) - ax;
            const Floats along = clampToUnit((cxa * dx + cya * dy) / len2);
            const Floats ex = cxa - along * dx;
            const Floats ey = cya - along * dy;
            const Floats dist = sqrtLanes(ex * ex + ey * ey);
            const Floats s = clampToUnit((dist - inner) / band);
            const Floats cover = 1.0f - s * s * (3.0f - 2.0f * s);
            const Floats ink = clampToUnit(cover * strength) * inkUnit + rounding;
            // Within 0 and 4097: the truncation of the prelude's conversion.
            const Ints value = inSpan ? __builtin_convertvector(ink, Ints) : splat<Ints>(0);
            Uints added;
            std::memcpy(&added, &value, sizeof added);
            addRows(row + (x - t.x0), t.stride, added, std::make_integer_sequence<int, kRows>{});
        }
    }
}

}  // namespace

extern const StampPasses kStampPasses;
const StampPasses kStampPasses{&stampInTile};

}  // namespace lumeq::scribble::stamps::LUMEQ_SIMD_TARGET
