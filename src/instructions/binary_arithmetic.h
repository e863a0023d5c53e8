// The signed add and subtract routines shared by the add and subtract instructions and by
// BXH and BXLE: the 32-bit result, its overflow, and their trace points.
#pragma once

#include <cstdint>

#include "debugger/trace.h"

namespace vm {

struct SignedResult {
  uint32_t value;
  bool overflow;
};

inline SignedResult signedAdd(Machine& m, uint32_t a, uint32_t b, uint32_t ia) {
  trace(m, tpA41, ia);
  uint32_t sum = a + b;
  bool overflow = ((~(a ^ b) & (a ^ sum)) >> 31) != 0;
  trace(m, overflow ? tpALO_ADD : tpA42, ia);
  return {sum, overflow};
}

inline SignedResult signedSubtract(Machine& m, uint32_t a, uint32_t b, uint32_t ia) {
  trace(m, tpS41, ia);
  uint32_t diff = a - b;
  bool overflow = (((a ^ b) & (a ^ diff)) >> 31) != 0;
  trace(m, overflow ? tpALO_SUB : tpS42, ia);
  return {diff, overflow};
}

}  // namespace vm
