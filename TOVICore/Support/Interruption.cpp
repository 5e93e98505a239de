#include "TOVICore/Support/Interruption.h"

#include <atomic>
#include <csignal>

namespace tovi {

namespace {

std::atomic<int> received{0};

extern "C" void recordInterruption(int signal) {
    int none = 0;
    received.compare_exchange_strong(none, signal);
}

} // namespace

Interrupted::Interrupted(int signal) : Error("interrupted"), signal_(signal) {}

void catchInterruptions() {
    struct sigaction action {};
    action.sa_handler = recordInterruption;
    sigemptyset(&action.sa_mask);
    // Restarted system calls: the work notices the signal at its next check.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A closed terminal ends the work as a request to stop would.
    sigaction(SIGHUP, &action, nullptr);
}

int interruptionSignal() { return received.load(); }

void throwIfInterrupted() {
    if (const int signal = received.load()) throw Interrupted(signal);
}

} // namespace tovi
