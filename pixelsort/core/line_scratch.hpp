// The working arrays of one worker, sized once to the line length and reused
// for every line it sorts, so that no line allocates.
#pragma once

#include <cstdint>
#include <vector>

#include "pixelsort/core/pixel_address.hpp"

namespace lumeq::pixelsort {

struct LineScratch {
    explicit LineScratch(int32_t lineLength);

    int32_t size() const { return static_cast<int32_t>(order.size()); }

    // After sorting, element p is the position whose colour lands at position p.
    std::vector<int32_t> order;
    // Key of the pixel at each position.
    std::vector<float> keys;
    // 1 when the position may take part in a run.
    std::vector<uint8_t> eligible;

    // Straight colour with the stored alpha, per position: computed once while
    // keying and read back while writing.
    std::vector<Pixel> straight;
    // Hue step per position (the hue key without its division), for counting sort.
    std::vector<uint8_t> hueSteps;
    // Two buffers of (ordered key bits << 32 | position) for the radix sort.
    std::vector<uint64_t> sortItems;
    std::vector<uint64_t> sortSpare;
    // Digit counts of the radix sort, all zero between runs, and the buckets'
    // starting places.
    std::vector<uint32_t> digitCounts;
    std::vector<uint32_t> bucketStarts;
};

}  // namespace lumeq::pixelsort
