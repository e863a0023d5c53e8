#include "debugger/debugger_session.h"

#include "console/displays.h"
#include "machine/dos_calls.h"
#include "trace/actions.h"

namespace vm {

uint8_t hexValue(uint8_t code) { return uint8_t(code <= '9' ? code - '0' : code - 'A' + 10); }

TraceControl& Session::control() { return m.trace.control; }

bool Session::view370() { return control().debugView == DebugView::S370; }

Key Session::prompt(std::string_view text, bool command) {
  if (!text.empty()) consolePrompt(m, text);
  for (;;) {
    Key k = consoleReadKey(m);
    if (k.ended) {
      end();
      return k;
    }
    if (command) return k;
    if (k.sequence) continue;
    if (k.code == kControlCKey) abandoned = true;
    return k;
  }
}

bool Session::hex4(std::string_view text, uint16_t& value, bool newline) {
  for (;;) {
    uint16_t v = 0;
    int digits = 0;
    for (; digits < 4; ++digits) {
      Key k = digits == 0 ? prompt(text) : next();
      if (broken()) return false;
      if (!k.hexDigit) break;
      v = uint16_t(v << 4 | hexValue(k.code));
    }
    if (digits == 4) {
      if (newline) consoleNewline(m);
      value = v;
      return true;
    }
    consoleNewline(m);
    text = "INVALID - REENTER XXXX=";
  }
}

void Session::byteEntry(uint16_t start, uint32_t limit) {
  consoleNewline(m);
  uint16_t at = start;
  for (uint32_t n = 0;; ++n) {
    Key high = n == 0 ? prompt("ENTER HEX DATA FOLLOWED BY <ENTER>=") : next();
    if (broken() || !high.hexDigit) break;
    Key low = next();
    if (broken() || !low.hexDigit) break;
    if (n < limit) requestStore(m, at++, uint8_t(hexValue(high.code) << 4 | hexValue(low.code)));
  }
  if (broken()) return;
  consoleNewline(m);
  dumpTwo();
}

void Session::end() {
  if (ended) return;
  ended = done = true;
  requestQuit(m);  // the end of the run closes the files, once the instruction has ended
}

bool Session::keyWaiting() { return dosGate(m, dos::kConsoleStatus, 0) != 0; }

void Session::dumpLineAt(uint16_t address) { consoleWrite(m, dumpLine(m.s(), address, view370())); }

void Session::dumpTwo() {
  dumpLineAt(control().dumpAddress);
  dumpLineAt(uint16_t(control().dumpAddress + 16));
}

}  // namespace vm
