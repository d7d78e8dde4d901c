// A helper the system will not start leaves a smaller pool, never an ended
// process: the pool runs with the helpers that started.
#include <gtest/gtest.h>

#include <atomic>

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

}  // namespace
}  // namespace lumeq::gpu::cpu
