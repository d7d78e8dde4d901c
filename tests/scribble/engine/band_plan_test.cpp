// How each kernel's work is cut into bands.
#include "scribble/engine/band_plan.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace lumeq::gpu {
namespace {

std::vector<DispatchGroups> allBands(const KernelBands& plan) {
    std::vector<DispatchGroups> out;
    for (uint64_t b = 0; b < plan.workCount; b += plan.bandSize) out.push_back(plan.groupsAt(uint32_t(b)));
    return out;
}

TEST(BandPlan, RowKernelsRunBandsOf256RowsOverTheFullWidth) {
    for (Kernel k : {Kernel::flow, Kernel::finish}) {
        const KernelBands plan = planKernelBands(k, 1920, 1080, 0.65f);
        EXPECT_EQ(plan.bandCount(), 5u);
        const std::vector<DispatchGroups> bands = allBands(plan);
        ASSERT_EQ(bands.size(), 5u);
        const uint32_t groupRows[] = {16, 16, 16, 16, 4};  // 256, 256, 256, 256 and 56 rows
        for (size_t i = 0; i < bands.size(); ++i) {
            EXPECT_EQ(bands[i].x, 120u);
            EXPECT_EQ(bands[i].y, groupRows[i]);
            EXPECT_EQ(bands[i].z, 1u);
        }
    }
    // Partial groups at the edges round up.
    const KernelBands odd = planKernelBands(Kernel::flow, 17, 257, 0.0f);
    EXPECT_EQ(odd.bandCount(), 2u);
    EXPECT_EQ(odd.groupsAt(0).x, 2u);
    EXPECT_EQ(odd.groupsAt(256).y, 1u);
}

TEST(BandPlan, TraceRunsBandsOf2048Candidates) {
    const KernelBands plan = planKernelBands(Kernel::trace, 1920, 1080, 0.65f);
    EXPECT_EQ(plan.workCount, 37155u);
    EXPECT_EQ(plan.bandCount(), 19u);
    const std::vector<DispatchGroups> bands = allBands(plan);
    ASSERT_EQ(bands.size(), 19u);
    for (size_t i = 0; i + 1 < bands.size(); ++i) EXPECT_EQ(bands[i].x, 32u);
    EXPECT_EQ(bands.back().x, 5u);  // 291 candidates
    EXPECT_EQ(bands.back().y, 1u);
}

}  // namespace
}  // namespace lumeq::gpu
