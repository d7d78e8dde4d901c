// The signals that ask lumeq-render to stop, caught from the program's first
// instant: SIGINT from Ctrl-C, SIGTERM from a farm manager, SIGHUP from a
// closed terminal or session, and SIGQUIT. Each is only noted; the renders in
// flight see the note through the host's abort query and the program stops
// with the frames finished so far intact and no temporary left. Further
// signals are caught the same way, so impatience never skips the clean-up.
#pragma once

#include <array>
#include <atomic>
#include <csignal>

namespace lumeq::render {

inline constexpr std::array<int, 4> kStopSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Installs the handlers; to be called before any thread starts. A stop
// signal blocked by whoever started the program is unblocked, so it too gets
// its documented exit. A file-size limit (SIGXFSZ) is made a failed write
// instead of the end of the program, so it is reported and cleaned up; a
// standard stream whose reader went away (SIGPIPE) is a failed write too, so
// a lost log never stops the work.
void catchStopSignals();

// The first stop signal caught, 0 while none was.
const std::atomic<int>& caughtStopSignal();

}  // namespace lumeq::render
