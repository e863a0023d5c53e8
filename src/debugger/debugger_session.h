// One visit of the debugger's command loop, and the ways its commands talk to the user: the
// prompt with the key typed on its line, four-digit hexadecimal entry, byte entry, the dump
// lines. Every command reads its keys through these, so that each prompt follows the same key
// rules: a terminal's escape sequence (an arrow key...) is no answer and is skipped, Ctrl-C
// abandons the command, the end of the keyboard's input ends the run.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console_output.h"
#include "machine/machine.h"

namespace vm {

struct TraceControl;

constexpr uint8_t kEscapeKey = 0x1B;
constexpr uint8_t kReturnKey = 0x0D;
constexpr uint8_t kBackspaceKey = 0x08;
constexpr uint8_t kBlankKey = 0x20;
constexpr uint8_t kControlCKey = 0x03;

struct Session {
  Machine& m;
  bool done = false;       // a command continues the program
  bool ended = false;      // the run ends (Escape, or the keyboard's input has ended)
  bool abandoned = false;  // Ctrl-C at an entry: the command goes no further

  TraceControl& control();
  bool view370();
  // The command reading keys must stop: the run ends or the command is abandoned.
  bool broken() const { return ended || abandoned; }

  // Writes `text` as a prompt (nothing when it is empty) and reads the key typed on its line.
  // At the command prompt (`command`) every key is given as it is, escape sequences and Ctrl-C
  // included. At an entry an escape sequence is skipped and Ctrl-C abandons the command
  // (`abandoned`); the end of the input ends the run (`ended`). Test broken() after it.
  Key prompt(std::string_view text, bool command = false);
  // The next key of the same entry, on the same line.
  Key next() { return prompt("", false); }

  // Four hexadecimal digits after `text` (a prompt ending in "XXXX=", "A=" or "L="), restarting
  // with "INVALID - REENTER XXXX=" at a key that is not one; then consoleNewline unless
  // `newline` is false. False when the entry was broken off.
  bool hex4(std::string_view text, uint16_t& value, bool newline = true);
  // Byte entry from `start`, at most `limit` bytes, stored through the action model; then the
  // two dump lines at dumpAddress.
  void byteEntry(uint16_t start, uint32_t limit);

  // Escape, or the end of the keys: the run ends (and its end closes the ASSIST files).
  void end();
  bool keyWaiting();

  void dumpLineAt(uint16_t address);
  void dumpTwo();  // the dump lines at dumpAddress and dumpAddress + 16
};

// A hexadecimal digit's value (the key is one, upper case).
uint8_t hexValue(uint8_t code);

}  // namespace vm
