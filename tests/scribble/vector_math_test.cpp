// The walk in lanes takes floor and sqrt from the processor (simd/vector_math.hpp);
// they must give the bits of the prelude's exact floor and of std::sqrt on
// every value, the awkward ones above all: signed zeros, NaN, infinities,
// halves, values at and past 2^23 where every float is whole, subnormals.
// The lanes' exp must give the bits of the project's float exp.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "gpu/cpu/hlsl_prelude.hpp"
#include "simd/simd_width.hpp"

#if LUMEQ_SIMD_TARGETS
namespace lumeq::simd {
namespace sse4 {
void floorAndSqrtLanes(const float* in, float* floors, float* roots, int count);
void expOfLanes(const float* in, float* out, int count);
}  // namespace sse4
namespace avx2 {
void floorAndSqrtLanes(const float* in, float* floors, float* roots, int count);
void expOfLanes(const float* in, float* out, int count);
}  // namespace avx2
namespace avx512 {
void floorAndSqrtLanes(const float* in, float* floors, float* roots, int count);
void expOfLanes(const float* in, float* out, int count);
}  // namespace avx512
}  // namespace lumeq::simd

namespace lumeq::simd {
namespace {

TEST(VectorMath, FloorAndSqrtGiveThePreludesBits) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> values = {0.0f,       -0.0f,       0.5f,        -0.5f,        1.0f,       -1.0f,
                                 1.5f,       -1.5f,       0.99999994f, -0.99999994f, 1e-45f,     -1e-45f,
                                 1e-38f,     -1e-38f,     8388607.5f,  -8388607.5f,  8388608.0f, -8388608.0f,
                                 8388609.0f, -8388609.0f, 16777217.0f, 1e30f,        -1e30f,     inf,
                                 -inf,       nan,         -nan,        16383.999f,   1919.5f,    1079.0001f};
    // And a spread of ordinary values.
    for (int i = -300; i < 300; ++i) values.push_back(static_cast<float>(i) * 0.37f + 0.001f * static_cast<float>(i));
    while (values.size() % 64 != 0) values.push_back(2.75f);
    struct Width {
        SimdWidth width;
        void (*run)(const float*, float*, float*, int);
    };
    const Width widths[] = {{SimdWidth::sse4, &sse4::floorAndSqrtLanes},
                            {SimdWidth::avx2, &avx2::floorAndSqrtLanes},
                            {SimdWidth::avx512, &avx512::floorAndSqrtLanes}};
    for (const Width& w : widths) {
        if (static_cast<int>(w.width) > static_cast<int>(supportedSimdWidth())) continue;
        SCOPED_TRACE(simdWidthName(w.width));
        std::vector<float> floors(values.size()), roots(values.size());
        w.run(values.data(), floors.data(), roots.data(), static_cast<int>(values.size()));
        for (size_t i = 0; i < values.size(); ++i) {
            const float v = values[i];
            const float floorExpected = gpu::cpu::hlsl::floor(v);
            if (std::isnan(v)) {
                EXPECT_TRUE(std::isnan(floors[i])) << v;
            } else {
                EXPECT_EQ(std::bit_cast<uint32_t>(floors[i]), std::bit_cast<uint32_t>(floorExpected)) << v;
            }
            const float rootExpected = std::sqrt(v);
            if (std::isnan(rootExpected))
                EXPECT_TRUE(std::isnan(roots[i])) << v;
            else
                EXPECT_EQ(std::bit_cast<uint32_t>(roots[i]), std::bit_cast<uint32_t>(rootExpected)) << v;
        }
    }
}

// Around the ends of exp's range (89, -104, and the subnormal results before
// -104), NaN, infinities, signed zeros, and a sweep of the values "finish"
// feeds it (ink / -4096).
TEST(VectorMath, ExpGivesTheFloatFunctionsBits) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> values = {0.0f,    -0.0f,   nan,     -nan,     inf,     -inf,     89.0f,
                                 88.999f, 89.001f, 88.72f,  88.73f,   -104.0f, -103.99f, -104.01f,
                                 -87.33f, -87.34f, -100.0f, -103.28f, 1e-30f,  -1e-30f,  1e-45f,
                                 -745.0f, 745.0f,  1e30f,   -1e30f,   0.5f,    -0.5f,    -1048576.0f};
    for (int i = 0; i < 4000; ++i) values.push_back(-static_cast<float>(i * 37 + i / 3) / 4096.0f);
    for (int i = -500; i < 500; ++i) values.push_back(static_cast<float>(i) * 0.2113f);
    while (values.size() % 64 != 0) values.push_back(-2.75f);
    struct Width {
        SimdWidth width;
        void (*run)(const float*, float*, int);
    };
    const Width widths[] = {{SimdWidth::sse4, &sse4::expOfLanes},
                            {SimdWidth::avx2, &avx2::expOfLanes},
                            {SimdWidth::avx512, &avx512::expOfLanes}};
    for (const Width& w : widths) {
        if (static_cast<int>(w.width) > static_cast<int>(supportedSimdWidth())) continue;
        SCOPED_TRACE(simdWidthName(w.width));
        std::vector<float> out(values.size());
        w.run(values.data(), out.data(), static_cast<int>(values.size()));
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ(std::bit_cast<uint32_t>(out[i]), std::bit_cast<uint32_t>(gpu::cpu::math::exp(values[i])))
                << values[i];
    }
}

}  // namespace
}  // namespace lumeq::simd
#endif
