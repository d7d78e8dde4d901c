// Windows: the holder behind sharedComputeEngine, and its end, called from
// the deliverable's DllMain on DLL_PROCESS_DETACH.
#pragma once

#include "scribble/engine/engine_holder.hpp"

namespace lumeq::scribble::engine {

// The process's holder; never destroyed, so no static destructor runs at
// unload and only releaseSharedComputeEngine decides.
EngineHolder& sharedEngineHolder();

// processTerminating: DllMain's reserved argument was not null.
void releaseSharedComputeEngine(bool processTerminating) noexcept;

}  // namespace lumeq::scribble::engine
