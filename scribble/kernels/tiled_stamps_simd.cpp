// The tiles' rasteriser at one vector width (compiled once per width, see
// cmake/SimdSources.cmake): blocks of lanes, up to 8 pixels of a row and as
// many rows as the width holds, each lane the kernel text's segment() loop
// body for its pixel, operation by operation, in the same order and
// precision, with the prelude's clamp (a NaN gives the low bound) and
// truncating conversion. A lane outside its row's span adds 0. Only plain
// records come from other headers here (see simd/vectors.hpp).
#include "scribble/kernels/stamp_record.hpp"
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

void stampRows(const StampRecord& r, int32_t y0, int32_t rows, const RowSpan* spans, const TileScratch& t) {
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
        // Each lane's row span; rows past the last are empty.
        Ints first = splat<Ints>(spans[k].first), last = splat<Ints>(spans[k].last);
        int32_t from = spans[k].first, to = spans[k].last;
        for (int j = 1; j < kRows; ++j) {
            const RowSpan s = k + j < rows ? spans[k + j] : RowSpan{1, 0};
            const Ints ofRow = rowOfLane == j;
            first = ofRow ? splat<Ints>(s.first) : first;
            last = ofRow ? splat<Ints>(s.last) : last;
            if (s.first > s.last) continue;
            if (from > to) {
                from = s.first;
                to = s.last;
            } else {
                from = s.first < from ? s.first : from;
                to = s.last > to ? s.last : to;
            }
        }
        if (from > to) continue;
        const Floats cya = (__builtin_convertvector(rowOfLane + (y0 + k), Floats) + 0.5f) - ay;
        uint32_t* row = t.values + (y0 + k - t.y0) * t.stride;
        for (int32_t x = from; x <= to; x += kColumns) {
            const Ints xs = column + x;
            const Ints inSpan = (xs >= first) & (xs <= last);
            const Floats cxa = (__builtin_convertvector(xs, Floats) + 0.5f) - ax;
            const Floats along = clampToUnit((cxa * dx + cya * dy) / len2);
            const Floats ex = cxa - along * dx;
            const Floats ey = cya - along * dy;
            const Floats dist = squareRoot(ex * ex + ey * ey);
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
const StampPasses kStampPasses{&stampRows};

}  // namespace lumeq::scribble::stamps::LUMEQ_SIMD_TARGET
