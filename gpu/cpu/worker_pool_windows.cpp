/*
 * Runs a task on the calling thread and on callbacks submitted to the system's thread pool.
 * runEverywhere stores the task, sets running_ to the callbacks it expects, submits them, runs the
 * task itself and sleeps until the count is 0. The mutex guards that count; the task fields are
 * written before any submission.
 */
#include "gpu/cpu/worker_pool.hpp"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <condition_variable>
#include <mutex>

namespace lumeq::gpu::cpu {

namespace {

// The library this code is in: the callbacks' library for the system pool.
HMODULE thisLibrary() {
    HMODULE module = nullptr;
    // Finds the module by an address inside it and leaves its reference count alone, so nothing
    // needs freeing.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&thisLibrary), &module);
    return module;
}

class SystemPool final : public WorkerPool {
public:
    explicit SystemPool(unsigned helpers) : helpers_(helpers) {
        InitializeThreadpoolEnvironment(&environment_);
        if (HMODULE module = thisLibrary()) SetThreadpoolCallbackLibrary(&environment_, module);
    }
    ~SystemPool() override { DestroyThreadpoolEnvironment(&environment_); }

    unsigned helperCount() const override { return helpers_; }

    void runEverywhere(Task task, void* context) override {
        current_ = task;
        currentContext_ = context;
        unsigned submitted = 0;
        {
            std::lock_guard lock(mutex_);
            // Set in full before submitting, since a callback may finish at once and its decrement
            // must not wrap below 0.
            running_ = helpers_;
        }
        for (; submitted < helpers_; ++submitted)
            if (!TrySubmitThreadpoolCallback(&SystemPool::callback, this, &environment_)) break;
        {
            // What could not be submitted is not waited for; the caller does all the rest.
            std::lock_guard lock(mutex_);
            // With 8 helpers and 5 submitted, 3 come off here; finished callbacks have taken off
            // their own.
            running_ -= helpers_ - submitted;
        }
        task(context);
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return running_ == 0; });
    }

private:
    static void CALLBACK callback(PTP_CALLBACK_INSTANCE, void* self) {
        auto* pool = static_cast<SystemPool*>(self);
        pool->current_(pool->currentContext_);
        std::lock_guard lock(pool->mutex_);
        // Notified under the lock, so the caller cannot see 0 and destroy the pool before
        // notify_one returns.
        if (--pool->running_ == 0) pool->done_.notify_one();
    }

    const unsigned helpers_;
    TP_CALLBACK_ENVIRON environment_{};
    Task current_ = nullptr;
    void* currentContext_ = nullptr;
    std::mutex mutex_;
    std::condition_variable done_;
    unsigned running_ = 0;
};

}  // namespace

// The system's pool starts its threads itself; `startable` has no meaning here.
std::unique_ptr<WorkerPool> WorkerPool::create(unsigned helpers, unsigned) {
    return std::make_unique<SystemPool>(helpers);
}

}  // namespace lumeq::gpu::cpu
