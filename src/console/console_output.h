// Console text of the run-time's own: every message and prompt of the debugger (and XDUMP) goes
// out through consoleWrite, every key it reads comes in through consoleReadKey. With print copy
// on, the text also goes to the printer; the ASSIST log is the ASSIST print file's business.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/machine.h"

namespace vm {

// Writes `text` and a carriage return and line feed: a message.
void consoleWrite(Machine& m, std::string_view text);
// Writes `text` alone: a prompt, on whose line the user types.
void consolePrompt(Machine& m, std::string_view text);
// A blank and CR LF: ends an input line.
void consoleNewline(Machine& m);

struct Key {
  uint8_t code;  // a to z returned as A to Z
  bool hex;      // 0-9 or A-F
  bool ended;    // the keyboard is a file or pipe that has ended: no key came
};
// Reads one key, echoed by MS-DOS; a printable key is copied to the printer when print copy is
// on.
Key consoleReadKey(Machine& m);

}  // namespace vm
