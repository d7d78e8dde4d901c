#include "gpu/cpu/worker_pool.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace lumeq::gpu::cpu {

namespace {

// A frame is dozens of dispatches back to back, a few microseconds apart:
// a helper that has just finished, and the caller waiting for the last
// helper, watch for the next step this long before they sleep, so that a
// dispatch starts and ends without the system's wake-ups (tens of
// microseconds each, through one lock, per helper and per dispatch).
constexpr auto kSpinBeforeSleep = std::chrono::microseconds(50);

void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// Spins until ready() or the spin time is over; true when ready.
template <class Ready>
bool spinUntil(Ready ready) {
    const auto until = std::chrono::steady_clock::now() + kSpinBeforeSleep;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (ready()) return true;
            pause();
        }
        if (std::chrono::steady_clock::now() >= until) return ready();
    }
}

class ThreadPool final : public WorkerPool {
public:
    ThreadPool(unsigned helpers, unsigned startable) {
        try {
            threads_.reserve(helpers);
            for (unsigned i = 0; i < helpers; ++i) {
                if (i >= startable)
                    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                threads_.emplace_back([this] { serve(); });
            }
        } catch (const std::exception&) {
            // Fewer helpers, not a failure: the threads that started serve,
            // the caller's thread does the rest.
        }
    }

    ~ThreadPool() override {
        {
            std::lock_guard lock(mutex_);
            stopping_.store(true);
        }
        wake_.notify_all();
        for (auto& t : threads_) t.join();
    }

    unsigned helperCount() const override { return static_cast<unsigned>(threads_.size()); }

    void runEverywhere(Task task, void* context) override {
        current_ = task;
        currentContext_ = context;
        running_.store(static_cast<unsigned>(threads_.size()));
        // Published by the generation; a helper asleep (or about to be: it
        // counts itself before it looks) is woken under the lock.
        generation_.fetch_add(1);
        if (sleepingHelpers_.load() != 0) {
            { std::lock_guard lock(mutex_); }
            wake_.notify_all();
        }
        task(context);
        if (spinUntil([this] { return running_.load(std::memory_order_acquire) == 0; })) return;
        std::unique_lock lock(mutex_);
        callerSleeping_.store(true);
        done_.wait(lock, [this] { return running_.load() == 0; });
        callerSleeping_.store(false);
    }

private:
    void serve() {
        uint64_t seen = 0;
        for (;;) {
            const auto next = [&] { return stopping_.load(std::memory_order_acquire) || generation_.load() != seen; };
            if (!spinUntil(next)) {
                std::unique_lock lock(mutex_);
                sleepingHelpers_.fetch_add(1);
                wake_.wait(lock, next);
                sleepingHelpers_.fetch_sub(1);
            }
            if (stopping_.load()) return;
            seen = generation_.load();
            current_(currentContext_);
            // The last helper out wakes a caller that went to sleep (or is
            // about to: it says so before it looks).
            if (running_.fetch_sub(1) == 1 && callerSleeping_.load()) {
                { std::lock_guard lock(mutex_); }
                done_.notify_one();
            }
        }
    }

    // Written by the caller before the generation moves, read by the
    // helpers after they see it move.
    Task current_ = nullptr;
    void* currentContext_ = nullptr;
    std::atomic<uint64_t> generation_{0};
    std::atomic<unsigned> running_{0};  // helpers still in the current task
    std::atomic<unsigned> sleepingHelpers_{0};
    std::atomic<bool> callerSleeping_{false};
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;  // only for sleeping and waking
    std::condition_variable wake_;
    std::condition_variable done_;
    std::vector<std::thread> threads_;  // last: started once the rest exists
};

}  // namespace

std::unique_ptr<WorkerPool> WorkerPool::create(unsigned helpers, unsigned startable) {
    return std::make_unique<ThreadPool>(helpers, startable);
}

}  // namespace lumeq::gpu::cpu
