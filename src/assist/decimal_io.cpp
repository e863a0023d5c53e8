// XDECI and XDECO: a decimal number scanned from EBCDIC text into a register, and a register
// edited as a 12-character decimal field through the edit routine of ED.
#include "assist/assist_files.h"
#include "instructions/decoders.h"
#include "instructions/edit.h"
#include "instructions/handlers.h"
#include "machine/exit_status.h"
#include "trace/trace.h"

namespace vm {

namespace {

constexpr uint8_t kBlank = 0x40, kPlus = 0x4E, kMinus = 0x60;
constexpr uint8_t kXdecoPattern[12] = {0x40, 0x20, 0x20, 0x20, 0x20, 0x20,
                                       0x20, 0x20, 0x20, 0x20, 0x21, 0x20};
constexpr uint64_t kLargestMagnitude = 0x80000000;  // of a negative fullword

bool digit(uint8_t b) { return b >= 0xF0 && b <= 0xF9; }

uint32_t overflow(Machine& m, uint32_t ia) {
  trace(m, tpOVF, ia);
  fileMessage(m, "XDECI OVERFLOW");
  return processEnd(status::kXdeciOverflow, ia);
}

// CVD's conversion into the 8-byte packed field at `at`: 15 digits, sign C or D.
void convertToDecimal(uint8_t* s, uint16_t at, int32_t value) {
  uint64_t v = value < 0 ? uint64_t(-int64_t(value)) : uint64_t(value);
  uint8_t field[8] = {};
  field[7] = value < 0 ? 0x0D : 0x0C;
  for (int nibble = 1; nibble < 16; ++nibble, v /= 10) {
    uint8_t d = uint8_t(v % 10);
    int byte = 7 - nibble / 2;
    field[byte] |= nibble % 2 ? uint8_t(d << 4) : d;
  }
  for (unsigned i = 0; i < 8; ++i) put8(s, at + i, field[i]);
}

}  // namespace

uint32_t opXDECI(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  trace(m, tpXDI, ia);
  RX d = decodeRX(m, ia);
  uint16_t p = d.address;
  bool minus = false;
  // Blanks and signs in any number and order; the scan wraps through storage.
  for (;; ++p) {
    uint8_t b = fetch8(s, p);
    trace(m, tpSCN, ia);
    if (b != kBlank && b != kPlus && b != kMinus) break;
    if (b == kMinus) minus = true;
  }
  if (!digit(fetch8(s, p))) {
    conditionCode(s) = kCC3;
    return ia;
  }
  uint64_t value = 0, limit = minus ? kLargestMagnitude : kLargestMagnitude - 1;
  while (digit(fetch8(s, p))) {
    trace(m, tpXDI_DIGIT, ia);
    value = value * 10 + (fetch8(s, p) - 0xF0u);
    if (value > limit) return overflow(m, ia);
    ++p;
    trace(m, tpNXD, ia);
  }
  trace(m, tpXIA, ia);
  setReg(s, d.r1, minus ? uint32_t(-int64_t(value)) : uint32_t(value));
  setReg(s, 1, p);
  conditionCode(s) = value == 0 ? kCC0 : minus ? kCC1 : kCC2;
  return ia;
}

uint32_t opXDECO(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  trace(m, tpXDO, ia);
  RX d = decodeRX(m, ia);
  uint16_t t = d.address;
  if (!fieldStoreAllowed(s, t, sizeof kXdecoPattern)) return exitWith(code::kProtection, ia);
  convertToDecimal(s, kXdecoWork, int32_t(reg(s, d.r1)));
  for (unsigned i = 0; i < sizeof kXdecoPattern; ++i) put8(s, t + i, kXdecoPattern[i]);
  edit(m, t, kXdecoWork + 2, sizeof kXdecoPattern - 1, ia);
  if ((fetch8(s, kXdecoWork + 7) & 0x0F) == 0x0D)
    for (unsigned i = 1; i < sizeof kXdecoPattern; ++i)
      if (fetch8(s, t + i) != kBlank) {
        put8(s, t + i - 1, kMinus);
        break;
      }
  return ia;
}

}  // namespace vm
