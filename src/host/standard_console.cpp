#include "host/standard_console.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "host/ending_signals.h"
#include "host/error_message.h"
#include "host/standard_descriptors.h"
#include "host/terminal_mode.h"

namespace vm {

namespace {

// Consoles whose output is still to be written when the process exits.
StandardConsole* gOpen = nullptr;

// Written while the terminal is still raw, so that it receives the bytes unchanged.
void flushAtExit() {
  if (gOpen) gOpen->flush();
  leaveRawMode();
}

// A signal that ends the run: what the display holds still goes out (write and poll only).
void flushOnSignal() {
  if (gOpen) gOpen->flush();
}

// A descriptor that is not open is taken by /dev/null, so that no file the run opens later lands
// on it: a closed standard output must not turn into the printer file. Returns false for a
// descriptor that was not open.
bool holdOpen(int fd) {
  if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) return true;
  int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null >= 0 && null != fd) {
    dup2(null, fd);
    close(null);
  }
  return false;
}

void ignoreBrokenPipes() {
  struct sigaction now;
  if (sigaction(SIGPIPE, nullptr, &now) == 0 && now.sa_handler == SIG_DFL) {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
  }
}

// SIGINT is a key: the first one makes a key wait (Ctrl-C, 0x03), so that the user can break
// into a running program whatever the keyboard is; a second before that key is read ends the
// process as any ending signal does.
volatile sig_atomic_t gInterrupt = 0;

bool interruptEnds() {
  if (gInterrupt) return true;
  gInterrupt = 1;
  return false;
}

constexpr uint8_t kControlC = 0x03;
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kDelete = 0x7F;  // what a terminal's Backspace key sends

}  // namespace

StandardConsole::StandardConsole(int inFd, int outFd) : inFd_(inFd), outFd_(outFd) {
  ignoreBrokenPipes();
  holdOpen(inFd);  // a closed keyboard reads as the end of input
  if (!holdOpen(outFd) || closedAtStart(outFd)) displayLost(EBADF);
  // A file gets full buffers; a terminal or a pipe sees each line as it is written.
  struct stat st;
  lineBuffered_ = fstat(outFd, &st) != 0 || !S_ISREG(st.st_mode);
  int wake[2];
  if (enterRawMode(inFd)) {
    if (pipe(wake) == 0) {
      interactive_ = true;
      wakeRead_ = wake[0];
      wakeWrite_ = wake[1];
      // The signals that end the process are taken by the thread that runs the program.
      sigset_t mask = blockEndingSignals();
      reader_ = std::thread([this] { readTerminal(); });
      restoreSignalMask(mask);
    } else {
      leaveRawMode();
    }
  } else if (isatty(inFd)) {
    inEnded_ = true;  // a terminal of which the run is not in the foreground: no keys
  }
  onInterrupt(interruptEnds);
  // Registered after raw mode's own exit handler, so that it runs before it.
  static bool registered = false;
  if (!registered) {
    std::atexit(flushAtExit);
    atEndingSignal(flushOnSignal);
    registered = true;
  }
  gOpen = this;
}

StandardConsole::~StandardConsole() {
  flush();
  if (interactive_) {
    char stop = 0;
    while (::write(wakeWrite_, &stop, 1) < 0 && errno == EINTR) {
    }
    reader_.join();
    close(wakeRead_);
    close(wakeWrite_);
    leaveRawMode();
  }
  if (gOpen == this) gOpen = nullptr;
}

void StandardConsole::write(uint8_t c) {
  if (displayFailed_) return;
  out_[outLength_++] = c;
  if ((c == '\n' && lineBuffered_) || outLength_ == sizeof out_) flush();
}

void StandardConsole::displayLost(int error) {
  displayFailed_ = true;
  displayError_ = error;
  outLength_ = 0;
}

void StandardConsole::flush() {
  size_t done = 0;
  while (done < outLength_ && !displayFailed_) {
    ssize_t n = ::write(outFd_, out_ + done, outLength_ - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {  // a display set nonblocking by someone else: wait for it
      pollfd p = {outFd_, POLLOUT, 0};
      poll(&p, 1, -1);
      continue;
    }
    if (n <= 0) {
      displayLost(n < 0 ? errno : EIO);  // the display is gone: what is left is lost
      break;
    }
    displayed(out_ + done, size_t(n));
    done += size_t(n);
  }
  outLength_ = 0;
}

void StandardConsole::readTerminal() {
  for (;;) {
    pollfd fds[2] = {{inFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents) return;  // the console is closing
    uint8_t block[64];
    ssize_t n = read(inFd_, block, sizeof block);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    std::lock_guard<std::mutex> lock(mutex_);
    for (ssize_t i = 0; i < n; ++i) keys_.push_back(block[i] == kDelete ? kBackspace : block[i]);
    waiting_.store(true, std::memory_order_relaxed);
    arrived_.notify_one();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  keysEnded_ = true;
  arrived_.notify_one();
}

bool StandardConsole::fillPipedInput() {
  if (inNext_ < inLength_) return true;
  if (inEnded_) return false;
  for (;;) {
    ssize_t n = read(inFd_, in_, sizeof in_);
    // A read that a signal asking the run to end broke off: the keys end with it.
    if (n < 0 && errno == EINTR && !endingSignalPending()) continue;
    if (n <= 0) {
      inEnded_ = true;
      return false;
    }
    inNext_ = 0;
    inLength_ = size_t(n);
    return true;
  }
}

bool StandardConsole::inputEnded() const {
  if (endingSignalPending()) return true;  // the run is asked to end: no key is waited for
  if (gInterrupt) return false;
  if (!interactive_) return inEnded_ && inNext_ >= inLength_;
  std::lock_guard<std::mutex> lock(mutex_);
  return keysEnded_ && keys_.empty();
}

bool StandardConsole::keyWaiting() {
  return gInterrupt || waiting_.load(std::memory_order_relaxed);
}

uint8_t StandardConsole::readKey() {
  flush();
  if (gInterrupt) {
    gInterrupt = 0;
    return kControlC;
  }
  if (!interactive_) return fillPipedInput() ? in_[inNext_++] : kEndOfInput;
  std::unique_lock<std::mutex> lock(mutex_);
  // A signal cannot wake the wait; it is looked at now and then.
  while (!arrived_.wait_for(lock, std::chrono::milliseconds(50),
                            [this] { return !keys_.empty() || keysEnded_; }))
    if (endingSignalPending()) return kEndOfInput;
  if (keys_.empty()) return kEndOfInput;
  uint8_t c = keys_.front();
  keys_.pop_front();
  waiting_.store(!keys_.empty(), std::memory_order_relaxed);
  return c;
}

uint8_t StandardConsole::peekKey() {
  if (gInterrupt) return kControlC;
  if (!interactive_) return fillPipedInput() ? in_[inNext_] : kEndOfInput;
  std::lock_guard<std::mutex> lock(mutex_);
  return keys_.empty() ? kEndOfInput : keys_.front();
}

}  // namespace vm
