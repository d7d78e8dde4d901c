// Work on several threads (the renderer's frames, the sorter's lines): every
// run joined on every way out, and a thread that cannot start is an exception
// for the caller, not a crash.
#include <gtest/gtest.h>

#include <atomic>
#include <system_error>
#include <thread>

#include "machine/run_on_threads.hpp"

namespace lumeq::machine {
namespace {

TEST(RunOnThreads, WorkRunsOnceOnEachThreadAndTheCallerIsOne) {
    for (const auto& [threads, runs] : {std::pair{0, 1}, {1, 1}, {2, 2}, {5, 5}}) {
        std::atomic<int> ran{0};
        runOnThreads(
            threads, [&] { ran.fetch_add(1); }, [] {});
        EXPECT_EQ(ran.load(), runs) << threads << " threads";
    }
}

// The threads started before the failing one work until they are told to
// stop; by the time the failure reaches the caller, each has been stopped and
// has finished, and the caller itself has not worked.
TEST(RunOnThreads, AFailedStartStopsAndJoinsTheStartedOnesThenThrows) {
    for (const int failingStart : {0, 1, 3}) {
        std::atomic<bool> stop{false};
        std::atomic<int> finished{0};
        std::atomic<int> callerRuns{0};
        const std::thread::id caller = std::this_thread::get_id();
        auto work = [&] {
            if (std::this_thread::get_id() == caller) callerRuns.fetch_add(1);
            while (!stop.load()) std::this_thread::yield();
            finished.fetch_add(1);
        };
        auto beforeStart = [&](int index) {
            if (index == failingStart)
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        };
        EXPECT_THROW(runOnThreads(
                         8, work, [&] { stop.store(true); }, beforeStart),
                     std::system_error);
        EXPECT_TRUE(stop.load()) << "failing start " << failingStart;
        EXPECT_EQ(finished.load(), failingStart) << "failing start " << failingStart;
        EXPECT_EQ(callerRuns.load(), 0) << "failing start " << failingStart;
    }
}

}  // namespace
}  // namespace lumeq::machine
