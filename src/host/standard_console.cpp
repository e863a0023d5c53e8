#include "host/standard_console.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>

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

constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kDelete = 0x7F;  // what a terminal's Backspace key sends

}  // namespace

StandardConsole::StandardConsole(int inFd, int outFd) : inFd_(inFd), outFd_(outFd) {
  int wake[2];
  if (enterRawMode(inFd)) {
    if (pipe(wake) == 0) {
      interactive_ = true;
      wakeRead_ = wake[0];
      wakeWrite_ = wake[1];
      reader_ = std::thread([this] { readTerminal(); });
    } else {
      leaveRawMode();
    }
  }
  // Registered after raw mode's own exit handler, so that it runs before it.
  static bool registered = false;
  if (!registered) {
    std::atexit(flushAtExit);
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
  out_[outLength_++] = c;
  if (c == '\n' || outLength_ == sizeof out_) flush();
}

void StandardConsole::flush() {
  size_t done = 0;
  while (done < outLength_) {
    ssize_t n = ::write(outFd_, out_ + done, outLength_ - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the display is gone: what is left is lost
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
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      inEnded_ = true;
      return false;
    }
    inNext_ = 0;
    inLength_ = size_t(n);
    return true;
  }
}

uint8_t StandardConsole::readKey() {
  flush();
  if (!interactive_) return fillPipedInput() ? in_[inNext_++] : kEndOfInput;
  std::unique_lock<std::mutex> lock(mutex_);
  arrived_.wait(lock, [this] { return !keys_.empty() || keysEnded_; });
  if (keys_.empty()) return kEndOfInput;
  uint8_t c = keys_.front();
  keys_.pop_front();
  waiting_.store(!keys_.empty(), std::memory_order_relaxed);
  return c;
}

uint8_t StandardConsole::peekKey() {
  if (!interactive_) return fillPipedInput() ? in_[inNext_] : kEndOfInput;
  std::lock_guard<std::mutex> lock(mutex_);
  return keys_.empty() ? kEndOfInput : keys_.front();
}

}  // namespace vm
