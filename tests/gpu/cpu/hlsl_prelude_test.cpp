// Where the CPU kernels' C++ would otherwise differ from a GPU or be
// undefined: float to integer conversions, min and max with NaN, floor and
// ceil, buffer accesses outside a view, and combined atomic adds.
#include "gpu/cpu/hlsl_prelude.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <vector>

namespace lumeq::gpu::cpu::hlsl {
namespace {

// A NaN compares unequal even to itself, so no expectation here may name kNan as the wanted value.
// A NaN result is checked by comparing it with itself instead.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(HlslPrelude, VectorConversionsSaturateAndTakeNanToZero) {
    struct Case {
        float in;
        int asInt;
        uint asUint;
    };
    // C++ leaves a float to integer conversion undefined when the truncated value does not fit.
    // 3e9f lies between INT32_MAX and UINT32_MAX, so it saturates as an int but converts exactly
    // as a uint; 5e9f saturates as both.
    const Case cases[] = {{2.7f, 2, 2u},
                          {-2.7f, -2, 0u},
                          {kNan, 0, 0u},
                          {kInf, INT32_MAX, UINT32_MAX},
                          {-kInf, INT32_MIN, 0u},
                          {3e9f, INT32_MAX, 3000000000u},
                          {5e9f, INT32_MAX, UINT32_MAX}};
    for (const Case& c : cases) {
        EXPECT_EQ(int2(float2(c.in, 0.0f)).x, c.asInt) << c.in;
        EXPECT_EQ(uint2(float2(0.0f, c.in)).y, c.asUint) << c.in;
    }
}

TEST(HlslPrelude, MinMaxAndClampReturnTheNumberBesideANan) {
    EXPECT_EQ(min(kNan, 1.0f), 1.0f);
    EXPECT_EQ(min(1.0f, kNan), 1.0f);
    EXPECT_EQ(max(kNan, 1.0f), 1.0f);
    EXPECT_EQ(max(1.0f, kNan), 1.0f);
    // The result is the lower bound, as when max runs before min: max(NaN, 0) is 0, then min(0, 1)
    // is 0. The opposite order would give 1.
    EXPECT_EQ(clamp(kNan, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(clamp(2.0f, 0.0f, 1.0f), 1.0f);
    const float2 m = max(float2(kNan, -3.0f), float2(0.5f, kNan));
    EXPECT_EQ(m.x, 0.5f);
    EXPECT_EQ(m.y, -3.0f);
}

TEST(HlslPrelude, FloorAndCeilAreExactWithIeeeSignsOfZero) {
    struct Case {
        float in, floor, ceil;
    };
    // 8388607.5f is the largest float with a fraction, since floats from 2^23 up are whole
    // numbers. -1e30f fits no integer type, so rounding by way of an int would fail on it.
    const Case cases[] = {{2.5f, 2.0f, 3.0f},
                          {-2.5f, -3.0f, -2.0f},
                          {-0.5f, -1.0f, -0.0f},
                          {0.5f, 0.0f, 1.0f},
                          {-0.0f, -0.0f, -0.0f},
                          {3.0f, 3.0f, 3.0f},
                          {-3.0f, -3.0f, -3.0f},
                          {16777216.0f, 16777216.0f, 16777216.0f},
                          {8388607.5f, 8388607.0f, 8388608.0f},
                          {-1e30f, -1e30f, -1e30f}};
    for (const Case& c : cases) {
        // The bits are compared because -0.0f == 0.0f holds, and a plain comparison would miss a
        // wrong sign of zero.
        EXPECT_EQ(std::bit_cast<uint32_t>(floor(c.in)), std::bit_cast<uint32_t>(c.floor)) << c.in;
        EXPECT_EQ(std::bit_cast<uint32_t>(ceil(c.in)), std::bit_cast<uint32_t>(c.ceil)) << c.in;
    }
    EXPECT_TRUE(floor(kNan) != floor(kNan));
    // The fraction is measured from the floor: -0.25 - (-1) is 0.75, where truncation would give
    // -0.25.
    EXPECT_EQ(frac(-0.25f), 0.75f);
}

TEST(HlslPrelude, AccessesOutsideAViewReadZerosAndDropWrites) {
    std::vector<float4> pixels(2, float4(1.0f, 2.0f, 3.0f, 4.0f));
    const StructuredBuffer<float4> in{pixels.data(), 2};
    EXPECT_EQ(in[1].w, 4.0f);
    EXPECT_EQ(in[2].x, 0.0f);
    EXPECT_EQ(in[0xFFFFFFFFu].w, 0.0f);
    RWStructuredBuffer<float4> out{pixels.data(), 2};
    out[5] = float4(9.0f, 9.0f, 9.0f, 9.0f);
    EXPECT_EQ(pixels[0].x, 1.0f);
    EXPECT_EQ(pixels[1].x, 1.0f);
    std::vector<uint> ink(2, 0u);
    RWStructuredBuffer<uint> inkView{ink.data(), 2};
    InterlockedAdd(inkView[7], 5u);
    EXPECT_EQ(ink[0] + ink[1], 0u);
}

// Adds that collide in the combiner's table, repeat, and wrap: memory holds
// exactly the sums of plain atomic adds once flushed.
TEST(HlslPrelude, CombinedAddsSumAsPlainAtomicAdds) {
    std::vector<uint> combined(20000, 0u), plain(20000, 0u);
    AddCombiner combiner;
    RWStructuredBuffer<uint> a{combined.data(), 20000, &combiner};
    RWStructuredBuffer<uint> b{plain.data(), 20000, nullptr};
    uint seed = 12345u;
    for (int i = 0; i < 200000; ++i) {
        // The product wraps modulo 2^32, which is defined for uint, so each run makes the same
        // sequence. 200000 adds over 20000 elements average ten per element.
        seed = seed * 1664525u + 1013904223u;
        const uint index = (seed >> 8) % 20000u;
        // Every thousandth add is 2^32 - 256, which wraps any sum that has reached 256: 300
        // becomes 44.
        const uint value = i % 1000 == 0 ? 0xFFFFFF00u : (seed & 0xFFFu);
        InterlockedAdd(a[index], value);
        InterlockedAdd(b[index], value);
    }
    combiner.flush();
    EXPECT_EQ(combined, plain);
}

}  // namespace
}  // namespace lumeq::gpu::cpu::hlsl
