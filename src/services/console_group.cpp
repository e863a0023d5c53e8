// SVC 200-236, the CP/M-compatible group: MS-DOS function (number - 200) through the DOS gate,
// with the low halfword of R2 as its parameter and the result byte in R0's low byte. When
// ebcdicConsole is 1, console characters are translated on their way out and in.
#include <iterator>

#include "console/translation.h"
#include "cpu/handler.h"
#include "debugger/trace.h"
#include "runtime/dos_calls.h"
#include "services/service_groups.h"

namespace vm {

namespace {

constexpr TracePoint kFunctionTrace[] = {tpC00, tpC01, tpC02, tpC03, tpC04, tpC05,
                                         tpC06, tpC07, tpC08, tpC09, tpC10};

// The longest text that print line writes in EBCDIC mode before it gives up.
constexpr unsigned kPrintLineLimit = 255;
constexpr uint8_t kEbcdicDollar = 0x5B;

// SVC 209: the text at R2 up to its dollar sign, then LF and CR. R0 is not changed.
uint32_t printLine(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  uint16_t text = regLow16(s, 2);
  if (ebcdicConsole(s)) {
    for (unsigned i = 0;; ++i) {
      if (i == kPrintLineLimit) return exitWith(code::kAddressing, ia);
      uint8_t c = fetch8(s, text + i);
      if (c == kEbcdicDollar) break;
      trace(m, tpEBC_C09, ia);
      dosGate(m, dos::kWriteChar, ebcdicToAscii(c));
    }
  } else {
    trace(m, tpASC_C09, ia);
    dosGate(m, dos::kWriteText, text);
  }
  dosGate(m, dos::kWriteChar, 0x0A);
  dosGate(m, dos::kWriteChar, 0x0D);
  return ia;
}

// SVC 210: buffered input at R2; in EBCDIC mode the characters read (not the CR) are
// translated in place.
void bufferedInput(Machine& m) {
  uint8_t* s = m.s();
  uint16_t buffer = regLow16(s, 2);
  setRegLow8(s, 0, dosGate(m, dos::kBufferedInput, buffer));
  if (!ebcdicConsole(s)) return;
  // A buffer of capacity 0 reads nothing and leaves its count byte as it was.
  unsigned capacity = fetch8(s, buffer);
  unsigned count = fetch8(s, buffer + 1u);
  if (capacity == 0) return;
  if (count > capacity - 1) count = capacity - 1;
  ASC(m, uint16_t(buffer + 2u), uint16_t(count));
}

}  // namespace

uint32_t consoleGroup(Machine& m, uint8_t function, uint32_t ia) {
  uint8_t* s = m.s();
  trace(m, function < std::size(kFunctionTrace) ? kFunctionTrace[function] : tpCXX, ia);
  uint16_t parameter = regLow16(s, 2);
  switch (function) {
    case dos::kTerminate:
      // MS-DOS ends the process: no loop exit, no clean-up.
      dosGate(m, function, parameter);
      return kProcessEnd | ia;
    case dos::kReadKeyEcho:
    case dos::kAuxInput: {
      uint8_t c = dosGate(m, function, parameter) & 0x7F;
      setRegLow8(s, 0, ebcdicConsole(s) ? asciiToEbcdic(c) : c);
      return ia;
    }
    case dos::kWriteChar:
    case dos::kAuxOutput:
    case dos::kPrintChar: {
      uint8_t c = uint8_t(parameter);
      if (ebcdicConsole(s)) c = ebcdicToAscii(c);
      setRegLow8(s, 0, dosGate(m, function, uint16_t((parameter & 0xFF00) | c)));
      return ia;
    }
    case dos::kWriteText: return printLine(m, ia);
    case dos::kBufferedInput: bufferedInput(m); return ia;
    default:  // 6-8 and 11-36, untranslated
      setRegLow8(s, 0, dosGate(m, function, parameter));
      return ia;
  }
}

}  // namespace vm
