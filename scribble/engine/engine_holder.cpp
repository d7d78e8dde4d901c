#include "scribble/engine/engine_holder.hpp"

namespace lumeq::scribble::engine {

ComputeEngine& EngineHolder::get(const Maker& make) {
    if (ComputeEngine* made = engine_.load(std::memory_order_acquire)) return *made;
    std::lock_guard lock(constructionLock_);
    if (ComputeEngine* made = engine_.load(std::memory_order_acquire)) return *made;
    std::unique_ptr<ComputeEngine> made = make();
    engine_.store(made.get(), std::memory_order_release);
    return *made.release();
}

void EngineHolder::release(bool processTerminating) noexcept {
    if (processTerminating) return;
    try {
        std::lock_guard lock(constructionLock_);
        std::unique_ptr<ComputeEngine> held(engine_.exchange(nullptr, std::memory_order_acq_rel));
        if (!held) return;  // never constructed: nothing to release
        held->releaseGpuObjects();
    } catch (...) {
        // A lock that cannot be taken: leave the engine to the system rather
        // than let an exception out of the library's unloading.
    }
}

}  // namespace lumeq::scribble::engine
