// The signals that ask lumeq-render to stop: SIGINT from Ctrl-C, SIGTERM from
// a farm manager, SIGHUP from a closed terminal or session, and SIGQUIT. Each
// is only noted; the renders in flight see the note through the host's abort
// query and the program stops with the frames finished so far intact and no
// temporary left. Further signals are caught the same way, so impatience
// never skips the clean-up.
//
// They are held from the first instant: the launcher (launcher.cpp) blocks
// them before it executes the program, so a signal that comes while the
// program's libraries load waits, and the program takes it once its handlers
// are in place.
#pragma once

#include <array>
#include <atomic>
#include <csignal>

namespace lumeq::render {

inline constexpr std::array<int, 4> kStopSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The launcher's first step: the stop signals wait instead of acting.
void blockStopSignals();

// The program's first step, before any thread starts: installs the handlers,
// then unblocks the stop signals (those that came meanwhile are taken now). A
// file-size limit (SIGXFSZ) is made a failed write instead of the end of the
// program, so it is reported and cleaned up; a standard stream whose reader
// went away (SIGPIPE) is a failed write too, so a lost log never stops the
// work.
void catchStopSignals();

// The first stop signal caught, 0 while none was.
int caughtStopSignal();

}  // namespace lumeq::render
