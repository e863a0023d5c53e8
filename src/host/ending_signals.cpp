#include "host/ending_signals.h"

#include <pthread.h>

namespace vm {

namespace {

constexpr int kEndingSignals[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2,
                                  SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGABRT, SIGSEGV,
                                  SIGBUS,  SIGFPE,    SIGILL,  SIGTRAP, SIGSYS};
constexpr unsigned kSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

struct sigaction gPrevious[kSignalCount];
bool gInstalled = false;

constexpr unsigned kMaxCleanups = 8;
SignalCleanup volatile gCleanups[kMaxCleanups];
volatile sig_atomic_t gCleanupCount = 0;
volatile sig_atomic_t gEnding = 0;
InterruptHook volatile gInterruptHook = nullptr;
volatile sig_atomic_t gDefer = 0;    // a run takes the first request to end
volatile sig_atomic_t gPending = 0;  // the request it took

// The faults whose instruction runs again when the handler returns.
bool isFault(int sig) { return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL; }

// The signals that ask a process to end, rather than report a fault or an abort.
bool isRequest(int sig) {
  switch (sig) {
    case SIGINT:
    case SIGTERM:
    case SIGHUP:
    case SIGQUIT:
    case SIGALRM:
    case SIGUSR1:
    case SIGUSR2:
    case SIGXCPU:
    case SIGVTALRM:
    case SIGPROF: return true;
    default: return false;
  }
}

void endNow(int sig, siginfo_t* info) {
  if (!gEnding) {  // a second signal while cleaning up only ends the process
    gEnding = 1;
    for (sig_atomic_t i = 0; i < gCleanupCount; ++i) gCleanups[i]();
  }
  for (unsigned i = 0; i < kSignalCount; ++i)
    if (kEndingSignals[i] == sig) sigaction(sig, &gPrevious[i], nullptr);
  // A fault the processor raised happens again as the handler returns, now under the previous
  // action, which sees it as it was (a sanitizer's report, a core dump). Any other signal is
  // sent again; blocked while its handler runs, it arrives as the handler returns.
  if (isFault(sig) && info && info->si_code > 0) return;
  raise(sig);
}

void onEndingSignal(int sig, siginfo_t* info, void*) {
  if (sig == SIGINT && gInterruptHook && !gInterruptHook()) return;
  if (gDefer && !gPending && isRequest(sig)) {
    gPending = sig;  // the run ends itself at its next look
    return;
  }
  endNow(sig, info);
}

void install() {
  for (unsigned i = 0; i < kSignalCount; ++i) {
    struct sigaction now;
    sigaction(kEndingSignals[i], nullptr, &now);
    gPrevious[i] = now;
    if (!(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_IGN) continue;
    struct sigaction a = {};
    a.sa_sigaction = onEndingSignal;
    a.sa_flags = SA_SIGINFO;
    sigemptyset(&a.sa_mask);
    for (int s : kEndingSignals) sigaddset(&a.sa_mask, s);  // one cleanup at a time
    sigaction(kEndingSignals[i], &a, nullptr);
  }
  gInstalled = true;
}

}  // namespace

void atEndingSignal(SignalCleanup cleanup) {
  for (sig_atomic_t i = 0; i < gCleanupCount; ++i)
    if (gCleanups[i] == cleanup) return;
  if (gCleanupCount >= sig_atomic_t(kMaxCleanups)) return;
  gCleanups[gCleanupCount] = cleanup;
  gCleanupCount = gCleanupCount + 1;
  if (!gInstalled) install();
}

void removeEndingCleanup(SignalCleanup cleanup) {
  sigset_t mask = blockEndingSignals();
  for (sig_atomic_t i = 0; i < gCleanupCount; ++i) {
    if (gCleanups[i] != cleanup) continue;
    for (sig_atomic_t k = i; k + 1 < gCleanupCount; ++k) gCleanups[k] = gCleanups[k + 1];
    gCleanupCount = gCleanupCount - 1;
    break;
  }
  restoreSignalMask(mask);
}

void deferEndingSignals(bool on) {
  if (!gInstalled) install();
  gDefer = on ? 1 : 0;
}

int endingSignalPending() { return gPending; }

void askToEnd(int sig) {
  if (gDefer && !gPending) gPending = sig;
}

void finishEndingSignal() {
  int sig = gPending;
  if (sig == 0) return;
  gDefer = 0;
  sigset_t mask = blockEndingSignals();
  endNow(sig, nullptr);  // raised while blocked: taken when the mask is restored
  restoreSignalMask(mask);
}

void onInterrupt(InterruptHook hook) {
  gInterruptHook = hook;
  if (!gInstalled) install();
}

sigset_t blockEndingSignals(bool block) {
  sigset_t set, previous;
  sigemptyset(&set);
  for (int s : kEndingSignals) sigaddset(&set, s);
  pthread_sigmask(block ? SIG_BLOCK : SIG_UNBLOCK, &set, &previous);
  return previous;
}

void restoreSignalMask(const sigset_t& previous) {
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace vm
