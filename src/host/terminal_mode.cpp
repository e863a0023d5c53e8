#include "host/terminal_mode.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "host/ending_signals.h"

namespace vm {

namespace {

// Shared with the signal handlers, which may only use async-signal-safe calls.
int gFd = -1;
struct termios gSaved;
struct termios gRaw;
volatile sig_atomic_t gActive = 0;
struct sigaction gPreviousStop;

void restore() {
  if (gActive) tcsetattr(gFd, TCSANOW, &gSaved);
}

// An ending signal: the terminal as it was, for the shell that takes it back.
void restoreForEnd() {
  restore();
  gActive = 0;
}

// Ctrl-Z: the shell gets the terminal as it was; raw mode comes back when the process goes on
// in the foreground. Continued in the background, it leaves the terminal as it is for good:
// setting it from there would stop the process again.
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
  if (!gActive) return;
  if (inTerminalForeground(gFd))
    tcsetattr(gFd, TCSANOW, &gRaw);
  else
    gActive = 0;
}

void atExit() { leaveRawMode(); }

}  // namespace

bool inTerminalForeground(int fd) {
  if (!isatty(fd)) return false;
  // A terminal that is not the process's controlling one (tcgetpgrp fails) never stops it.
  pid_t foreground = tcgetpgrp(fd);
  return foreground < 0 || foreground == getpgrp();
}

bool enterRawMode(int fd) {
  if (gActive || !inTerminalForeground(fd) || tcgetattr(fd, &gSaved) != 0) return false;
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
  atEndingSignal(restoreForEnd);
  struct sigaction now;
  sigaction(SIGTSTP, nullptr, &now);
  gPreviousStop = now;
  if (now.sa_handler != SIG_IGN) {  // ignored (nohup, a shell without job control): leave it
    struct sigaction a = {};
    a.sa_handler = onStop;
    sigemptyset(&a.sa_mask);
    sigaction(SIGTSTP, &a, nullptr);
  }
  if (tcsetattr(fd, TCSANOW, &gRaw) != 0) {
    sigaction(SIGTSTP, &gPreviousStop, nullptr);
    gFd = -1;
    return false;
  }
  gActive = 1;
  return true;
}

void leaveRawMode() {
  if (gFd < 0) return;
  restore();
  gActive = 0;
  sigaction(SIGTSTP, &gPreviousStop, nullptr);
  gFd = -1;
}

bool rawModeOn() { return gActive != 0; }

}  // namespace vm
