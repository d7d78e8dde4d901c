// Whether the user or a farm manager asked the program to stop. The signals
// are caught by the program's launcher from its first instant
// (stop_signals.hpp), which hands the note of them over here.
#pragma once

#include <atomic>

namespace lumeq::render {

// Where the caught stop signal is noted; until this is called, none is.
void followStopSignals(const std::atomic<int>* caughtSignal);

bool interruptionRequested();

// The first signal that asked to stop, 0 when none did.
int interruptingSignal();

}  // namespace lumeq::render
