// The keyboard and display of the real computer, as the DOS and BIOS stand-in reaches them.
#pragma once

#include <cstdint>

namespace vm {

class Console {
 public:
  virtual ~Console() = default;
  // Writes one byte to the display, exactly as given.
  virtual void write(uint8_t c) = 0;
  // Waits for a key and returns it; at the end of redirected input returns 0x1A.
  virtual uint8_t readKey() = 0;
  // True when a key is waiting. Called from the instruction loop: must not make a system call.
  virtual bool keyWaiting() = 0;
  // A key as the debugger takes it: one byte, or on a terminal an escape sequence read at once
  // (an arrow, Delete, Home, a function key), which is one key given as `sequence` with code 0.
  struct Stroke {
    uint8_t code;
    bool sequence;
  };
  virtual Stroke readStroke() { return {readKey(), false}; }
  // While the debugger scrolls a display: waits at most `milliseconds` for a key and says
  // whether one waits, or none can come any more (the input has ended). A keyboard whose keys
  // are all there already (a script, a file, a pipe) says so at once: its next key is the one
  // that stops the scroll.
  virtual bool keyWithin(int milliseconds) {
    (void)milliseconds;
    return true;
  }
  // The key that readKey would return next, left waiting. Asked only when keyWaiting() is true,
  // so a console that never reports a waiting key need not look ahead.
  virtual uint8_t peekKey() { return 0; }
  // True once the keyboard is a file or pipe whose end has been read: readKey() then gives 0x1A
  // and no key will come.
  virtual bool inputEnded() const { return false; }
  // Makes everything written so far visible.
  virtual void flush() {}
  // Makes a prompt written without a line end visible to someone who waits to answer it: before
  // the program looks for a key. A display nobody watches line by line (a file) need not.
  virtual void showPending() { flush(); }
  // True once the display could not be written (closed, a broken pipe): everything written
  // since is lost, and the run ends with a status that says so.
  virtual bool displayFailed() const { return false; }
  // The errno of the failure that lost the display (0: none known).
  virtual int displayError() const { return 0; }
};

}  // namespace vm
