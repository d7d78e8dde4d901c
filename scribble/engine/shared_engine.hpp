// The one engine of the process, as render actions hold it.
#pragma once

#include "scribble/engine/compute_engine.hpp"

namespace lumeq::scribble::engine {

// The first call constructs the engine from shaderSource (later calls ignore
// the argument); concurrent first calls wait for that one construction. When
// construction throws, the exception goes to the caller and the next call
// constructs anew. The engine is destroyed when the library holding this code
// is unloaded or the process exits.
ComputeEngine& sharedComputeEngine(const char* shaderSource);

}  // namespace lumeq::scribble::engine
