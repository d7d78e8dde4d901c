// The run sort's passes at one vector width (compiled once per width, see
// cmake/SimdSources.cmake): lane by lane the integer steps of the scalar forms
// in run_sort.hpp and run_sort.cpp. Only plain records come from other
// headers here (see simd/vectors.hpp).
#include "pixelsort/core/run_passes.hpp"
#include "simd/vectors.hpp"

namespace lumeq::pixelsort::LUMEQ_SIMD_TARGET {

namespace {

using namespace lumeq::simd::LUMEQ_SIMD_TARGET;

using Bits = Vector<uint32_t>;
using Wide = Vector<uint64_t>;  // kLanes of them: two or more registers

// orderedKeyBits of each lane: -0 as +0, negatives with every bit flipped,
// the others with the sign bit set.
LUMEQ_SIMD_INLINE Bits orderedBitsOf(const float* keys) {
    Bits bits = load<Bits>(keys);
    constexpr uint32_t kSign = 0x80000000u;
    bits = (bits == kSign) ? splat<Bits>(0u) : bits;
    return ((bits & kSign) != 0) ? ~bits : (bits | kSign);
}

// Lane i: lane i - 1 of `current`, lane 0: the last lane of `before`.
struct OneLaneLater {
    static constexpr int at(int i) { return i == 0 ? kLanes - 1 : kLanes + i - 1; }
};

int32_t keyRange(const float* keys, int32_t count, uint32_t flip, KeyBitsRange& range) {
    const int32_t whole = count - count % kLanes;
    if (whole == 0) return 0;
    Bits lo = splat<Bits>(range.lo);
    Bits hi = splat<Bits>(range.hi);
    Bits previous = splat<Bits>(range.last);
    Vector<int32_t> descents = splat<Vector<int32_t>>(0);
    for (int32_t i = 0; i < whole; i += kLanes) {
        const Bits k = orderedBitsOf(keys + i) ^ flip;
        lo = (k < lo) ? k : lo;
        hi = (k > hi) ? k : hi;
        descents |= (k < shuffle<OneLaneLater, kLanes>(previous, k));
        previous = k;
    }
    for (int i = 0; i < kLanes; ++i) {
        range.lo = lo[i] < range.lo ? lo[i] : range.lo;
        range.hi = hi[i] > range.hi ? hi[i] : range.hi;
        range.inOrder = range.inOrder && descents[i] == 0;
    }
    range.last = previous[kLanes - 1];
    return whole;
}

int32_t makeItems(const float* keys, int32_t count, uint32_t flip, uint32_t lo, int32_t firstPosition,
                  uint64_t* items) {
    const int32_t whole = count - count % kLanes;
    Vector<int32_t> positions = laneIndices() + firstPosition;
    for (int32_t i = 0; i < whole; i += kLanes) {
        const Bits k = (orderedBitsOf(keys + i) ^ flip) - lo;
        const Wide item = (__builtin_convertvector(k, Wide) << 32) |
                          __builtin_convertvector(__builtin_convertvector(positions, Bits), Wide);
        store(items + i, item);
        positions += kLanes;
    }
    return whole;
}

int32_t positionsOf(const uint64_t* items, int32_t count, int32_t* order) {
    const int32_t whole = count - count % kLanes;
    for (int32_t i = 0; i < whole; i += kLanes) {
        store(order + i, __builtin_convertvector(load<Wide>(items + i), Vector<int32_t>));
    }
    return whole;
}

// Lane i: lane i - Shift, zero below Shift (lanes of the second vector are zero).
template <int Shift>
struct LanesUp {
    static constexpr int at(int i) { return i >= Shift ? i - Shift : kLanes; }
};

template <int Shift>
LUMEQ_SIMD_INLINE Bits addLanesUp(Bits v) {
    if constexpr (Shift >= kLanes) {
        return v;
    } else {
        return addLanesUp<Shift * 2>(v + shuffle<LanesUp<Shift>, kLanes>(v, splat<Bits>(0u)));
    }
}

int32_t bucketStarts(uint32_t* counts, uint32_t* starts, int32_t buckets, uint32_t& sum) {
    const int32_t whole = buckets - buckets % kLanes;
    uint32_t running = sum;
    for (int32_t b = 0; b < whole; b += kLanes) {
        const Bits c = load<Bits>(counts + b);
        const Bits inclusive = addLanesUp<1>(c);
        store(starts + b, inclusive - c + running);
        store(counts + b, splat<Bits>(0u));
        running += inclusive[kLanes - 1];
    }
    sum = running;
    return whole;
}

}  // namespace

extern const RunPasses kRunPasses;
const RunPasses kRunPasses{&keyRange, &makeItems, &positionsOf, &bucketStarts};

}  // namespace lumeq::pixelsort::LUMEQ_SIMD_TARGET
