// The holder of the process's engine, on the fake API: one construction
// among concurrent first calls, a fresh attempt after a failed one, and the
// two ways a library lets go of it, seen from a frame that holds the lock.
#include "scribble/engine/engine_holder.hpp"
#include "tests/scribble/engine/frame_call.hpp"
#include "tests/support/fake_gpu.hpp"
#include "tests/support/engine_image.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace lumeq::gpu::test {
namespace {

using namespace scribble::engine;

using namespace std::chrono_literals;

EngineHolder::Maker makerOn(FakeGpuApi& api) {
    return [&api] { return std::make_unique<ComputeEngine>("source", api, ComputeEngine::Timer::none); };
}

TEST(EngineHolder, AFailedConstructionKeepsNothingAndTheNextCallConstructsAgain) {
    FakeGpuApi api;
    EngineHolder holder;
    api.settings.failStep = "compile";
    EXPECT_THROW(holder.get(makerOn(api)), std::runtime_error);
    EXPECT_FALSE(holder.holdsEngine());
    api.settings.failStep.clear();
    ComputeEngine& engine = holder.get(makerOn(api));
    EXPECT_EQ(&holder.get(makerOn(api)), &engine);
    EXPECT_EQ(api.log.count("createDevice"), 2);
    holder.release(false);
}

TEST(EngineHolder, ConcurrentFirstCallsMakeOneEngine) {
    FakeGpuApi api;
    EngineHolder holder;
    std::atomic<bool> go{false};
    std::vector<ComputeEngine*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] {
            while (!go) std::this_thread::yield();
            seen[i] = &holder.get(makerOn(api));
        });
    go = true;
    for (auto& t : threads) t.join();
    for (ComputeEngine* e : seen) EXPECT_EQ(e, seen[0]);
    EXPECT_EQ(api.log.count("createDevice"), 1);
    holder.release(false);
}

// A frame that stops inside its abort callback, holding the frame lock,
// until let go.
class HeldFrame {
public:
    explicit HeldFrame(ComputeEngine& engine)
        : source_(TestImage::make({0, 0, 8, 8})), output_(TestImage::make({0, 0, 8, 8})) {
        FrameCall call = FrameCall::between(source_, output_);
        call.abort = {&HeldFrame::wait, this};
        thread_ = std::thread([call, &engine] { call.run(engine); });
        inside_.get_future().wait();
    }
    void letGo() {
        released_.set_value();
        thread_.join();
    }

private:
    static bool wait(void* self) {
        auto* h = static_cast<HeldFrame*>(self);
        if (!h->entered_.exchange(true)) h->inside_.set_value();
        h->letGoFuture_.wait();
        return true;  // stop the frame
    }
    TestImage source_, output_;
    std::atomic<bool> entered_{false};
    std::promise<void> inside_, released_;
    std::shared_future<void> letGoFuture_{released_.get_future().share()};
    std::thread thread_;
};

TEST(EngineHolder, AtProcessExitNothingIsTouchedEvenWhileAFrameHoldsTheLock) {
    FakeGpuApi api;
    EngineHolder holder;
    HeldFrame frame(holder.get(makerOn(api)));
    // Were the lock taken here, this would never return.
    auto exiting = std::async(std::launch::async, [&] { holder.release(true); });
    EXPECT_EQ(exiting.wait_for(30s), std::future_status::ready);
    EXPECT_TRUE(holder.holdsEngine());
    frame.letGo();
    holder.release(false);
}

TEST(EngineHolder, AtUnloadTheFrameInProgressFinishesFirstThenTheEngineGoes) {
    FakeGpuApi api;
    EngineHolder holder;
    HeldFrame frame(holder.get(makerOn(api)));
    std::atomic<bool> done{false};
    std::thread unloading([&] {
        holder.release(false);
        done = true;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(done) << "the engine was released under a running frame";
    frame.letGo();
    unloading.join();
    EXPECT_TRUE(done);
    EXPECT_FALSE(holder.holdsEngine());
    // A library that somehow renders again gets a new engine.
    holder.get(makerOn(api));
    EXPECT_EQ(api.log.count("createDevice"), 2);
    holder.release(false);
}

TEST(EngineHolder, UnloadWithoutAnEngineDoesNothing) {
    EngineHolder holder;
    holder.release(false);
    holder.release(true);
    EXPECT_FALSE(holder.holdsEngine());
}

}  // namespace
}  // namespace lumeq::gpu::test
