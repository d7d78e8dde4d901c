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
            stopping_ = true;
        }
        wake_.notify_all();
        for (auto& t : threads_) t.join();
    }

    unsigned helperCount() const override { return static_cast<unsigned>(threads_.size()); }

    void runEverywhere(Task task, void* context) override {
        {
            std::lock_guard lock(mutex_);
            current_ = task;
            currentContext_ = context;
            running_ = static_cast<unsigned>(threads_.size());
            ++generation_;
        }
        wake_.notify_all();
        task(context);
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return running_ == 0; });
    }

private:
    void serve() {
        uint64_t seen = 0;
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            seen = generation_;
            const Task task = current_;
            void* const context = currentContext_;
            lock.unlock();
            task(context);
            lock.lock();
            if (--running_ == 0) done_.notify_one();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    Task current_ = nullptr;
    void* currentContext_ = nullptr;
    unsigned running_ = 0;
    uint64_t generation_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;  // last: started once the rest exists
};

}  // namespace

std::unique_ptr<WorkerPool> WorkerPool::create(unsigned helpers, unsigned startable) {
    return std::make_unique<ThreadPool>(helpers, startable);
}

}  // namespace lumeq::gpu::cpu
