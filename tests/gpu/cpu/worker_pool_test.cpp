// A helper the system will not start leaves a smaller pool, never an ended
// process: the pool runs with the helpers that started.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "gpu/cpu/worker_pool.hpp"

namespace lumeq::gpu::cpu {
namespace {

#ifndef _WIN32
TEST(WorkerPool, RunsWithTheHelpersThatStarted) {
    struct Case {
        unsigned helpers, startable, expected;
    } const cases[] = {{4, ~0u, 4}, {4, 2, 2}, {4, 0, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        const auto pool = WorkerPool::create(c.helpers, c.startable);
        ASSERT_EQ(pool->helperCount(), c.expected) << c.helpers << " " << c.startable;
        std::atomic<unsigned> runs{0};
        for (int round = 0; round < 3; ++round) {
            pool->runEverywhere([](void* context) { static_cast<std::atomic<unsigned>*>(context)->fetch_add(1); },
                                &runs);
        }
        EXPECT_EQ(runs.load(), 3 * (c.expected + 1)) << c.helpers << " " << c.startable;
    }
}
#endif

// Helpers watch for the next task for a while, then sleep; the caller does
// the same for the last helper. Every mix of the two must run each task on
// every worker once and return only after all of them: back to back (all
// awake), after a pause (helpers asleep), with helpers slower than the
// caller (the caller asleep), and both.
TEST(WorkerPool, EveryRunIsWaitedForWhetherTheWorkersSleptOrNot) {
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        std::chrono::microseconds pauseBetween, helperWork;
    } const cases[] = {
        {"back to back", 0us, 0us},
        {"helpers asleep", 3000us, 0us},
        {"caller asleep", 0us, 3000us},
        {"both asleep", 3000us, 3000us},
    };
    struct Round {
        std::atomic<unsigned> runs{0};
        std::atomic<unsigned> finished{0};
        std::chrono::microseconds helperWork{};
        std::thread::id caller;
    };
    const auto pool = WorkerPool::create(3);
    const unsigned workers = pool->helperCount() + 1;
    for (const Case& c : cases) {
        for (int i = 0; i < 8; ++i) {
            Round round;
            round.helperWork = c.helperWork;
            round.caller = std::this_thread::get_id();
            pool->runEverywhere(
                [](void* context) {
                    auto& r = *static_cast<Round*>(context);
                    r.runs.fetch_add(1);
                    if (std::this_thread::get_id() != r.caller) std::this_thread::sleep_for(r.helperWork);
                    r.finished.fetch_add(1);
                },
                &round);
            ASSERT_EQ(round.finished.load(), workers) << c.name << ", round " << i;
            ASSERT_EQ(round.runs.load(), workers) << c.name << ", round " << i;
            std::this_thread::sleep_for(c.pauseBetween);
        }
    }
}

}  // namespace
}  // namespace lumeq::gpu::cpu
