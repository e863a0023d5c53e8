#include "host/standard_console.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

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

// The write end of the interactive console's signal pipe (-1: none). A SIGINT or SIGCONT
// writes a byte there, so that the terminal's reader wakes a wait for a key.
volatile sig_atomic_t gSignalWrite = -1;

void tellReader(char what) {
  int fd = gSignalWrite;
  if (fd < 0) return;
  int saved = errno;
  ssize_t ignored = ::write(fd, &what, 1);  // the pipe is nonblocking: a full one is no loss
  (void)ignored;
  errno = saved;
}

bool interruptEnds() {
  if (gInterrupt) return true;
  gInterrupt = 1;
  tellReader('I');
  return false;
}

void onContinue(int) { tellReader('C'); }

// True once for each SIGINT: it is then the key Ctrl-C.
bool takeInterrupt() {
  if (!gInterrupt) return false;
  gInterrupt = 0;
  return true;
}
struct sigaction gPreviousContinue;

constexpr uint8_t kControlC = 0x03;
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kEscape = 0x1B;
constexpr uint8_t kDelete = 0x7F;  // what a terminal's Backspace key sends

}  // namespace

StandardConsole::StandardConsole(int inFd, int outFd) : inFd_(inFd), outFd_(outFd) {
  ignoreBrokenPipes();
  holdOpen(inFd);  // a closed keyboard reads as the end of input
  if (!holdOpen(outFd) || closedAtStart(outFd)) displayLost(EBADF);
  // A file gets full buffers; a terminal or a pipe sees each line as it is written.
  struct stat st;
  lineBuffered_ = fstat(outFd, &st) != 0 || !S_ISREG(st.st_mode);
  int wake[2], signals[2];
  if (enterRawMode(inFd)) {
    if (pipe(wake) == 0 && pipe2(signals, O_CLOEXEC | O_NONBLOCK) == 0) {
      interactive_ = true;
      wakeRead_ = wake[0];
      wakeWrite_ = wake[1];
      signalRead_ = signals[0];
      gSignalWrite = signals[1];
      struct sigaction a = {};
      a.sa_handler = onContinue;
      a.sa_flags = SA_RESTART;
      sigemptyset(&a.sa_mask);
      sigaction(SIGCONT, &a, &gPreviousContinue);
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
    sigaction(SIGCONT, &gPreviousContinue, nullptr);
    int signalWrite = gSignalWrite;
    gSignalWrite = -1;
    close(signalWrite);
    close(signalRead_);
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
  if (interactive_) noteLine();
  writeOut();
}

void StandardConsole::noteLine() {
  const uint8_t* end = out_ + outLength_;
  const uint8_t* start = out_;
  if (const void* feed = memrchr(out_, '\n', outLength_)) {
    start = static_cast<const uint8_t*>(feed) + 1;
    lineLength_ = 0;
  }
  size_t n = std::min(size_t(end - start), sizeof line_ - lineLength_);
  std::copy(start, start + n, line_ + lineLength_);
  lineLength_ += n;
}

void StandardConsole::writeOut() {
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
    pollfd fds[3] = {{inFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}, {signalRead_, POLLIN, 0}};
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents) return;  // the console is closing
    if (fds[2].revents) {        // a SIGINT or a SIGCONT: the wait for a key looks again
      char what[16];
      ssize_t n = read(signalRead_, what, sizeof what);
      std::lock_guard<std::mutex> lock(mutex_);
      for (ssize_t i = 0; i < n; ++i)
        if (what[i] == 'C') redraw_ = true;  // also just before a wait begins: drawn then
      arrived_.notify_one();
      if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    }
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

bool StandardConsole::fillPipedInput(bool interruptible) {
  if (inNext_ < inLength_) return true;
  if (inEnded_) return false;
  // Waits with SIGINT let through only inside ppoll, so that one arriving just before the wait
  // still ends it: the caller then gives Ctrl-C.
  if (interruptible && !awaitPipedInput()) return false;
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

bool StandardConsole::awaitPipedInput() {
  sigset_t before = blockEndingSignals();
  while (!gInterrupt && !endingSignalPending()) {
    pollfd p = {inFd_, POLLIN, 0};
    if (ppoll(&p, 1, nullptr, &before) >= 0 || errno != EINTR) break;
  }
  restoreSignalMask(before);
  return !gInterrupt && !endingSignalPending();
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

bool StandardConsole::awaitKey(std::unique_lock<std::mutex>& lock, bool interruptible) {
  for (;;) {
    // An ending signal cannot wake the wait; it is looked at now and then.
    if (!arrived_.wait_for(lock, std::chrono::milliseconds(50), [&] {
          return !keys_.empty() || keysEnded_ || (interruptible && gInterrupt) || redraw_;
        })) {
      if (endingSignalPending()) break;
      continue;
    }
    if (!redraw_) break;
    redraw_ = false;
    // Back from a stop (Ctrl-Z, then fg): the shell has written on the terminal; the line the
    // user was typing on is drawn again.
    lock.unlock();
    flush();
    if (!displayFailed_) {
      out_[0] = '\r';
      std::copy(line_, line_ + lineLength_, out_ + 1);
      outLength_ = 1 + lineLength_;
      writeOut();
    }
    lock.lock();
  }
  return !keys_.empty();
}

bool StandardConsole::keyFollows(std::unique_lock<std::mutex>& lock, uint8_t& c) {
  if (keys_.empty() && !arrived_.wait_for(lock, std::chrono::milliseconds(kSequenceGapMs),
                                          [this] { return !keys_.empty() || keysEnded_; }))
    return false;
  if (keys_.empty()) return false;
  c = keys_.front();
  return true;
}

uint8_t StandardConsole::takeKey() {
  uint8_t c = keys_.front();
  keys_.pop_front();
  waiting_.store(!keys_.empty(), std::memory_order_relaxed);
  return c;
}

uint8_t StandardConsole::readKey() {
  flush();
  if (takeInterrupt()) return kControlC;
  if (!interactive_) return fillPipedInput(false) ? in_[inNext_++] : kEndOfInput;
  std::unique_lock<std::mutex> lock(mutex_);
  return awaitKey(lock, false) ? takeKey() : kEndOfInput;
}

Console::Stroke StandardConsole::readStroke() {
  flush();
  if (!interactive_) {
    if (!gInterrupt && fillPipedInput(true)) return {in_[inNext_++], false};
    return {takeInterrupt() ? kControlC : kEndOfInput, false};
  }
  std::unique_lock<std::mutex> lock(mutex_);
  bool key = awaitKey(lock, true);
  if (takeInterrupt()) return {kControlC, false};
  if (!key) return {kEndOfInput, false};
  uint8_t c = takeKey();
  uint8_t next;
  if (c != kEscape || !keyFollows(lock, next) || (next != '[' && next != 'O')) return {c, false};
  // ESC [ parameters and intermediates (0x20-0x3F), then a final byte (0x40-0x7E); ESC O and
  // one byte. A sequence cut short is what came of it.
  bool control = takeKey() == '[';
  while (keyFollows(lock, next) && next >= 0x20 && next <= 0x7E) {
    takeKey();
    if (!control || next >= 0x40) break;
  }
  return {0, true};
}

bool StandardConsole::keyWithin(int milliseconds) {
  if (!interactive_) return true;
  flush();
  std::unique_lock<std::mutex> lock(mutex_);
  return arrived_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                           [this] { return !keys_.empty() || keysEnded_ || gInterrupt; });
}

uint8_t StandardConsole::peekKey() {
  if (gInterrupt) return kControlC;
  if (!interactive_) return fillPipedInput(true) && !gInterrupt ? in_[inNext_] : kEndOfInput;
  std::lock_guard<std::mutex> lock(mutex_);
  return keys_.empty() ? kEndOfInput : keys_.front();
}

}  // namespace vm
