/*
 * Sizes one worker's arrays once, one element per line position, plus fixed-size digit tables for
 * the radix sort.
 */
#include "pixelsort/core/line_scratch.hpp"

#include <algorithm>

#include "pixelsort/core/run_sort.hpp"

namespace lumeq::pixelsort {

LineScratch::LineScratch(int32_t lineLength) {
    // A negative length becomes 0 before the cast, which would otherwise wrap to a huge size.
    const size_t n = static_cast<size_t>(std::max(lineLength, 0));
    order.assign(n, 0);
    keys.assign(n, 0.0f);
    eligible.assign(n, 0);
    straight.assign(n, Pixel{0.0f, 0.0f, 0.0f, 0.0f});
    hueSteps.assign(n, 0);
    sortItems.assign(n, 0);
    sortSpare.assign(n, 0);
    digitCounts.assign(kRadixCountSlots, 0);
    bucketStarts.assign(kRadixCountSlots, 0);
}

}  // namespace lumeq::pixelsort
