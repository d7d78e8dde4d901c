// The parts of the run sort that go over every item or bucket the same way
// whatever the keys (key bits and their range, items, positions, bucket
// starts) at the processor's vector width. Each handles the whole groups its
// width takes and says how many it did; the caller does the rest with the
// scalar forms of run_sort.cpp, which every width matches exactly.
#pragma once

#include <cstdint>

#include "simd/simd_width.hpp"

namespace lumeq::pixelsort {

// The range of orderedKeyBits(key) ^ flip over keys seen so far, and whether
// they never decreased; `last` is the last one seen.
struct KeyBitsRange {
    uint32_t lo = ~0u;
    uint32_t hi = 0;
    uint32_t last = 0;
    bool inOrder = true;
};

struct RunPasses {
    // Widens `range` by keys [0, count).
    int32_t (*keyRange)(const float* keys, int32_t count, uint32_t flip, KeyBitsRange& range);
    // items[i] = ((orderedKeyBits(keys[i]) ^ flip) - lo) << 32 | (firstPosition + i).
    int32_t (*makeItems)(const float* keys, int32_t count, uint32_t flip, uint32_t lo, int32_t firstPosition,
                         uint64_t* items);
    // order[i] = the position in items[i] (its low 32 bits).
    int32_t (*positionsOf)(const uint64_t* items, int32_t count, int32_t* order);
    // starts[b] = sum + counts[0] + ... + counts[b - 1], counts[b] = 0, for b
    // in [0, buckets); sum grows by the counts done.
    int32_t (*bucketStarts)(uint32_t* counts, uint32_t* starts, int32_t buckets, uint32_t& sum);
};

// The passes for a width; null for the scalar width and for widths this build
// has no code for.
const RunPasses* runPassesFor(simd::SimdWidth width);

}  // namespace lumeq::pixelsort
