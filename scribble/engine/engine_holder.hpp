// Keeps a process's one engine behind a pointer rather than in a static
// object, so that what happens to it when its library goes away is decided by
// the code that knows why it goes away (on Windows, DllMain): at process exit
// the other threads are already gone, one of them may have held the frame
// lock, driver threads are gone too and the loader lock is held, so the
// engine is left to the system; at a real unload it is released.
#pragma once

#include "scribble/engine/compute_engine.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace lumeq::scribble::engine {

class EngineHolder {
public:
    using Maker = std::function<std::unique_ptr<ComputeEngine>()>;

    // The engine, made by make on the first call. Concurrent first calls wait
    // for that one construction; when it throws, the exception goes to the
    // caller, nothing is kept, and the next call constructs anew.
    ComputeEngine& get(const Maker& make);

    // For the unloading of the library. processTerminating: the process is
    // ending, so nothing is touched. Otherwise the engine, if one was made,
    // gives back every GPU object while holding its frame lock (so a frame in
    // progress finishes first) and is deleted. Never throws.
    void release(bool processTerminating) noexcept;

    bool holdsEngine() const { return engine_.load(std::memory_order_acquire) != nullptr; }

private:
    std::mutex constructionLock_;
    std::atomic<ComputeEngine*> engine_{nullptr};
};

}  // namespace lumeq::scribble::engine
