// Runs a test once at every vector width: the width forced for the test's
// length (skipped where this processor or build cannot run it), so that each
// width's code is checked against the scalar forms on a machine that has wider.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "simd/simd_seams.hpp"
#include "simd/simd_width.hpp"

namespace lumeq::simd {

// Test names and messages say the width by name.
inline void PrintTo(SimdWidth width, std::ostream* out) { *out << simdWidthName(width); }

}  // namespace lumeq::simd

namespace lumeq::pixelsort::test {

class AtEverySimdWidth : public ::testing::TestWithParam<simd::SimdWidth> {
protected:
    void SetUp() override {
        if (!simd::detail::forceSimdWidth(GetParam()))
            GTEST_SKIP() << simd::simdWidthName(GetParam()) << " is not available on this processor or build";
    }
    void TearDown() override { simd::detail::stopForcingSimdWidth(); }
};

inline std::string simdWidthTestName(const ::testing::TestParamInfo<simd::SimdWidth>& info) {
    return simd::simdWidthName(info.param);
}

}  // namespace lumeq::pixelsort::test

#define LUMEQ_AT_EVERY_SIMD_WIDTH(Suite)                                                        \
    INSTANTIATE_TEST_SUITE_P(Widths, Suite, ::testing::ValuesIn(::lumeq::simd::kAllSimdWidths), \
                             ::lumeq::pixelsort::test::simdWidthTestName)
