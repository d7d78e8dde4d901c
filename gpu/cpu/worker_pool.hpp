// Threads that run a dispatch's work beside the calling thread.
//
// Linux: threads of our own, started with the pool and joined when it goes
// (with the device, at unload or exit). Windows: the system's thread pool,
// with this library registered as the callbacks' library, so nothing of ours
// is joined under the loader lock and an unload waits for a callback still
// returning instead of pulling its code away.
#pragma once

#include <memory>

namespace lumeq::gpu::cpu {

class WorkerPool {
public:
    using Task = void (*)(void* context);

    // helpers: threads besides the caller (0: the caller alone). A helper
    // the system will not start (no memory or address space left for its
    // stack) is done without: the pool works with those that started, never
    // ending the host's process. startable: a test's stand-in for a system
    // that starts no more than that many threads.
    static std::unique_ptr<WorkerPool> create(unsigned helpers, unsigned startable = ~0u);
    virtual ~WorkerPool() = default;

    virtual unsigned helperCount() const = 0;
    // Runs task(context) on the calling thread and on every helper at once;
    // returns once each run has returned. The task must not throw. One call
    // at a time.
    virtual void runEverywhere(Task task, void* context) = 0;
};

// Helpers for a process that may use this many CPUs (0: unknown).
unsigned defaultHelperCount(unsigned hardwareThreads);

}  // namespace lumeq::gpu::cpu
