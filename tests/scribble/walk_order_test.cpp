// The CPU device walks a band's candidates in the order of the cells their
// strokes start in, claimed in runs by its workers. Every candidate must be
// walked exactly once, whatever the frame's shape, the band's length and the
// number of workers, so that the ink stays that of the candidates' own order
// bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "gpu/cpu/cpu_api.hpp"
#include "gpu/cpu/native_kernels.hpp"
#include "scribble/engine/compute_engine.hpp"
#include "scribble/kernels/scribble_kernel_source.hpp"
#include "scribble/kernels/stroke_candidates.hpp"
#include "scribble/kernels/trace_seams.hpp"
#include "scribble/kernels/walk_order.hpp"
#include "tests/scribble/engine_frame.hpp"
#include "tests/scribble/kernel_fixtures.hpp"

namespace lumeq::scribble::test {
namespace {

// ---- The order on its own, with starts made up for the purpose.

struct MadeUpStarts {
    uint32_t w, h;
    // Every seventh index is left out; every eleventh starts off the frame
    // or at no number.
    static bool of(const void* context, uint32_t i, float& x, float& y) {
        const auto& m = *static_cast<const MadeUpStarts*>(context);
        if (i % 7 == 3) return false;
        const uint32_t mixed = i * 2654435761u;
        x = static_cast<float>(mixed % m.w) + 0.5f;
        y = static_cast<float>((mixed >> 7) % m.h) + 0.25f;
        if (i % 11 == 5) x = i % 2 ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(m.w);
        return true;
    }
};

// The indices the order gives, claimed by `workers` threads that also
// arranged it together; each run as claimed.
std::vector<std::vector<uint32_t>> arrangeAndClaim(WalkOrder& order, uint32_t count, const MadeUpStarts& starts,
                                                   unsigned workers, bool& arranged) {
    std::vector<std::vector<uint32_t>> runs;
    std::mutex lock;
    std::vector<int> said(workers, -1);
    auto work = [&](unsigned worker) {
        said[worker] = order.arrange(count, starts.w, starts.h, &MadeUpStarts::of, &starts);
        const uint32_t* first = nullptr;
        uint32_t n = 0;
        while (order.claim(first, n)) {
            const std::lock_guard<std::mutex> hold(lock);
            runs.emplace_back(first, first + n);
        }
    };
    std::vector<std::thread> others;
    for (unsigned w = 1; w < workers; ++w) others.emplace_back(work, w);
    work(0);
    for (std::thread& t : others) t.join();
    arranged = std::all_of(said.begin(), said.end(), [&](int s) { return s == said[0]; }) && said[0] == 1;
    return runs;
}

TEST(WalkOrder, EveryKeptCandidateComesOnceInRunsByCell) {
    struct Case {
        const char* name;
        uint32_t count, w, h;
        unsigned workers;
    };
    const Case cases[] = {
        {"one candidate, one pixel", 1, 1, 1, 1},
        {"a band of 1080p, one worker", 8192, 1920, 1080, 1},
        {"a band of 1080p, four workers", 8192, 1920, 1080, 4},
        {"a band past whole runs and pieces", 8192 + 16 * 3 + 5, 1280, 720, 3},
        {"fewer candidates than a run", 9, 640, 360, 2},
        {"more cells than candidates", 40, 16000, 16000, 3},
        {"thin, one row", 500, 16383, 1, 2},
        {"thin, one column", 500, 1, 9000, 2},
        {"tiny", 77, 3, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MadeUpStarts starts{c.w, c.h};
        WalkOrder order;
        bool arranged = false;
        const auto runs = arrangeAndClaim(order, c.count, starts, c.workers, arranged);
        ASSERT_TRUE(arranged) << "every worker's arrange says yes";
        std::vector<int> seen(c.count, 0);
        for (const auto& run : runs) {
            EXPECT_GE(run.size(), 1u);
            EXPECT_LE(run.size(), WalkOrder::kRunLength);
            for (uint32_t i : run) ++seen[i];
        }
        size_t wrong = 0;
        for (uint32_t i = 0; i < c.count; ++i) {
            float x = 0.0f, y = 0.0f;
            const int expected = MadeUpStarts::of(&starts, i, x, y) ? 1 : 0;
            if (seen[i] != expected && wrong++ < 5)
                ADD_FAILURE() << "index " << i << " claimed " << seen[i] << " times, expected " << expected;
        }
        EXPECT_EQ(wrong, 0u);
        // In order, each cell's candidates together, in their own order
        // within the cell: a start's row of cells never goes back up, and
        // within a row its column never goes back left.
        const uint32_t* ordered = order.indices();
        ASSERT_GE(order.size(), 1u);
        const auto cellOf = [&](uint32_t i, uint32_t shift) {
            float x = 0.0f, y = 0.0f;
            MadeUpStarts::of(&starts, i, x, y);
            const uint32_t px = x >= 0.0f && x < static_cast<float>(c.w) ? static_cast<uint32_t>(x) : 0u;
            const uint32_t py = y >= 0.0f && y < static_cast<float>(c.h) ? static_cast<uint32_t>(y) : 0u;
            return std::pair<uint32_t, uint32_t>{py >> shift, px >> shift};
        };
        // Cells at least the side asked for, and no more of them than
        // candidates (which bounds the scratch).
        const uint32_t shift = order.cellShift();
        EXPECT_GE(shift, WalkOrder::kCellShift);
        EXPECT_LE(uint64_t{((c.w - 1) >> shift) + 1} * (((c.h - 1) >> shift) + 1), std::max(c.count, 1u));
        for (uint32_t p = 1; p < order.size(); ++p) {
            const auto before = cellOf(ordered[p - 1], shift), now = cellOf(ordered[p], shift);
            ASSERT_TRUE(before < now || (before == now && ordered[p - 1] < ordered[p]))
                << "positions " << p - 1 << " and " << p << ": indices " << ordered[p - 1] << ", " << ordered[p];
        }
    }
}

TEST(WalkOrder, ArrangesAgainAfterAResetAndLeavesOutWhatSeedsNothing) {
    WalkOrder order;
    const MadeUpStarts small{64, 48}, large{1920, 1080};
    bool arranged = false;
    size_t claimed = 0;
    for (const auto& run : arrangeAndClaim(order, 100, small, 2, arranged)) claimed += run.size();
    EXPECT_TRUE(arranged);
    EXPECT_EQ(claimed, order.size());
    // Without a reset the order is spent: nothing more to claim.
    const uint32_t* first = nullptr;
    uint32_t n = 0;
    EXPECT_FALSE(order.claim(first, n));
    // Larger, then smaller again, on the same scratch.
    for (uint32_t count : {5000u, 30u}) {
        order.reset();
        claimed = 0;
        for (const auto& run : arrangeAndClaim(order, count, large, 3, arranged)) claimed += run.size();
        EXPECT_TRUE(arranged);
        EXPECT_EQ(claimed, count - (count + 3) / 7);
    }
    // No candidate at all, and none that seeds: no order, or an empty one.
    order.reset();
    EXPECT_FALSE(order.arrange(0, 64, 48, &MadeUpStarts::of, &small));
    EXPECT_FALSE(order.claim(first, n));
    order.reset();
    const auto none = [](const void*, uint32_t, float&, float&) { return false; };
    EXPECT_TRUE(order.arrange(50, 64, 48, none, nullptr));
    EXPECT_EQ(order.size(), 0u);
    EXPECT_FALSE(order.claim(first, n));
}

// ---- On the device.

struct Call {
    float ax, ay, bx, by, strength, width;
    bool operator==(const Call& o) const { return std::memcmp(this, &o, sizeof o) == 0; }
};
using Strokes = std::map<uint32_t, std::vector<Call>>;

uint32_t groupsOf(const Settings& s) { return (strokeCandidateCount(s) + kTraceGroupSize - 1) / kTraceGroupSize; }

gpu::cpu::KernelBindings bindingsFor(const reference::Image& field, const Settings& s, uint32_t divisor) {
    gpu::cpu::KernelBindings b;
    b.shaderResources[0] = {reinterpret_cast<std::byte*>(const_cast<Float4*>(field.data())),
                            static_cast<uint32_t>(field.size())};
    b.shaderResources[1] = {reinterpret_cast<std::byte*>(const_cast<Settings*>(&s)), 1};
    const DispatchRegion region{0, divisor, 0, 0};
    std::memcpy(b.constants.data(), &region, sizeof region);
    return b;
}

// Each worker's segments, by stroke, as the walk makes them; with an order,
// the workers share it.
std::vector<Strokes> recordTrace(const reference::Image& field, const Settings& s, uint32_t divisor, unsigned workers,
                                 WalkOrder* order, bool& inLanes) {
    const gpu::cpu::KernelBindings b = bindingsFor(field, s, divisor);
    gpu::cpu::GroupCounter groups(groupsOf(s), 1, 1, 16);
    std::vector<Strokes> strokes(workers);
    std::vector<int> lanes(workers, 0);
    auto work = [&](unsigned worker) {
        const detail::SegmentRecorder recorder{
            &strokes[worker], [](void* context, const LaneSegment& g, float width) {
                (*static_cast<Strokes*>(context))[g.stroke].push_back({g.ax, g.ay, g.bx, g.by, g.strength, width});
            }};
        lanes[worker] = detail::runTrace(b, groups, &recorder, order);
    };
    std::vector<std::thread> others;
    for (unsigned w = 1; w < workers; ++w) others.emplace_back(work, w);
    work(0);
    for (std::thread& t : others) t.join();
    inLanes = lanes[0] != 0;
    return strokes;
}

// Also the field for the cases below: "flow" as the device makes it.
reference::Image fieldOf(uint32_t w, uint32_t h, const Values& values, int32_t divisor) {
    return renderFrame(ringsImage(w, h), w, h, values, divisor).field;
}

TEST(WalkOrder, TheDeviceWalksEveryCandidateOnceInIt) {
    const Values rabiscoDenso = presetValues("Rabisco denso");
    Values sparse;
    sparse.density = 0.05f;
    struct Case {
        const char* name;
        uint32_t w, h;
        Values values;
        uint32_t divisor;
        unsigned workers;
    };
    const Case cases[] = {
        {"Rabisco denso, one worker, divisor 4", 96, 54, rabiscoDenso, 4, 1},
        {"Rabisco denso, three workers, divisor 1", 80, 60, rabiscoDenso, 1, 3},
        {"sparse, four workers, divisor 2", 120, 40, sparse, 2, 4},
        {"thin, two rows", 700, 2, sparse, 4, 2},
        {"tiny", 4, 3, sparse, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Settings s = makeSettings(c.w, c.h, c.values);
        const reference::Image field = fieldOf(c.w, c.h, c.values, static_cast<int32_t>(c.divisor));
        bool inLanes = false;
        const Strokes plain = recordTrace(field, s, c.divisor, 1, nullptr, inLanes)[0];
        if (!inLanes) GTEST_SKIP() << "no vector width on this processor: the plain form has no order";
        WalkOrder order;
        const std::vector<Strokes> ordered = recordTrace(field, s, c.divisor, c.workers, &order, inLanes);
        EXPECT_EQ(order.size(), strokeCandidateCount(s)) << "every candidate in the order";
        // Each stroke on one worker only, with all of its segments once.
        Strokes joined;
        for (const Strokes& worker : ordered)
            for (const auto& [id, calls] : worker) {
                EXPECT_TRUE(joined.emplace(id, calls).second) << "stroke " << id << " walked by two workers";
            }
        EXPECT_EQ(joined.size(), plain.size()) << "strokes that made segments";
        EXPECT_TRUE(joined == plain) << "the strokes' segments, call for call";
    }
}

class WalkOrderOnTheDevice : public ::testing::Test {
protected:
    void TearDown() override { detail::walkInStartOrder(true); }
};

TEST_F(WalkOrderOnTheDevice, TheOrderKeepsTheInkOfTheCandidatesOwnOrder) {
    const Values caneta = presetValues("Caneta");
    const Values rabiscoDenso = presetValues("Rabisco denso");
    const Values thickest = strokeValues(1.0f, 1.0f, 1.0f, 1.0f, 0.0f);
    struct Case {
        const char* name;
        uint32_t w, h;
        Values values;
        int32_t divisor;
        RenderScale scale;
    };
    // The candidates follow the aspect ratio, so every frame has a few bands,
    // the last one short and not a whole number of runs.
    const Case cases[] = {
        {"Caneta, Original", 160, 90, caneta, 1, {}},
        {"Caneta, Equilibrado, portrait", 90, 160, caneta, 2, {}},
        {"Rabisco denso, Leve", 192, 108, rabiscoDenso, 4, {}},
        {"Rabisco denso, Original", 128, 128, rabiscoDenso, 1, {}},
        {"every control at its most, Equilibrado", 150, 100, thickest, 2, {}},
        {"a proxy at a half and a quarter", 130, 70, rabiscoDenso, 4, {0.5f, 0.25f}},
        {"larger than a cell of the order", 520, 300, caneta, 4, {}},
        {"thin, one column", 1, 300, caneta, 1, {}},
        {"thin, two rows", 2048, 2, rabiscoDenso, 4, {}},
        {"tiny", 5, 3, rabiscoDenso, 2, {}},
        {"one pixel", 1, 1, caneta, 1, {}},
    };
    engine::ComputeEngine engine(kScribbleKernelSource, gpu::cpu::cpuApi());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const reference::Image source = ringsImage(c.w, c.h);
        detail::walkInStartOrder(false);
        const FrameReadback numbered = renderFrame(engine, source, c.w, c.h, c.values, c.divisor, c.scale);
        detail::walkInStartOrder(true);
        const FrameReadback ordered = renderFrame(engine, source, c.w, c.h, c.values, c.divisor, c.scale);
        expectSameFrame(ordered, "in order", numbered, "by number", c.w);
    }
}

}  // namespace
}  // namespace lumeq::scribble::test
