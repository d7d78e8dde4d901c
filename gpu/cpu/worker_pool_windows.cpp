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
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&thisLibrary), &module);
    return module;
}

class SystemPool final : public WorkerPool {
public:
    explicit SystemPool(unsigned helpers) : helpers(helpers) {
        InitializeThreadpoolEnvironment(&environment);
        if (HMODULE module = thisLibrary()) SetThreadpoolCallbackLibrary(&environment, module);
    }
    ~SystemPool() override { DestroyThreadpoolEnvironment(&environment); }

    unsigned helperCount() const override { return helpers; }

    void runEverywhere(Task task, void* context) override {
        current = task;
        currentContext = context;
        unsigned submitted = 0;
        {
            std::lock_guard lock(mutex);
            running = helpers;
        }
        for (; submitted < helpers; ++submitted)
            if (!TrySubmitThreadpoolCallback(&SystemPool::callback, this, &environment)) break;
        {
            // What could not be submitted is not waited for; the caller does all the rest.
            std::lock_guard lock(mutex);
            running -= helpers - submitted;
        }
        task(context);
        std::unique_lock lock(mutex);
        done.wait(lock, [this] { return running == 0; });
    }

private:
    static void CALLBACK callback(PTP_CALLBACK_INSTANCE, void* self) {
        auto* pool = static_cast<SystemPool*>(self);
        pool->current(pool->currentContext);
        std::lock_guard lock(pool->mutex);
        if (--pool->running == 0) pool->done.notify_one();
    }

    const unsigned helpers;
    TP_CALLBACK_ENVIRON environment{};
    Task current = nullptr;
    void* currentContext = nullptr;
    std::mutex mutex;
    std::condition_variable done;
    unsigned running = 0;
};

}  // namespace

// The system's pool starts its threads itself; `startable` has no meaning here.
std::unique_ptr<WorkerPool> WorkerPool::create(unsigned helpers, unsigned) {
    return std::make_unique<SystemPool>(helpers);
}

}  // namespace lumeq::gpu::cpu
