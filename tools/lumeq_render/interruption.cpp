/*
 * Both functions read the same caught signal, where zero means no stop was requested.
 */
#include "tools/lumeq_render/interruption.hpp"

#include "tools/lumeq_render/stop_signals.hpp"

namespace lumeq::render {

bool interruptionRequested() { return caughtStopSignal() != 0; }

int interruptingSignal() { return caughtStopSignal(); }

}  // namespace lumeq::render
