// SVC 200-236, the CP/M-compatible group: MS-DOS function (number - 200) through the DOS gate,
// with the low halfword of R2 as its parameter and the result byte in R0's low byte. When
// ebcdicConsole is 1, console characters are translated on their way out and in.
#include "assist/assist_files.h"
#include "instructions/handler.h"
#include "machine/dos_calls.h"
#include "machine/exit_status.h"
#include "services/service_groups.h"
#include "services/translation.h"
#include "trace/trace.h"

namespace vm {

namespace {

// The longest text that print line writes in EBCDIC mode before it gives up.
constexpr unsigned kPrintLineLimit = 255;
constexpr uint8_t kEbcdicDollar = 0x5B;

uint8_t function(unsigned number) { return uint8_t(number - kFirstConsoleService); }
uint16_t parameter(Machine& m) { return regLow16(m.s(), 2); }

}  // namespace

// SVC 200: MS-DOS ends the process: no loop exit; the end of the run still writes out the print
// file's buffered records, so that nothing printed is lost.
uint32_t endThroughDos(Machine& m, unsigned number, uint32_t ia) {
  dosGate(m, function(number), parameter(m));
  return processEnd(status::kNormalEnd, ia);
}

// SVC 201 and 203: the character read, masked to 7 bits.
uint32_t readCharacter(Machine& m, unsigned number, uint32_t ia) {
  uint8_t* s = m.s();
  uint8_t c = dosGate(m, function(number), parameter(m)) & 0x7F;
  setRegLow8(s, 0, ebcdicConsole(s) ? asciiToEbcdic(c) : c);
  return ia;
}

// SVC 202, 204 and 205: the low byte of R2 written; R2 itself is not changed.
uint32_t writeCharacter(Machine& m, unsigned number, uint32_t ia) {
  uint8_t* s = m.s();
  uint16_t p = parameter(m);
  uint8_t c = uint8_t(p);
  if (ebcdicConsole(s)) c = ebcdicToAscii(c);
  setRegLow8(s, 0, dosGate(m, function(number), uint16_t((p & 0xFF00) | c)));
  return ia;
}

// SVC 209: the text at R2 up to its dollar sign, then LF and CR. R0 is not changed.
uint32_t printLine(Machine& m, unsigned, uint32_t ia) {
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
uint32_t bufferedInput(Machine& m, unsigned, uint32_t ia) {
  uint8_t* s = m.s();
  uint16_t buffer = regLow16(s, 2);
  setRegLow8(s, 0, dosGate(m, dos::kBufferedInput, buffer));
  if (!ebcdicConsole(s)) return ia;
  // A buffer of capacity 0 reads nothing and leaves its count byte as it was.
  unsigned capacity = fetch8(s, buffer);
  unsigned count = fetch8(s, buffer + 1u);
  if (capacity == 0) return ia;
  if (count > capacity - 1) count = capacity - 1;
  ASC(m, uint16_t(buffer + 2u), uint16_t(count));
  return ia;
}

// SVC 206-208 and 211-236: the function as it is.
uint32_t untranslatedFunction(Machine& m, unsigned number, uint32_t ia) {
  setRegLow8(m.s(), 0, dosGate(m, function(number), parameter(m)));
  return ia;
}

}  // namespace vm
