// Work on several threads, the calling one among them, with no thread left
// running on any way out: for the parts that size their own threads.
#pragma once

#include <cstddef>
#include <thread>
#include <vector>

namespace lumeq::machine {

// Runs `work` on `threads` threads (the caller's counts as one; fewer than 2
// runs it here alone) and returns once every run has returned; when the
// caller's run throws, the others are joined before the exception goes on.
// When a thread cannot be started, `stop` is called so that the runs already
// going end soon, they are joined, and the start's exception is thrown on;
// `work` has then not run on this thread. `beforeStart` is called before each
// start (index from 0) and may throw as a start can: a seam for tests.
template <class Work, class Stop, class BeforeStart>
void runOnThreads(int threads, const Work& work, Stop&& stop, BeforeStart&& beforeStart) {
    std::vector<std::thread> started;
    // Joins in the order of starting; a joinable thread left behind would end the process.
    struct JoinAll {
        std::vector<std::thread>& threads;
        ~JoinAll() {
            for (std::thread& thread : threads) {
                if (thread.joinable()) thread.join();
            }
        }
    } joinAll{started};
    try {
        if (threads > 1) started.reserve(static_cast<std::size_t>(threads - 1));
        for (int i = 0; i + 1 < threads; ++i) {
            beforeStart(i);
            started.emplace_back(work);
        }
    } catch (...) {
        stop();
        throw;  // joinAll joins the runs already going on the way out
    }
    work();
}

template <class Work, class Stop>
void runOnThreads(int threads, const Work& work, Stop&& stop) {
    runOnThreads(threads, work, stop, [](int) {});
}

}  // namespace lumeq::machine
