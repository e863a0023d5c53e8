// The shared tails of the instruction handlers: the condition-code setters and the two
// overflow exits that consult the program mask.
#pragma once

#include <cstdint>

#include "instructions/handler.h"

namespace vm {

inline uint32_t setCC(Machine& m, uint8_t cc, uint32_t ia) {
  conditionCode(m.s()) = cc;
  return ia;
}

// CC 0 for zero, CC 1 for negative, CC 2 for positive.
// Written as a select: which of the three a result gives is rarely predictable.
inline uint8_t ccOfSigned(int32_t v) {
  uint8_t cc = uint8_t(kCC2 << (v < 0));
  return v == 0 ? kCC0 : cc;
}

// CC 3; exit code 8 when the fixed-point overflow mask bit is on.
inline uint32_t fixedOverflowExit(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  conditionCode(s) = kCC3;
  if (programMask(s) & kMaskFixedOverflow) return exitWith(code::kFixedOverflow, ia);
  return ia;
}

// CC 3; exit code 0x0A when the decimal overflow mask bit is on.
inline uint32_t decimalOverflowExit(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  conditionCode(s) = kCC3;
  if (programMask(s) & kMaskDecimalOverflow) return exitWith(code::kDecimalOverflow, ia);
  return ia;
}

}  // namespace vm
