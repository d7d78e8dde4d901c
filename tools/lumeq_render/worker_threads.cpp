#include "worker_threads.hpp"

#include <thread>
#include <vector>

namespace lumeq::render {

void runOnThreads(int threads, const std::function<void()>& work, const std::function<void()>& stop,
                  const std::function<void(int)>& beforeStart) {
    // std::jthread joins when destroyed, so no way out of here leaves a
    // joinable thread behind (whose destructor would end the process).
    std::vector<std::jthread> started;
    try {
        if (threads > 1) started.reserve(static_cast<std::size_t>(threads - 1));
        for (int i = 0; i + 1 < threads; ++i) {
            if (beforeStart) beforeStart(i);
            started.emplace_back(work);
        }
    } catch (...) {
        stop();
        started.clear();  // joins the runs already going
        throw;
    }
    work();
}

}  // namespace lumeq::render
