// How each kernel's work is cut into bands.
#include "scribble/engine/band_plan.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace lumeq::scribble::engine {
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
    const KernelBands odd = planKernelBands(Kernel::flow, 33, 257, 0.0f);
    EXPECT_EQ(odd.bandCount(), 2u);
    EXPECT_EQ(odd.groupsAt(0).x, 3u);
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

TEST(BandPlan, ThinFramesRunBandsOfAboutTheSameWork) {
    // Past 8:1 below 1080 across: row bands of at least the pixels of 256
    // rows 256 wide, and candidate bands of 2048 times the strokes' area
    // shrinking, at most 16 times.
    struct Case {
        uint32_t w, h;
        float density;
        uint32_t rowBands, rowGroupsFirst, candidates, candidateBands;
    };
    const Case cases[] = {
        {16384, 1, 0.65f, 1, 1, 167200, 6},  // 32768 candidates a band
        {1, 16384, 0.65f, 1, 1024, 167200, 6},    {2, 16384, 0.65f, 1, 1024, 167200, 6},  // 32768 rows a band
        {4, 600, 0.0f, 1, 38, 11200, 1},          {75, 600, 0.0f, 3, 16, 11200, 6},  // 8:1: as any frame
        {300, 16384, 0.65f, 64, 16, 167200, 7},  // (1080 / 300)^2: 12 times
        {16384, 1000, 0.65f, 4, 16, 293574, 144},  // strokes nearly full size
    };
    for (const Case& c : cases) {
        const KernelBands rows = planKernelBands(Kernel::flow, c.w, c.h, c.density);
        EXPECT_EQ(rows.bandCount(), c.rowBands) << c.w << " x " << c.h;
        EXPECT_EQ(rows.groupsAt(0).y, c.rowGroupsFirst) << c.w << " x " << c.h;
        EXPECT_EQ(rows.groupsAt(0).x, (c.w + 15) / 16) << c.w << " x " << c.h;
        const KernelBands trace = planKernelBands(Kernel::trace, c.w, c.h, c.density);
        EXPECT_EQ(trace.workCount, c.candidates) << c.w << " x " << c.h;
        EXPECT_EQ(trace.bandCount(), c.candidateBands) << c.w << " x " << c.h;
    }
}

TEST(BandPlan, WithoutAWatchdogFramesJoinTraceBandsAndRowBands) {
    // Four bands of candidates joined at every size, a thin frame's larger
    // bands too; row bands of whole 16-row groups of at most 2^23 pixels
    // (the whole of a 3840 x 2160 frame), never fewer rows than with a
    // watchdog.
    struct Case {
        uint32_t w, h;
        float density;
        uint32_t candidatesPerBand, rowsPerBand, rowBands;
    };
    const Case cases[] = {
        {1, 1, 0.65f, 8192, 8388608, 1},       {1280, 720, 0.65f, 8192, 6544, 1},   {1920, 1080, 0.65f, 8192, 4368, 1},
        {1920, 1080, 1.0f, 8192, 4368, 1},     {2560, 1440, 0.65f, 8192, 3264, 1},  {3840, 2160, 0.65f, 8192, 2176, 1},
        {3840, 2160, 0.85f, 8192, 2176, 1},    {3840, 2177, 0.65f, 8192, 2176, 2},  // one row past a band
        {4000, 3000, 0.65f, 8192, 2096, 2},  // rows per band not a power of two
        {8192, 8192, 0.65f, 8192, 1024, 8},    {16384, 16384, 1.0f, 8192, 512, 32}, {16384, 1, 0.65f, 131072, 512, 1},
        {1, 16384, 0.65f, 131072, 8388608, 1}, {16384, 1000, 0.65f, 8192, 512, 2},  {1080, 16384, 0.65f, 8192, 7760, 3},
        {300, 16384, 0.65f, 98304, 27952, 1},
    };
    for (const Case& c : cases) {
        const KernelBands withWatchdog = planKernelBands(Kernel::trace, c.w, c.h, c.density);
        const KernelBands without = planKernelBands(Kernel::trace, c.w, c.h, c.density, false);
        EXPECT_EQ(without.bandSize, c.candidatesPerBand) << c.w << " x " << c.h;
        EXPECT_EQ(without.workCount, withWatchdog.workCount) << c.w << " x " << c.h;
        EXPECT_EQ(without.bandSize % withWatchdog.bandSize, 0u) << c.w << " x " << c.h;
        for (Kernel k : {Kernel::flow, Kernel::finish}) {
            const KernelBands rows = planKernelBands(k, c.w, c.h, c.density, false);
            const KernelBands watchdogRows = planKernelBands(k, c.w, c.h, c.density);
            EXPECT_EQ(rows.bandSize, c.rowsPerBand) << c.w << " x " << c.h;
            EXPECT_EQ(rows.bandCount(), c.rowBands) << c.w << " x " << c.h;
            EXPECT_EQ(rows.workCount, c.h) << c.w << " x " << c.h;
            EXPECT_EQ(rows.bandSize % 16, 0u) << c.w << " x " << c.h;
            EXPECT_GE(rows.bandSize, watchdogRows.bandSize) << c.w << " x " << c.h;
            if (rows.bandSize > watchdogRows.bandSize) {
                EXPECT_LE(uint64_t{rows.bandSize} * c.w, kPixelsPerRowBand) << c.w << " x " << c.h;
            }
            // The bands cover every row once: whole groups, the last one's rest rounded up.
            const std::vector<DispatchGroups> bands = allBands(rows);
            ASSERT_EQ(bands.size(), c.rowBands) << c.w << " x " << c.h;
            uint64_t groupRows = 0;
            for (const DispatchGroups& g : bands) {
                EXPECT_EQ(g.x, (c.w + 15) / 16) << c.w << " x " << c.h;
                groupRows += g.y;
            }
            EXPECT_EQ(groupRows, (c.h + 15) / 16) << c.w << " x " << c.h;
        }
    }
}

}  // namespace
}  // namespace lumeq::scribble::engine
