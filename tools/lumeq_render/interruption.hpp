// Whether the user or a farm manager asked the program to stop, by one of the
// signals of stop_signals.hpp.
#pragma once

namespace lumeq::render {

bool interruptionRequested();

// The first signal that asked to stop, 0 when none did.
int interruptingSignal();

}  // namespace lumeq::render
