#pragma once

#include "TOVICore/Support/Error.h"

namespace tovi {

// Ctrl-C (SIGINT), SIGTERM and SIGHUP (the terminal closed) as a request to
// stop rather than an end on the spot, for work that must be undone when it can't finish (an installation that
// copies files into the workspace, a throwaway copy in the temporary folder).
// Such work checks between its steps and unwinds through its usual failure path.

// The error of work that stopped because a signal arrived.
class Interrupted : public Error {
public:
    explicit Interrupted(int signal);
    int signal() const { return signal_; }
    // The exit status of a process that ends this way: 128 + the signal.
    int exitStatus() const { return 128 + signal_; }

private:
    int signal_;
};

// From now on SIGINT, SIGTERM and SIGHUP only record that they arrived.
void catchInterruptions();
// The first of these signals that arrived since, or 0.
int interruptionSignal();
// Throws Interrupted when one of them arrived.
void throwIfInterrupted();

} // namespace tovi
