#include "pixelsort/core/run_sort.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>
#include <utility>

#include "pixelsort/core/pixel_colour.hpp"
#include "pixelsort/core/run_passes.hpp"

namespace lumeq::pixelsort {

namespace {

// Short runs: insertion sort of (key << 32 | position) items. Every item is
// distinct, so any correct sort of them gives the stable order.
constexpr int32_t kInsertionSortLimit = 24;
// A radix bucket (clearing, prefix sum) costs about this many times less than
// moving one item.
constexpr int64_t kBucketCostDivisor = 10;
// The one-digit partition is finished by insertion sort when the items sharing
// a bucket allow at most this many inversions per item.
constexpr int64_t kPartitionInversionsPerItem = 2;
// Buckets of the partition: about two per item, within the count slots.
constexpr int kPartitionMaxBits = std::bit_width(static_cast<unsigned>(kRadixCountSlots)) - 1;

void insertionSort(uint64_t* items, int32_t m) {
    for (int32_t i = 1; i < m; ++i) {
        const uint64_t v = items[i];
        int32_t j = i;
        while (j > 0 && items[j - 1] > v) {
            items[j] = items[j - 1];
            --j;
        }
        items[j] = v;
    }
}

// The passes of the width the processor runs; null for the scalar forms alone.
const RunPasses* vectorPasses() { return runPassesFor(simd::activeSimdWidth()); }

// starts[b] = counts[0] + ... + counts[b - 1], and counts back to zero, so the
// next run finds them cleared.
void bucketStarts(const RunPasses* passes, uint32_t* counts, uint32_t* starts, uint32_t buckets) {
    uint32_t sum = 0;
    const auto n = static_cast<int32_t>(buckets);
    const int32_t done = passes != nullptr ? passes->bucketStarts(counts, starts, n, sum) : 0;
    for (int32_t b = done; b < n; ++b) {
        starts[b] = sum;
        sum += counts[b];
        counts[b] = 0;
    }
}

uint64_t* otherBuffer(LineScratch& s, const uint64_t* items) {
    return items == s.sortItems.data() ? s.sortSpare.data() : s.sortItems.data();
}

// One counting pass on the top digit of (key - lo), then insertion sort, which
// only has to order items within a bucket. Declines (returns false, nothing
// moved) when buckets are so crowded that insertion sort could get slow.
bool partitionThenInsert(LineScratch& s, const RunPasses* passes, uint64_t*& items, int32_t m, int bits) {
    const int width =
        std::min({bits, static_cast<int>(std::bit_width(static_cast<uint32_t>(m))) + 2, kPartitionMaxBits});
    const int shift = 32 + bits - width;
    const uint32_t buckets = 1u << width;
    uint32_t* counts = s.digitCounts.data();  // all zero between runs
    // Pairs of items sharing a bucket bound the inversions left for insertion sort.
    int64_t pairs = 0;
    for (int32_t i = 0; i < m; ++i) pairs += counts[items[i] >> shift]++;
    if (pairs > kPartitionInversionsPerItem * m) {
        std::fill(counts, counts + buckets, 0u);
        return false;
    }
    uint32_t* starts = s.bucketStarts.data();
    bucketStarts(passes, counts, starts, buckets);
    uint64_t* to = otherBuffer(s, items);
    for (int32_t i = 0; i < m; ++i) {
        const uint64_t v = items[i];
        to[starts[v >> shift]++] = v;
    }
    insertionSort(to, m);
    items = to;
    return true;
}

// LSD radix sort on (key - lo); stable per digit, so the result is fully sorted.
void radixSort(LineScratch& s, const RunPasses* passes, uint64_t*& items, int32_t m, int bits) {
    // Each digit costs a pass over the run plus work per bucket, so long runs
    // take fewer, wider digits and short runs narrower ones.
    int digits = 0;
    int width = 0;
    int64_t bestCost = INT64_MAX;
    for (int d = 1; d <= bits; ++d) {
        const int w = (bits + d - 1) / d;
        if (w > kRadixMaxDigitBits) continue;
        const int64_t cost = d * (int64_t{m} + (int64_t{1} << w) / kBucketCostDivisor);
        if (cost < bestCost) {
            bestCost = cost;
            digits = d;
            width = w;
        }
        if (w == 1) break;
    }
    const uint32_t buckets = 1u << width;
    const uint32_t mask = buckets - 1;

    uint32_t* counts = s.digitCounts.data();  // all zero between runs
    for (int32_t i = 0; i < m; ++i) {
        const uint32_t k = static_cast<uint32_t>(items[i] >> 32);
        for (int d = 0; d < digits; ++d) ++counts[d * buckets + ((k >> (d * width)) & mask)];
    }

    uint32_t* starts = s.bucketStarts.data();
    uint64_t* from = items;
    uint64_t* to = otherBuffer(s, items);
    for (int d = 0; d < digits; ++d) {
        uint32_t* c = counts + d * buckets;
        const int shift = 32 + d * width;
        if (c[(from[0] >> shift) & mask] == static_cast<uint32_t>(m)) {  // one digit value: nothing moves
            std::fill(c, c + buckets, 0u);
            continue;
        }
        bucketStarts(passes, c, starts, buckets);
        for (int32_t i = 0; i < m; ++i) {
            const uint64_t v = from[i];
            to[starts[(v >> shift) & mask]++] = v;
        }
        std::swap(from, to);
    }
    items = from;
}

void sortRunByKeys(LineScratch& s, int32_t first, int32_t m, bool descending) {
    const RunPasses* passes = vectorPasses();
    const float* keys = s.keys.data() + first;
    const uint32_t flip = descending ? ~0u : 0u;  // descending: the reversed order of the bits
    KeyBitsRange range;
    const int32_t ranged = passes != nullptr ? passes->keyRange(keys, m, flip, range) : 0;
    for (int32_t i = ranged; i < m; ++i) {
        const uint32_t k = orderedKeyBits(keys[i]) ^ flip;
        range.lo = std::min(range.lo, k);
        range.hi = std::max(range.hi, k);
        range.inOrder = range.inOrder && k >= range.last;
        range.last = k;
    }
    // Keys already in order (all equal, or a gradient's run): the stable sort
    // leaves the line order as it stands.
    if (range.inOrder) return;

    // Items sort on (key - lo), which often needs far fewer than 32 bits; each
    // is distinct (its position), so any correct sort of them is the stable one.
    uint64_t* items = s.sortItems.data();
    const int32_t made = passes != nullptr ? passes->makeItems(keys, m, flip, range.lo, first, items) : 0;
    for (int32_t i = made; i < m; ++i) {
        items[i] = (uint64_t{(orderedKeyBits(keys[i]) ^ flip) - range.lo} << 32) | static_cast<uint32_t>(first + i);
    }
    if (m <= kInsertionSortLimit) {
        insertionSort(items, m);
    } else {
        const int bits = static_cast<int>(std::bit_width(range.hi - range.lo));
        if (!partitionThenInsert(s, passes, items, m, bits)) radixSort(s, passes, items, m, bits);
    }
    int32_t* order = s.order.data() + first;
    const int32_t placed = passes != nullptr ? passes->positionsOf(items, m, order) : 0;
    for (int32_t i = placed; i < m; ++i) order[i] = static_cast<int32_t>(static_cast<uint32_t>(items[i]));
}

void sortRunByHueSteps(LineScratch& s, int32_t first, int32_t m, bool descending) {
    const uint8_t* steps = s.hueSteps.data() + first;
    std::array<int32_t, kHueSteps> start{};
    int previous = 0;
    bool inOrder = true;
    for (int32_t i = 0; i < m; ++i) {
        const int step = descending ? kHueSteps - 1 - steps[i] : steps[i];
        ++start[step];
        inOrder &= step >= previous;
        previous = step;
    }
    if (inOrder) return;  // steps already in order: the line order stands
    int32_t sum = 0;
    for (int32_t& c : start) {
        const int32_t n = c;
        c = sum;
        sum += n;
    }
    int32_t* order = s.order.data() + first;
    for (int32_t i = 0; i < m; ++i) {
        const int step = descending ? kHueSteps - 1 - steps[i] : steps[i];
        order[start[step]++] = first + i;
    }
}

}  // namespace

void sortRuns(LineScratch& scratch, int32_t n, bool byHueStep, bool descending) {
    const uint8_t* eligible = scratch.eligible.data();
    int32_t p = 0;
    while (p < n) {
        const void* start = std::memchr(eligible + p, 1, static_cast<size_t>(n - p));
        if (start == nullptr) break;
        p = static_cast<int32_t>(static_cast<const uint8_t*>(start) - eligible);
        const void* stop = std::memchr(eligible + p, 0, static_cast<size_t>(n - p));
        const int32_t q = stop == nullptr ? n : static_cast<int32_t>(static_cast<const uint8_t*>(stop) - eligible);
        if (q - p > 1) {
            if (byHueStep) {
                sortRunByHueSteps(scratch, p, q - p, descending);
            } else {
                sortRunByKeys(scratch, p, q - p, descending);
            }
        }
        p = q;
    }
}

}  // namespace lumeq::pixelsort
