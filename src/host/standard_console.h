// The console of a vmrun run: the keyboard is an input file descriptor, the display an output
// one (standard input and output in the app). A terminal on input is put into raw mode for the
// console's lifetime and read by a thread of its own, so that keyWaiting() is a plain load.
// Other input (a pipe, a file) is read as it comes, ends with 0x1A, and never reports a
// waiting key, so redirected input does not interrupt a program. A display that cannot be
// written (closed, a broken pipe) is recorded once and not written again; SIGPIPE is ignored
// from the first console on, so that a broken pipe is such a failure rather than the end of the
// process with the terminal still raw. A terminal of which the process is not in the foreground
// (a run started in the background) is left alone: no raw mode, no keys, input at its end.
// On a terminal an escape sequence read at once is one stroke (readStroke); a SIGINT wakes a
// wait for a key, which then gives Ctrl-C (0x03); a SIGCONT while a key is awaited draws the
// line being typed on (the prompt) again.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "host/console.h"

namespace vm {

class StandardConsole : public Console {
 public:
  StandardConsole(int inFd, int outFd);
  ~StandardConsole() override;
  StandardConsole(const StandardConsole&) = delete;
  StandardConsole& operator=(const StandardConsole&) = delete;

  // The display receives exactly the bytes written. They are kept until a line feed (unless the
  // display is a regular file), a full buffer, a read or flush().
  void write(uint8_t c) override;
  uint8_t readKey() override;
  // A key typed at the terminal, or SIGINT (which stands for Ctrl-C, 0x03, also when the
  // keyboard is a file or pipe).
  bool keyWaiting() override;
  uint8_t peekKey() override;
  // A terminal: ESC followed within kSequenceGapMs by "[" or "O" and the rest of a control
  // sequence is one stroke; a lone ESC is itself. Other input: one byte, as readKey.
  Stroke readStroke() override;
  // A terminal: waits for a key up to `milliseconds`. Other input: true at once.
  bool keyWithin(int milliseconds) override;
  // Out of line, so that showPending, asked at every point the debugger handles, costs two
  // tests while nothing waits.
  [[gnu::noinline]] void flush() override;
  void showPending() override {
    if (lineBuffered_ && outLength_ != 0) flush();
  }

  bool displayFailed() const override { return displayFailed_; }
  bool inputEnded() const override;
  // The errno of the display's failure, 0 while it works.
  int displayError() const override { return displayError_; }

  // True when the keyboard is a terminal in raw mode.
  bool interactive() const { return interactive_; }

 private:
  static constexpr uint8_t kEndOfInput = 0x1A;

  // As long as a remote terminal's sequence split across packets may take; far shorter than
  // a person pressing Escape and then [ or O.
  static constexpr int kSequenceGapMs = 100;

  void readTerminal();
  // Redirected input: true when a byte is there. `interruptible`: a SIGINT ends the wait.
  bool fillPipedInput(bool interruptible);
  // Waits for redirected input to be readable; false when a SIGINT came first.
  bool awaitPipedInput();
  // Terminal input, with mutex_ held: waits until a key or the end of the keys is there (or,
  // `interruptible`, a SIGINT), drawing the current line again after a SIGCONT. True when a
  // key is there.
  bool awaitKey(std::unique_lock<std::mutex>& lock, bool interruptible);
  // Terminal input, with mutex_ held: the next key if one comes within kSequenceGapMs.
  bool keyFollows(std::unique_lock<std::mutex>& lock, uint8_t& c);
  uint8_t takeKey();
  void displayLost(int error);
  // The line being written, from what is about to go out (a terminal only).
  void noteLine();
  void writeOut();

  int inFd_, outFd_;
  bool interactive_ = false;
  bool lineBuffered_ = true;  // a terminal or pipe sees each line as it is written
  bool displayFailed_ = false;
  int displayError_ = 0;

  uint8_t out_[4096];
  size_t outLength_ = 0;
  // The line being written (since the last line feed), to be drawn again after a SIGCONT.
  uint8_t line_[256];
  size_t lineLength_ = 0;

  // Redirected input, read in blocks.
  uint8_t in_[4096];
  size_t inNext_ = 0, inLength_ = 0;
  bool inEnded_ = false;

  // Terminal input: the reader thread fills `keys_`; a pipe wakes it to stop.
  std::thread reader_;
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<uint8_t> keys_;
  bool keysEnded_ = false;
  std::atomic<bool> waiting_{false};
  bool redraw_ = false;  // a SIGCONT came since the last wait began (under mutex_)
  int wakeRead_ = -1, wakeWrite_ = -1;
  int signalRead_ = -1;  // SIGINT and SIGCONT write a byte here, for the reader to wake the wait
};

}  // namespace vm
