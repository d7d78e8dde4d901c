// simd/vector_math.hpp's floor, sqrt and exp at one width, a vector at a time, for
// vector_math_test.cpp (compiled once per width, see cmake/SimdSources.cmake).
#include "simd/vector_math.hpp"

namespace lumeq::simd::LUMEQ_SIMD_TARGET {

void floorAndSqrtLanes(const float* in, float* floors, float* roots, int count);
void expOfLanes(const float* in, float* out, int count);

void floorAndSqrtLanes(const float* in, float* floors, float* roots, int count) {
    for (int i = 0; i + kLanes <= count; i += kLanes) {
        const Floats v = load<Floats>(in + i);
        store(floors + i, floorLanes(v));
        store(roots + i, sqrtLanes(v));
    }
}

void expOfLanes(const float* in, float* out, int count) {
    for (int i = 0; i + kLanes <= count; i += kLanes) store(out + i, expLanes(load<Floats>(in + i)));
}

}  // namespace lumeq::simd::LUMEQ_SIMD_TARGET
