#include "console/console_output.h"

#include <cstring>

#include "machine/dos_calls.h"

namespace vm {

bool consoleWrite(Machine& m, uint16_t text) {
  uint8_t* s = m.s();
  if (s[kPrintCopy] == 1)
    for (uint16_t a = text; s[a] != '$'; ++a) dosGate(m, dos::kPrintChar, s[a]);
  dosGate(m, dos::kWriteText, text);
  if (s[kAssistLog] == 1 && m.hooks.assistLog) return m.hooks.assistLog(m, text);
  return true;
}

namespace {

// Lays `text` and the three bytes `end` out at kConsoleTextArea and writes it.
bool writeLaidOut(Machine& m, std::string_view text, const char (&end)[4]) {
  uint8_t* s = m.s();
  size_t n = std::min<size_t>(text.size(), kConsoleTextRoom - 3);
  std::memcpy(s + kConsoleTextArea, text.data(), n);
  std::memcpy(s + kConsoleTextArea + n, end, 3);
  return consoleWrite(m, kConsoleTextArea);
}

}  // namespace

bool consoleWrite(Machine& m, std::string_view text) { return writeLaidOut(m, text, "\r\n$"); }

bool consoleNewline(Machine& m) { return consoleWrite(m, std::string_view(" ")); }

bool consolePrompt(Machine& m, std::string_view text) { return writeLaidOut(m, text, "$\r\n"); }

Key consoleReadKey(Machine& m) {
  // The status is asked for once, not until a key waits: redirected input never reports a
  // waiting key, and the read waits for the key itself.
  dosGate(m, dos::kConsoleStatus, 0);
  Console& keyboard = *m.host->console;
  keyboard.peekKey();  // a file or pipe at its end says so now
  if (keyboard.inputEnded()) return {0x1A, false, true, false};
  Console::Stroke stroke = keyboard.readStroke();
  if (stroke.sequence) return {0, false, false, true};
  uint8_t c = stroke.code;
  bool printable = c >= 0x20 && c < 0x7F;
  if (printable || c == '\r' || c == '\b') dosGate(m, dos::kWriteChar, c);
  if (m.s()[kPrintCopy] == 1 && printable) dosGate(m, dos::kPrintChar, c);
  if (c >= 'a' && c <= 'z') c = uint8_t(c - 32);
  bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
  return {c, hex, false, false};
}

}  // namespace vm
