// Work on several threads, the calling one among them, with no thread left
// running on any way out.
#pragma once

#include <functional>

namespace lumeq::render {

// Runs `work` on `threads` threads (the caller's counts as one; fewer than 2
// runs it here alone) and returns once every run has returned. When a thread
// cannot be started, `stop` is called so that the runs already going end soon,
// they are joined, and the start's exception is thrown on; `work` has then not
// run on this thread. `beforeStart`, when set, is called before each start
// (index from 0) and may throw as a start can: a seam for tests.
void runOnThreads(int threads, const std::function<void()>& work, const std::function<void()>& stop,
                  const std::function<void(int)>& beforeStart = {});

}  // namespace lumeq::render
