#include "TerminationDeferral.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iterator>

namespace strakel::cli {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// A signal handler can reach nothing else; lock-free, so that the handler
// may set it and the run's worker threads may read it.
std::atomic<int> deferredSignal = 0;
static_assert(std::atomic<int>::is_always_lock_free);
struct sigaction previousActions[std::size(kSignals)];

// Async-signal-safe only.
void EndBySignal(int signal) {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signal, &byDefault, nullptr);
    raise(signal);
}

extern "C" void DeferSignal(int signal) {
    if (deferredSignal != 0) {
        EndBySignal(signal);  // delivered as soon as this handler returns
        return;
    }
    deferredSignal = signal;
}

}  // namespace

TerminationDeferral::TerminationDeferral() {
    deferredSignal = 0;
    struct sigaction deferring {};
    deferring.sa_handler = DeferSignal;
    sigemptyset(&deferring.sa_mask);
    deferring.sa_flags = SA_RESTART;  // file calls carry on where they were
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        sigaction(kSignals[i], nullptr, &previousActions[i]);
        if (previousActions[i].sa_handler != SIG_IGN) sigaction(kSignals[i], &deferring, nullptr);
    }
}

TerminationDeferral::~TerminationDeferral() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &previousActions[i], nullptr);
}

bool TerminationDeferral::Requested() const { return deferredSignal != 0; }

void TerminationDeferral::Honour() const {
    EndBySignal(deferredSignal);
    std::_Exit(128 + deferredSignal);  // only if the signal did not end the program
}

}  // namespace strakel::cli
