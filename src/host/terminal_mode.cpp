#include "host/terminal_mode.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

namespace vm {

namespace {

// Shared with the signal handlers, which may only use async-signal-safe calls.
int gFd = -1;
struct termios gSaved;
struct termios gRaw;
volatile sig_atomic_t gActive = 0;

// Signals that end the process: restore, then let them take their course.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction gPrevious[sizeof kEndingSignals / sizeof kEndingSignals[0]];
struct sigaction gPreviousStop;

void restore() {
  if (gActive) tcsetattr(gFd, TCSANOW, &gSaved);
}

int indexOf(int sig) {
  for (unsigned i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i)
    if (kEndingSignals[i] == sig) return int(i);
  return -1;
}

void onEndingSignal(int sig) {
  restore();
  gActive = 0;
  int i = indexOf(sig);
  if (i >= 0) sigaction(sig, &gPrevious[i], nullptr);
  raise(sig);  // the signal is blocked in its handler: it arrives when the handler returns
}

// Ctrl-Z: the shell gets the terminal as it was; raw mode comes back when the process goes on.
void onStop(int) {
  restore();
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  struct sigaction ours;
  sigaction(SIGTSTP, &dfl, &ours);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);  // stopped here until SIGCONT
  sigaction(SIGTSTP, &ours, nullptr);
  if (gActive) tcsetattr(gFd, TCSANOW, &gRaw);
}

void atExit() { leaveRawMode(); }

void install(int sig, void (*handler)(int), struct sigaction* previous) {
  struct sigaction now;
  sigaction(sig, nullptr, &now);
  *previous = now;
  if (now.sa_handler == SIG_IGN) return;  // ignored (nohup, background job): leave it so
  struct sigaction a = {};
  a.sa_handler = handler;
  sigemptyset(&a.sa_mask);
  sigaction(sig, &a, nullptr);
}

}  // namespace

bool enterRawMode(int fd) {
  if (gActive || !isatty(fd) || tcgetattr(fd, &gSaved) != 0) return false;
  gRaw = gSaved;
  // Keys one at a time without echo; Enter stays CR; output goes out exactly as written. The
  // interrupt keys keep their signals so that a run can still be stopped.
  gRaw.c_iflag &= ~tcflag_t(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
  gRaw.c_lflag &= ~tcflag_t(ICANON | ECHO | ECHONL | IEXTEN);
  gRaw.c_oflag &= ~tcflag_t(OPOST);
  gRaw.c_cc[VMIN] = 1;
  gRaw.c_cc[VTIME] = 0;
  gFd = fd;
  static bool registered = false;
  if (!registered) {
    std::atexit(atExit);
    registered = true;
  }
  for (unsigned i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i)
    install(kEndingSignals[i], onEndingSignal, &gPrevious[i]);
  install(SIGTSTP, onStop, &gPreviousStop);
  if (tcsetattr(fd, TCSANOW, &gRaw) != 0) {
    leaveRawMode();
    return false;
  }
  gActive = 1;
  return true;
}

void leaveRawMode() {
  if (gFd < 0) return;
  restore();
  gActive = 0;
  for (unsigned i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i)
    sigaction(kEndingSignals[i], &gPrevious[i], nullptr);
  sigaction(SIGTSTP, &gPreviousStop, nullptr);
  gFd = -1;
}

}  // namespace vm
