/*
 * Turns a vector width known at run time into a pointer to the walk compiled for it, so the choice
 * is made once, outside the walk's loop.
 */
#include "scribble/kernels/trace_lanes.hpp"

namespace lumeq::scribble {

#if LUMEQ_SIMD_TARGETS
// Defined once per width by trace_lanes_simd.cpp.
namespace sse4 {
void walkInLanes(const LaneWalkFrame& frame, const LaneWalkCalls& calls);
}
namespace avx2 {
void walkInLanes(const LaneWalkFrame& frame, const LaneWalkCalls& calls);
}
namespace avx512 {
void walkInLanes(const LaneWalkFrame& frame, const LaneWalkCalls& calls);
}
#endif

LaneWalk laneWalkFor(simd::SimdWidth width) {
#if LUMEQ_SIMD_TARGETS
    // Scalar, or a value outside the enumerators, falls through to the null below, which a caller
    // must test before calling.
    switch (width) {
        case simd::SimdWidth::sse4: return &sse4::walkInLanes;
        case simd::SimdWidth::avx2: return &avx2::walkInLanes;
        case simd::SimdWidth::avx512: return &avx512::walkInLanes;
        case simd::SimdWidth::scalar: break;
    }
#else
    (void)width;
#endif
    return nullptr;
}

}  // namespace lumeq::scribble
