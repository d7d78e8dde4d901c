#include "gpu/cpu/worker_pool.hpp"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace lumeq::gpu::cpu {

namespace {

class ThreadPool final : public WorkerPool {
public:
    ThreadPool(unsigned helpers, unsigned startable) {
        try {
            threads.reserve(helpers);
            for (unsigned i = 0; i < helpers; ++i) {
                if (i >= startable)
                    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                threads.emplace_back([this] { serve(); });
            }
        } catch (const std::exception&) {
            // Fewer helpers, not a failure: the threads that started serve,
            // the caller's thread does the rest.
        }
    }

    ~ThreadPool() override {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        for (auto& t : threads) t.join();
    }

    unsigned helperCount() const override { return static_cast<unsigned>(threads.size()); }

    void runEverywhere(Task task, void* context) override {
        {
            std::lock_guard lock(mutex);
            current = task;
            currentContext = context;
            running = static_cast<unsigned>(threads.size());
            ++generation;
        }
        wake.notify_all();
        task(context);
        std::unique_lock lock(mutex);
        done.wait(lock, [this] { return running == 0; });
    }

private:
    void serve() {
        uint64_t seen = 0;
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return stopping || generation != seen; });
            if (stopping) return;
            seen = generation;
            const Task task = current;
            void* const context = currentContext;
            lock.unlock();
            task(context);
            lock.lock();
            if (--running == 0) done.notify_one();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    Task current = nullptr;
    void* currentContext = nullptr;
    unsigned running = 0;
    uint64_t generation = 0;
    bool stopping = false;
    std::vector<std::thread> threads;  // last: started once the rest exists
};

}  // namespace

std::unique_ptr<WorkerPool> WorkerPool::create(unsigned helpers, unsigned startable) {
    return std::make_unique<ThreadPool>(helpers, startable);
}

}  // namespace lumeq::gpu::cpu
