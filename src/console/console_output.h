// Console output of the debugger and of XDUMP: one text at a time to the printer (print copy),
// the display and the ASSIST print file (the ASSIST log), as the two switches say; and the key
// input that echoes to the printer. A text is a run of ASCII bytes in storage ended by "$".
#pragma once

#include <cstdint>
#include <string_view>

#include "machine/machine.h"

namespace vm {

// The console switches in the run-time's area: 0 off, 1 on.
constexpr uint16_t kPrintCopy = 0xA191;  // console text also to the printer
constexpr uint16_t kAssistLog = 0xA192;  // console text also to the ASSIST print file (XLOG)

// Where consoleWrite(m, string) lays its text: 256 bytes of the run-time's area.
constexpr uint16_t kConsoleTextArea = 0xA200;
constexpr unsigned kConsoleTextRoom = 256;

// The text at `text`: to the printer when print copy is on (one character at a time, up to the
// "$"), to the display, then to XLOG when the ASSIST log is 1. Returns false when the log's
// file failed: the caller ends the run with the ASSIST file-error step (assistFileError).
bool consoleWrite(Machine& m, uint16_t text);
// `text` with a carriage return and line feed, laid out at kConsoleTextArea first.
bool consoleWrite(Machine& m, std::string_view text);
// A blank, CR and LF.
bool consoleNewline(Machine& m);
// A prompt: `text` alone on the display, the user types on its line; stored with CR LF behind
// its "$", so that the ASSIST log records it as "text$".
bool consolePrompt(Machine& m, std::string_view text);

struct Key {
  uint8_t code;  // a to z returned as A to Z
  bool hexDigit;
  bool ended;     // the keyboard is a file or pipe that has ended: no key came
  bool sequence;  // a terminal's escape sequence read at once (an arrow key...): code 0
};
// Waits for a key and reads it. It is echoed when it is a printable character, a carriage
// return or a backspace; no other control byte is ever written to the display. A printable key
// is copied to the printer when print copy is on.
Key consoleReadKey(Machine& m);

}  // namespace vm
