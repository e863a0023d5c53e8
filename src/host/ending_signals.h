// What the process puts right when a signal ends it: the terminal's settings, printer output
// still buffered. Each such cleanup is registered once; on a signal whose action is to end the
// process (SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGUSR1, SIGALRM, abort()'s SIGABRT, a fault, ...)
// every cleanup runs, then the signal takes its course as it would have without them (the
// handler found at registration, or the default action). A signal that is ignored is left so.
// Cleanups run in a signal handler: they may use only async-signal-safe calls.
#pragma once

#include <signal.h>

namespace vm {

using SignalCleanup = void (*)();

// Adds `cleanup` (at most a few in all; the same one twice counts once) and, at the first,
// installs the handlers. The cleanups run in the order registered. removeEndingCleanup takes one
// off again (for one whose state goes away).
void atEndingSignal(SignalCleanup cleanup);
void removeEndingCleanup(SignalCleanup cleanup);

// SIGINT as a key: from now on a SIGINT first asks `hook`, which returns true when the signal
// is to end the process after all (a second one before the first was taken); false leaves the
// process running. Installs the handlers if no cleanup has yet.
using InterruptHook = bool (*)();
void onInterrupt(InterruptHook hook);

// While a run is under way that ends itself cleanly: the first of the signals that ask a process
// to end (SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, and
// SIGINT once it ends the process) only sets endingSignalPending(), which the run looks at
// within its keyboard-poll interval; a second one, or any other ending signal, runs the cleanups
// and ends the process at once. `on` false: every ending signal acts at once again.
void deferEndingSignals(bool on);
// The deferred signal taken, or 0. Async-signal-safe, cheap.
int endingSignalPending();
// Takes `sig` as if it had just arrived as the second request to end: a run that defers ends
// itself cleanly and then the process by `sig`. Outside such a run it does nothing, and the
// caller ends the run its own way.
void askToEnd(int sig);
// After the run's own clean-up: ends the process by the signal taken (the cleanups, then the
// signal's course as it would have been). Returns only when none is pending, or when the
// signal's previous action was not to end the process.
void finishEndingSignal();

// Blocks the ending signals in the calling thread (for a thread of the process's own, so that
// they are always taken by the main thread) or, with `block` false, unblocks them; returns the
// mask before, for restoreSignalMask.
sigset_t blockEndingSignals(bool block = true);
void restoreSignalMask(const sigset_t& previous);

}  // namespace vm
