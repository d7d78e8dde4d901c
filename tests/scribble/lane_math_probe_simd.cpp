// simd/vector_math.hpp's floor and sqrt at one width, a vector at a time, for
// vector_math_test.cpp (compiled once per width, see cmake/SimdSources.cmake).
#include "simd/vector_math.hpp"

namespace lumeq::simd::LUMEQ_SIMD_TARGET {

void floorAndSqrtLanes(const float* in, float* floors, float* roots, int count);

void floorAndSqrtLanes(const float* in, float* floors, float* roots, int count) {
    for (int i = 0; i + kLanes <= count; i += kLanes) {
        const Floats v = load<Floats>(in + i);
        store(floors + i, floorLanes(v));
        store(roots + i, sqrtLanes(v));
    }
}

}  // namespace lumeq::simd::LUMEQ_SIMD_TARGET
