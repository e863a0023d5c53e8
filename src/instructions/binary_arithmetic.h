// The binary arithmetic routines shared by the fixed-point instructions (and by BXH, BXLE and
// the ASSIST decimal conversions): signed add and subtract with overflow, logical add and
// subtract, signed and unsigned compare, the fullword multiply of MH, the doubleword multiply
// of MR and M, and the doubleword divide of DR and D, each with its trace points.
#pragma once

#include <cstdint>

#include "instructions/condition.h"
#include "trace/trace.h"

namespace vm {

struct SignedResult {
  uint32_t value;
  bool overflow;
};

// Signed add (Subtract false) or subtract of fullwords, with its trace points: entry, then
// the result's or the overflow's.
template <bool Traced, bool Subtract>
inline SignedResult signedArithmetic(Machine& m, uint32_t a, uint32_t b, uint32_t ia) {
  traceAlways<Traced>(m, Subtract ? tpS41 : tpA41, ia);
  int32_t v;
  bool overflow = Subtract ? __builtin_sub_overflow(int32_t(a), int32_t(b), &v)
                           : __builtin_add_overflow(int32_t(a), int32_t(b), &v);
  TracePoint done = Subtract ? (overflow ? tpALO_SUB : tpS42) : (overflow ? tpALO_ADD : tpA42);
  traceSometimes<Traced>(m, done, ia);
  return {uint32_t(v), overflow};
}

template <bool Traced = true>
inline SignedResult signedAdd(Machine& m, uint32_t a, uint32_t b, uint32_t ia) {
  return signedArithmetic<Traced, false>(m, a, b, ia);
}

// Condition code of a logical add or subtract: bit 1 of the code is the carry out of bit 0,
// bit 0 whether the result is nonzero. A subtract without carry is never zero, so SLR and SL
// never set CC 0.
inline uint8_t logicalCC(uint32_t result, bool carry) {
  return ccBit((carry ? 2u : 0u) | (result != 0 ? 1u : 0u));
}

// R1 = R1 + b modulo 2^32; sets the condition code. Returns ia.
inline uint32_t logicalAdd(Machine& m, unsigned r1, uint32_t b, uint32_t ia) {
  uint8_t* s = m.s();
  uint32_t a = reg(s, r1);
  uint32_t sum = a + b;
  setReg(s, r1, sum);
  return setCC(m, logicalCC(sum, sum < a), ia);
}

// R1 = R1 + (NOT b) + 1 modulo 2^32; sets the condition code. Returns ia.
inline uint32_t logicalSubtract(Machine& m, unsigned r1, uint32_t b, uint32_t ia) {
  uint8_t* s = m.s();
  uint32_t a = reg(s, r1);
  uint32_t diff = a - b;
  setReg(s, r1, diff);
  return setCC(m, logicalCC(diff, a >= b), ia);
}

// CC 0 equal, CC 1 first operand low, CC 2 first operand high.
inline uint32_t signedCompare(Machine& m, uint32_t a, uint32_t b, uint32_t ia) {
  int32_t x = int32_t(a), y = int32_t(b);
  return setCC(m, x == y ? kCC0 : x < y ? kCC1 : kCC2, ia);
}
inline uint32_t unsignedCompare(Machine& m, uint32_t a, uint32_t b, uint32_t ia) {
  return setCC(m, a == b ? kCC0 : a < b ? kCC1 : kCC2, ia);
}

// |v| of a signed fullword, modulo 2^32 (X'80000000' stays as it is).
inline uint32_t absoluteValue(uint32_t v) { return int32_t(v) < 0 ? 0u - v : v; }

// Low 32 bits of the signed product a x b (MH). Leaves the operand magnitudes and the sign
// in the multiply work area: first magnitude at +0, second at +8 (each low halfword first),
// sign flag at +12 (1 = positive); bytes +4 to +7 are not used.
template <bool Traced = true>
inline uint32_t fullwordMultiply(Machine& m, uint32_t a, uint32_t b, uint32_t ia) {
  traceAlways<Traced>(m, tpM41, ia);
  uint8_t* work = regBlock(m.s()) + rb::kMultiplyWork;
  bool positive = ((a ^ b) >> 31) == 0;
  uint32_t ma = absoluteValue(a), mb = absoluteValue(b);
  rawPutLe32(work, ma);
  rawPutLe32(work + 8, mb);
  work[12] = positive ? 1 : 0;
  uint32_t product = ma * mb;
  if (!positive) product = 0u - product;
  traceAlways<Traced>(m, tpM42, ia);
  return product;
}

// The 64-bit signed product a x b (MR, M): high 32 bits for R1, low 32 bits for R1+1.
inline uint64_t doublewordMultiply(Machine& m, uint32_t a, uint32_t b, uint32_t ia) {
  trace(m, tpM81, ia);
  uint64_t product = uint64_t(int64_t(int32_t(a)) * int64_t(int32_t(b)));
  trace(m, tpM82, ia);
  return product;
}

struct DivideResult {
  uint32_t remainder, quotient;
  bool ok;  // false: zero divisor, or the quotient does not fit in 32 bits
};

// The 64-by-32-bit signed division of DR and D: quotient truncated toward zero, remainder
// with the dividend's sign. The method (byte, halfword, word or long) is chosen on the
// magnitudes as the run-time's divide routine chooses it; it decides only the trace point
// passed, the result is exact in every case.
inline DivideResult doublewordDivide(Machine& m, uint64_t dividend, uint32_t divisor, uint32_t ia) {
  trace(m, tpD81, ia);
  bool dividendNegative = int64_t(dividend) < 0;
  bool quotientNegative = dividendNegative != (int32_t(divisor) < 0);
  uint64_t n = dividendNegative ? 0 - dividend : dividend;
  uint64_t d = absoluteValue(divisor);
  bool fits;
  if (d == 0 && n < 0x80000000u) {
    fits = false;
  } else if (n >> 32) {
    trace(m, tpD64, ia);
    fits = (n >> 32) < d;
  } else if (n < 0x10000 && d <= 127 && d > (n >> 8)) {
    trace(m, tpD08, ia);
    fits = true;
  } else if (n < 0x80000000u && d <= 32767 && d > (n >> 16)) {
    trace(m, tpD16, ia);
    fits = true;
  } else {
    // Shift and subtract by a zero divisor yields a quotient of all ones, which never fits.
    trace(m, tpD32, ia);
    fits = d != 0;
  }
  uint64_t q = fits ? n / d : 0;
  if (fits) fits = quotientNegative ? q <= 0x80000000u : q < 0x80000000u;
  if (!fits) {
    trace(m, tpALO_DIV, ia);
    return {0, 0, false};
  }
  uint32_t r = uint32_t(n % d);
  return {dividendNegative ? 0u - r : r, quotientNegative ? 0u - uint32_t(q) : uint32_t(q), true};
}

}  // namespace vm
