// Every catchable signal that asks a program to end (SIGINT from Ctrl-C,
// SIGTERM from a farm manager, SIGHUP from a closed terminal or session,
// SIGQUIT) asks the renders in flight to abort through the host's abort
// query; the program then stops with the frames finished so far intact and no
// temporary left. Further signals are caught the same way, so impatience
// never skips the clean-up.
#pragma once

#include <array>
#include <csignal>

namespace lumeq::render {

inline constexpr std::array<int, 4> kStopSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Installs the handlers. A file-size limit (SIGXFSZ) is made a failed write
// instead of the end of the program, so it is reported and cleaned up.
void catchInterruptions();

bool interruptionRequested();

// The first signal that asked to stop, 0 when none did.
int interruptingSignal();

}  // namespace lumeq::render
