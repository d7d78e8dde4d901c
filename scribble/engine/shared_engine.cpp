#include "scribble/engine/shared_engine.hpp"

namespace lumeq::scribble::engine {

ComputeEngine& sharedComputeEngine(const char* shaderSource) {
    // A function-local static: thread-safe one-time construction, retried
    // after a throw, destruction registered only once construction succeeded.
    static ComputeEngine engine(shaderSource);
    return engine;
}

}  // namespace lumeq::scribble::engine
