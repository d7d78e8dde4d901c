// The run sort's vector passes against their scalar forms at every width,
// on the cases a lane layout can get wrong: signed zeros and negative keys,
// a descent at every place (lane and group edges included), bucket counts
// that end inside a group.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "pixelsort/core/run_passes.hpp"
#include "pixelsort/core/run_sort.hpp"
#include "tests/pixelsort/simd_widths.hpp"

namespace lumeq::pixelsort {
namespace {

class RunPassesAtWidth : public test::AtEverySimdWidth {
protected:
    const RunPasses& passes() const { return *runPassesFor(GetParam()); }
};

// What the passes must give, item by item.
KeyBitsRange scalarRange(const std::vector<float>& keys, uint32_t flip) {
    KeyBitsRange r;
    for (const float key : keys) {
        const uint32_t k = orderedKeyBits(key) ^ flip;
        r.lo = std::min(r.lo, k);
        r.hi = std::max(r.hi, k);
        r.inOrder = r.inOrder && k >= r.last;
        r.last = k;
    }
    return r;
}

TEST_P(RunPassesAtWidth, KeyRangeAndItemsMatchTheScalarForms) {
    const std::vector<float> palette{0.0f, -0.0f, 0.5f, -0.5f, 1.0f, 1e-40f, -1e-40f, 3e38f, -3e38f, 0.25f};
    std::mt19937 rng(5);
    for (int32_t n = 1; n <= 70; ++n) {
        for (const uint32_t flip : {0u, ~0u}) {
            // An ascending line of keys, then the same with one descent at each place.
            std::vector<float> keys(static_cast<size_t>(n));
            for (int32_t i = 0; i < n; ++i)
                keys[static_cast<size_t>(i)] = flip == 0 ? float(i) - 30.0f : 30.0f - float(i);
            for (int32_t descent = -1; descent < n; ++descent) {
                std::vector<float> line = keys;
                if (descent > 0) line[static_cast<size_t>(descent)] = flip == 0 ? -1000.0f : 1000.0f;
                if (descent == 0) line[0] = palette[rng() % palette.size()];
                const KeyBitsRange want = scalarRange(line, flip);
                KeyBitsRange got;
                const int32_t done = passes().keyRange(line.data(), n, flip, got);
                const KeyBitsRange rest =
                    scalarRange(std::vector<float>(line.begin() + done, line.end()), flip);  // not yet folded in
                if (done < n) {
                    got.lo = std::min(got.lo, rest.lo);
                    got.hi = std::max(got.hi, rest.hi);
                    got.inOrder = got.inOrder && rest.inOrder &&
                                  (orderedKeyBits(line[static_cast<size_t>(done)]) ^ flip) >= got.last;
                }
                ASSERT_EQ(got.lo, want.lo) << n << " " << descent;
                ASSERT_EQ(got.hi, want.hi) << n << " " << descent;
                ASSERT_EQ(got.inOrder, want.inOrder) << n << " descent at " << descent << " flip " << flip;

                std::vector<uint64_t> items(static_cast<size_t>(n), 0);
                const int32_t made = passes().makeItems(line.data(), n, flip, want.lo, 17, items.data());
                for (int32_t i = 0; i < made; ++i) {
                    const uint64_t expected =
                        (uint64_t{(orderedKeyBits(line[static_cast<size_t>(i)]) ^ flip) - want.lo} << 32) |
                        uint32_t(17 + i);
                    ASSERT_EQ(items[static_cast<size_t>(i)], expected) << n << " " << i;
                }
                std::vector<int32_t> order(static_cast<size_t>(n), -1);
                const int32_t placed = passes().positionsOf(items.data(), made, order.data());
                for (int32_t i = 0; i < placed; ++i) ASSERT_EQ(order[static_cast<size_t>(i)], 17 + i);
            }
        }
    }
}

TEST_P(RunPassesAtWidth, BucketStartsArePrefixSumsAndClearTheCounts) {
    std::mt19937 rng(11);
    for (const int32_t buckets : {1, 3, 4, 15, 16, 17, 64, 100, 8192}) {
        std::vector<uint32_t> counts(static_cast<size_t>(buckets));
        for (uint32_t& c : counts) c = rng() % 5;
        const std::vector<uint32_t> given = counts;
        std::vector<uint32_t> starts(static_cast<size_t>(buckets), 0xDEAD);
        uint32_t sum = 0;
        const int32_t done = passes().bucketStarts(counts.data(), starts.data(), buckets, sum);
        uint32_t want = 0;
        for (int32_t b = 0; b < done; ++b) {
            ASSERT_EQ(starts[static_cast<size_t>(b)], want) << buckets << " " << b;
            ASSERT_EQ(counts[static_cast<size_t>(b)], 0u);
            want += given[static_cast<size_t>(b)];
        }
        ASSERT_EQ(sum, want);
        for (int32_t b = done; b < buckets; ++b)
            ASSERT_EQ(counts[static_cast<size_t>(b)], given[static_cast<size_t>(b)]);
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, RunPassesAtWidth, ::testing::ValuesIn(simd::kVectorSimdWidths),
                         test::simdWidthTestName);

}  // namespace
}  // namespace lumeq::pixelsort
