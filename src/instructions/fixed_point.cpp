// The binary arithmetic and compare instructions: signed and logical add and subtract,
// multiply, divide, compare, and the load-and-test family (LPR, LNR, LTR, LCR). Storage
// operands go through the work register; the arithmetic is in binary_arithmetic.h.
#include "instructions/binary_arithmetic.h"
#include "instructions/fast_form.h"
#include "instructions/handlers.h"
#include "instructions/second_operand.h"

namespace vm {

namespace {

using enum Operand2;

// AR, A, AH, SR, S, SH: R1 = R1 + or - the second operand, stored also when it overflowed.
template <bool T, TracePoint P, Operand2 K, bool Subtract>
uint32_t signedArithmetic(Machine& m, uint32_t ia) {
  traceAlways<T>(m, P, ia);
  Operands op = decodeOperands<T, K>(m, ia);
  uint8_t* s = m.s();
  uint32_t a = reg(s, op.r1);
  SignedResult r = signedArithmetic<T, Subtract>(m, a, op.second, ia);
  setReg(s, op.r1, r.value);
  if (r.overflow) [[unlikely]]
    return fixedOverflowExit(m, ia);
  return setCC(m, ccOfSigned(int32_t(r.value)), ia);
}

// ALR, AL, SLR, SL.
template <bool T, TracePoint P, Operand2 K, bool Subtract>
uint32_t logicalArithmetic(Machine& m, uint32_t ia) {
  traceAlways<T>(m, P, ia);
  Operands op = decodeOperands<T, K>(m, ia);
  if (Subtract) return logicalSubtract(m, op.r1, op.second, ia);
  return logicalAdd(m, op.r1, op.second, ia);
}

// CR, C, CH, CLR, CL.
template <bool T, TracePoint P, Operand2 K, bool Unsigned>
uint32_t compare(Machine& m, uint32_t ia) {
  traceAlways<T>(m, P, ia);
  Operands op = decodeOperands<T, K>(m, ia);
  uint32_t a = reg(m.s(), op.r1);
  if (Unsigned) return unsignedCompare(m, a, op.second, ia);
  return signedCompare(m, a, op.second, ia);
}

// Even-odd pair R1:R1+1 as one 64-bit value.
inline uint64_t pair(const uint8_t* s, unsigned r1) {
  return uint64_t(reg(s, r1)) << 32 | reg(s, r1 + 1);
}
inline void setPair(uint8_t* s, unsigned r1, uint32_t high, uint32_t low) {
  setReg(s, r1, high);
  setReg(s, r1 + 1, low);
}

// MR, M: R1:R1+1 = (R1+1) x the second operand; R1 must be even.
template <TracePoint P, Operand2 K>
uint32_t multiplyPair(Machine& m, uint32_t ia) {
  trace(m, P, ia);
  Operands op = decodeFields<true, K>(m, ia);
  if (op.r1 & 1) return exitWith(code::kSpecification, ia);
  uint8_t* s = m.s();
  uint64_t p = doublewordMultiply(m, reg(s, op.r1 + 1), fetchSecond<K>(s, op.second), ia);
  setPair(s, op.r1, uint32_t(p >> 32), uint32_t(p));
  return ia;
}

// DR, D: R1:R1+1 / the second operand, remainder to R1, quotient to R1+1; R1 must be even. On
// failure the pair is left as it was.
template <TracePoint P, Operand2 K>
uint32_t dividePair(Machine& m, uint32_t ia) {
  trace(m, P, ia);
  Operands op = decodeFields<true, K>(m, ia);
  if (op.r1 & 1) return exitWith(code::kSpecification, ia);
  uint8_t* s = m.s();
  DivideResult d = doublewordDivide(m, pair(s, op.r1), fetchSecond<K>(s, op.second), ia);
  if (!d.ok) return fixedOverflowExit(m, ia);
  setPair(s, op.r1, d.remainder, d.quotient);
  return ia;
}

template <bool T>
uint32_t multiplyHalfword(Machine& m, uint32_t ia) {
  traceAlways<T>(m, tpMH, ia);
  Operands op = decodeOperands<T, Halfword>(m, ia);
  uint8_t* s = m.s();
  setReg(s, op.r1, fullwordMultiply<T>(m, reg(s, op.r1), op.second, ia));
  return ia;
}

// LPR, LNR, LTR, LCR: R1 = f(R2) with the condition code of the result. Negating X'80000000'
// leaves it as it is; LPR and LCR report that as CC 3 without a program check.
enum class LoadKind { Positive, Negative, Test, Complement };

template <bool T, TracePoint P, LoadKind K>
uint32_t loadAndTest(Machine& m, uint32_t ia) {
  traceAlways<T>(m, P, ia);
  RR op = decodeRR<T>(m, ia);
  uint8_t* s = m.s();
  uint32_t v = reg(s, op.r2);
  if constexpr (K == LoadKind::Positive) v = absoluteValue(v);
  if constexpr (K == LoadKind::Negative) v = int32_t(v) > 0 ? 0u - v : v;
  if constexpr (K == LoadKind::Complement) v = 0u - v;
  setReg(s, op.r1, v);
  bool overflow = (K == LoadKind::Positive || K == LoadKind::Complement) && v == 0x80000000u;
  return setCC(m, overflow ? kCC3 : ccOfSigned(int32_t(v)), ia);
}

}  // namespace

// Signed add and subtract.
VM_TWO_FORM_HANDLER(AR, (signedArithmetic<T, tpAR, Register, false>), tpAR, VM_RR_POINTS, tpA41)
VM_TWO_FORM_HANDLER(A, (signedArithmetic<T, tpA, Fullword, false>), tpA, VM_RX_POINTS, tpA41)
VM_TWO_FORM_HANDLER(AH, (signedArithmetic<T, tpAH, Halfword, false>), tpAH, VM_RX_POINTS, tpA41)
VM_TWO_FORM_HANDLER(SR, (signedArithmetic<T, tpSR, Register, true>), tpSR, VM_RR_POINTS, tpS41)
VM_TWO_FORM_HANDLER(S, (signedArithmetic<T, tpS, Fullword, true>), tpS, VM_RX_POINTS, tpS41)
VM_TWO_FORM_HANDLER(SH, (signedArithmetic<T, tpSH, Halfword, true>), tpSH, VM_RX_POINTS, tpS41)

// Logical add and subtract.
VM_TWO_FORM_HANDLER(ALR, (logicalArithmetic<T, tpALR, Register, false>), tpALR, VM_RR_POINTS)
VM_TWO_FORM_HANDLER(AL, (logicalArithmetic<T, tpAL, Fullword, false>), tpAL, VM_RX_POINTS)
VM_TWO_FORM_HANDLER(SLR, (logicalArithmetic<T, tpSLR, Register, true>), tpSLR, VM_RR_POINTS)
VM_TWO_FORM_HANDLER(SL, (logicalArithmetic<T, tpSL, Fullword, true>), tpSL, VM_RX_POINTS)

// Multiply and divide.
uint32_t opMR(Machine& m, uint32_t ia) { return multiplyPair<tpMR, Register>(m, ia); }
uint32_t opM(Machine& m, uint32_t ia) { return multiplyPair<tpM, Fullword>(m, ia); }
VM_TWO_FORM_HANDLER(MH, (multiplyHalfword<T>), tpMH, VM_RX_POINTS, tpM41, tpM42)
uint32_t opDR(Machine& m, uint32_t ia) { return dividePair<tpDR, Register>(m, ia); }
uint32_t opD(Machine& m, uint32_t ia) { return dividePair<tpD, Fullword>(m, ia); }

// Compare.
VM_TWO_FORM_HANDLER(CR, (compare<T, tpCR, Register, false>), tpCR, VM_RR_POINTS)
VM_TWO_FORM_HANDLER(C, (compare<T, tpC, Fullword, false>), tpC, VM_RX_POINTS)
VM_TWO_FORM_HANDLER(CH, (compare<T, tpCH, Halfword, false>), tpCH, VM_RX_POINTS)
VM_TWO_FORM_HANDLER(CLR, (compare<T, tpCLR, Register, true>), tpCLR, VM_RR_POINTS)
VM_TWO_FORM_HANDLER(CL, (compare<T, tpCL, Fullword, true>), tpCL, VM_RX_POINTS)

// Load positive, negative, and test, complement.
using enum LoadKind;
VM_TWO_FORM_HANDLER(LPR, (loadAndTest<T, tpLPR, Positive>), tpLPR, VM_RR_POINTS)
VM_TWO_FORM_HANDLER(LNR, (loadAndTest<T, tpLNR, Negative>), tpLNR, VM_RR_POINTS)
VM_TWO_FORM_HANDLER(LTR, (loadAndTest<T, tpLTR, Test>), tpLTR, VM_RR_POINTS)
VM_TWO_FORM_HANDLER(LCR, (loadAndTest<T, tpLCR, Complement>), tpLCR, VM_RR_POINTS)

}  // namespace vm
