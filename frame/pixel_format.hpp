// The one pixel format the effects take and give: four 32-bit floats R, G, B,
// A. Constants alone, so that code compiled for each vector width may include
// it (see simd/vectors.hpp).
#pragma once

#include <cstdint>

namespace lumeq {

inline constexpr std::int64_t kPixelBytes = 16;

}  // namespace lumeq
