// The views the sorter refuses rather than risk reading or writing wild memory.
#pragma once

#include "pixelsort/core/sort_image.hpp"

namespace lumeq::pixelsort {

// True when both views can be sorted safely: no negative size, pixels behind
// every non-empty image, and output rows that do not overlap (two lines written
// at once must never share a byte). The source's rows may overlap.
bool viewsAreUsable(const SortImage& source, const SortImage& output);

}  // namespace lumeq::pixelsort
