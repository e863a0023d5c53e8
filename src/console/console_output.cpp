#include "console/console_output.h"

#include "runtime/dos_calls.h"

namespace vm {

namespace {

// The text to the printer (print copy), then to the display, as MS-DOS functions 5 and 9 would
// take it.
void send(Machine& m, std::string_view text) {
  if (m.printCopy && m.host->printer)
    for (char c : text) m.host->printer->print(uint8_t(c));
  Console& display = *m.host->console;
  for (char c : text) display.write(uint8_t(c));
}

}  // namespace

void consoleWrite(Machine& m, std::string_view text) {
  send(m, text);
  send(m, "\r\n");
}

void consolePrompt(Machine& m, std::string_view text) { send(m, text); }

void consoleNewline(Machine& m) { send(m, " \r\n"); }

Key consoleReadKey(Machine& m) {
  Console& console = *m.host->console;
  console.peekKey();  // a file or pipe at its end says so now
  if (console.inputEnded()) return {0x1A, false, true};
  uint8_t c = dosGate(m, dos::kReadKeyEcho, 0);
  bool ended = c == 0x1A && console.inputEnded();
  if (m.printCopy && c >= 0x20 && c <= 0x7F) dosGate(m, dos::kPrintChar, c);
  if (c >= 'a' && c <= 'z') c = uint8_t(c - 'a' + 'A');
  bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
  return {c, hex && !ended, ended};
}

}  // namespace vm
