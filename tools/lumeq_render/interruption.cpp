#include "interruption.hpp"

#include "stop_signals.hpp"

namespace lumeq::render {

bool interruptionRequested() { return caughtStopSignal() != 0; }

int interruptingSignal() { return caughtStopSignal(); }

}  // namespace lumeq::render
