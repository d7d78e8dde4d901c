// Windows: the one engine lives behind a pointer that DllMain deals with, not
// in a function-local static whose destructor the run-time would call at
// unload, process exit included.
#include "scribble/engine/shared_engine.hpp"
#include "scribble/engine/shared_engine_windows.hpp"

namespace lumeq::scribble::engine {

EngineHolder& sharedEngineHolder() {
    static EngineHolder* holder = new EngineHolder;  // deliberately never deleted
    return *holder;
}

ComputeEngine& sharedComputeEngine(const char* shaderSource) {
    return sharedEngineHolder().get([shaderSource] { return std::make_unique<ComputeEngine>(shaderSource); });
}

void releaseSharedComputeEngine(bool processTerminating) noexcept { sharedEngineHolder().release(processTerminating); }

}  // namespace lumeq::scribble::engine
