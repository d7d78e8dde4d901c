#include "tools/lumeq_render/stop_signals.hpp"

#include <pthread.h>

namespace lumeq::render {
namespace {

std::atomic<int> caughtSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "signal handlers may touch only lock-free atomics");

extern "C" void onStopSignal(int signal) {
    int none = 0;
    caughtSignal.compare_exchange_strong(none, signal);  // the first one names the exit code
}

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kStopSignals) sigaddset(&set, signal);
    return set;
}

}  // namespace

void blockStopSignals() {
    const sigset_t stops = stopSignals();
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
}

void catchStopSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted reads and writes resume: a signal must not look like a failed write.
    action.sa_flags = SA_RESTART;
    for (int signal : kStopSignals) sigaction(signal, &action, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
    sigaction(SIGPIPE, &ignore, nullptr);
    const sigset_t stops = stopSignals();
    pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
}

int caughtStopSignal() { return caughtSignal.load(); }

}  // namespace lumeq::render
