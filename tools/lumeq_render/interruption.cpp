#include "interruption.hpp"

namespace lumeq::render {
namespace {

std::atomic<const std::atomic<int>*> followed{nullptr};

}  // namespace

void followStopSignals(const std::atomic<int>* caughtSignal) { followed.store(caughtSignal); }

bool interruptionRequested() { return interruptingSignal() != 0; }

int interruptingSignal() {
    const std::atomic<int>* caught = followed.load();
    return caught ? caught->load() : 0;
}

}  // namespace lumeq::render
