// The binary arithmetic and compare instructions: signed and logical add and subtract,
// multiply, divide, compare, and the load-and-test family (LPR, LNR, LTR, LCR). Storage
// operands go through the work register; the arithmetic is in binary_arithmetic.h.
#include "cpu/decoders.h"
#include "cpu/fast_form.h"
#include "instructions/binary_arithmetic.h"
#include "instructions/handlers.h"
#include "instructions/work_register.h"

namespace vm {

namespace {

// Stores a signed add or subtract result in R1 (also when it overflowed) and takes its tail.
inline uint32_t storeSigned(Machine& m, unsigned r1, SignedResult r, uint32_t ia) {
  if (r.handOver) [[unlikely]]
    return kHandOver;
  setReg(m.s(), r1, r.value);
  if (r.overflow) [[unlikely]]
    return fixedOverflowExit(m, ia);
  return setCC(m, ccOfSigned(int32_t(r.value)), ia);
}

// Even-odd pair R1:R1+1 as one 64-bit value.
inline uint64_t pair(const uint8_t* s, unsigned r1) {
  return uint64_t(reg(s, r1)) << 32 | reg(s, r1 + 1);
}
inline void setPair(uint8_t* s, unsigned r1, uint32_t high, uint32_t low) {
  setReg(s, r1, high);
  setReg(s, r1 + 1, low);
}

// R1:R1+1 = (R1+1) x b.
inline uint32_t multiplyPair(Machine& m, unsigned r1, uint32_t b, uint32_t ia) {
  uint8_t* s = m.s();
  uint64_t p = doublewordMultiply(m, reg(s, r1 + 1), b, ia);
  setPair(s, r1, uint32_t(p >> 32), uint32_t(p));
  return ia;
}

// R1:R1+1 / b: remainder to R1, quotient to R1+1; on failure the pair is left as it was.
inline uint32_t dividePair(Machine& m, unsigned r1, uint32_t b, uint32_t ia) {
  uint8_t* s = m.s();
  DivideResult d = doublewordDivide(m, pair(s, r1), b, ia);
  if (!d.ok) return fixedOverflowExit(m, ia);
  setPair(s, r1, d.remainder, d.quotient);
  return ia;
}

// Odd R1 (bit 0x10 of instruction byte 1) in the pair instructions.
inline bool oddPair(unsigned r1) { return (r1 & 1) != 0; }

}  // namespace

// Signed add and subtract.

template <bool T>
uint32_t AR(Machine& m, uint32_t ia) {
  traceAlways<T>(m, tpAR, ia);
  RR op = decodeRR<T>(m, ia);
  uint8_t* s = m.s();
  return storeSigned(m, op.r1, signedAdd<T>(m, reg(s, op.r1), reg(s, op.r2), ia), ia);
}
VM_TWO_FORM_HANDLER(AR)

template <bool T>
uint32_t A(Machine& m, uint32_t ia) {
  traceAlways<T>(m, tpA, ia);
  RX op = decodeRX<T>(m, ia);
  if (op.handOver) [[unlikely]]
    return kHandOver;
  uint8_t* s = m.s();
  uint32_t b = loadWorkFullword(s, op.address);
  return storeSigned(m, op.r1, signedAdd<T>(m, reg(s, op.r1), b, ia), ia);
}
VM_TWO_FORM_HANDLER(A)

template <bool T>
uint32_t AH(Machine& m, uint32_t ia) {
  traceAlways<T>(m, tpAH, ia);
  RX op = decodeRX<T>(m, ia);
  if (op.handOver) [[unlikely]]
    return kHandOver;
  uint8_t* s = m.s();
  uint32_t b = loadWorkHalfword(s, op.address);
  return storeSigned(m, op.r1, signedAdd<T>(m, reg(s, op.r1), b, ia), ia);
}
VM_TWO_FORM_HANDLER(AH)

template <bool T>
uint32_t SR(Machine& m, uint32_t ia) {
  traceAlways<T>(m, tpSR, ia);
  RR op = decodeRR<T>(m, ia);
  uint8_t* s = m.s();
  return storeSigned(m, op.r1, signedSubtract<T>(m, reg(s, op.r1), reg(s, op.r2), ia), ia);
}
VM_TWO_FORM_HANDLER(SR)

template <bool T>
uint32_t S(Machine& m, uint32_t ia) {
  traceAlways<T>(m, tpS, ia);
  RX op = decodeRX<T>(m, ia);
  if (op.handOver) [[unlikely]]
    return kHandOver;
  uint8_t* s = m.s();
  uint32_t b = loadWorkFullword(s, op.address);
  return storeSigned(m, op.r1, signedSubtract<T>(m, reg(s, op.r1), b, ia), ia);
}
VM_TWO_FORM_HANDLER(S)

template <bool T>
uint32_t SH(Machine& m, uint32_t ia) {
  traceAlways<T>(m, tpSH, ia);
  RX op = decodeRX<T>(m, ia);
  if (op.handOver) [[unlikely]]
    return kHandOver;
  uint8_t* s = m.s();
  uint32_t b = loadWorkHalfword(s, op.address);
  return storeSigned(m, op.r1, signedSubtract<T>(m, reg(s, op.r1), b, ia), ia);
}
VM_TWO_FORM_HANDLER(SH)

// Logical add and subtract.

template <bool T>
uint32_t ALR(Machine& m, uint32_t ia) {
  traceAlways<T>(m, tpALR, ia);
  RR op = decodeRR<T>(m, ia);
  return logicalAdd(m, op.r1, reg(m.s(), op.r2), ia);
}
VM_TWO_FORM_HANDLER(ALR)

template <bool T>
uint32_t AL(Machine& m, uint32_t ia) {
  traceAlways<T>(m, tpAL, ia);
  RX op = decodeRX<T>(m, ia);
  if (op.handOver) [[unlikely]]
    return kHandOver;
  return logicalAdd(m, op.r1, loadWorkFullword(m.s(), op.address), ia);
}
VM_TWO_FORM_HANDLER(AL)

template <bool T>
uint32_t SLR(Machine& m, uint32_t ia) {
  traceAlways<T>(m, tpSLR, ia);
  RR op = decodeRR<T>(m, ia);
  return logicalSubtract(m, op.r1, reg(m.s(), op.r2), ia);
}
VM_TWO_FORM_HANDLER(SLR)

template <bool T>
uint32_t SL(Machine& m, uint32_t ia) {
  traceAlways<T>(m, tpSL, ia);
  RX op = decodeRX<T>(m, ia);
  if (op.handOver) [[unlikely]]
    return kHandOver;
  return logicalSubtract(m, op.r1, loadWorkFullword(m.s(), op.address), ia);
}
VM_TWO_FORM_HANDLER(SL)

// Multiply.

uint32_t opMR(Machine& m, uint32_t ia) {
  trace(m, tpMR, ia);
  RR op = decodeRR(m, ia);
  if (oddPair(op.r1)) return exitWith(code::kSpecification, ia);
  return multiplyPair(m, op.r1, reg(m.s(), op.r2), ia);
}

uint32_t opM(Machine& m, uint32_t ia) {
  trace(m, tpM, ia);
  RX op = decodeRX(m, ia);
  if (oddPair(op.r1)) return exitWith(code::kSpecification, ia);
  return multiplyPair(m, op.r1, loadWorkFullword(m.s(), op.address), ia);
}

template <bool T>
uint32_t MH(Machine& m, uint32_t ia) {
  traceAlways<T>(m, tpMH, ia);
  RX op = decodeRX<T>(m, ia);
  if (op.handOver) [[unlikely]]
    return kHandOver;
  uint8_t* s = m.s();
  uint32_t b = loadWorkHalfword(s, op.address);
  setReg(s, op.r1, fullwordMultiply<T>(m, reg(s, op.r1), b, ia));
  return ia;
}
VM_TWO_FORM_HANDLER(MH)

// Divide.

uint32_t opDR(Machine& m, uint32_t ia) {
  trace(m, tpDR, ia);
  RR op = decodeRR(m, ia);
  if (oddPair(op.r1)) return exitWith(code::kSpecification, ia);
  return dividePair(m, op.r1, reg(m.s(), op.r2), ia);
}

uint32_t opD(Machine& m, uint32_t ia) {
  trace(m, tpD, ia);
  RX op = decodeRX(m, ia);
  if (oddPair(op.r1)) return exitWith(code::kSpecification, ia);
  return dividePair(m, op.r1, loadWorkFullword(m.s(), op.address), ia);
}

// Compare.

template <bool T>
uint32_t CR(Machine& m, uint32_t ia) {
  traceAlways<T>(m, tpCR, ia);
  RR op = decodeRR<T>(m, ia);
  uint8_t* s = m.s();
  return signedCompare(m, reg(s, op.r1), reg(s, op.r2), ia);
}
VM_TWO_FORM_HANDLER(CR)

template <bool T>
uint32_t C(Machine& m, uint32_t ia) {
  traceAlways<T>(m, tpC, ia);
  RX op = decodeRX<T>(m, ia);
  if (op.handOver) [[unlikely]]
    return kHandOver;
  uint8_t* s = m.s();
  uint32_t b = loadWorkFullword(s, op.address);
  return signedCompare(m, reg(s, op.r1), b, ia);
}
VM_TWO_FORM_HANDLER(C)

template <bool T>
uint32_t CH(Machine& m, uint32_t ia) {
  traceAlways<T>(m, tpCH, ia);
  RX op = decodeRX<T>(m, ia);
  if (op.handOver) [[unlikely]]
    return kHandOver;
  uint8_t* s = m.s();
  uint32_t b = loadWorkHalfword(s, op.address);
  return signedCompare(m, reg(s, op.r1), b, ia);
}
VM_TWO_FORM_HANDLER(CH)

template <bool T>
uint32_t CLR(Machine& m, uint32_t ia) {
  traceAlways<T>(m, tpCLR, ia);
  RR op = decodeRR<T>(m, ia);
  uint8_t* s = m.s();
  return unsignedCompare(m, reg(s, op.r1), reg(s, op.r2), ia);
}
VM_TWO_FORM_HANDLER(CLR)

template <bool T>
uint32_t CL(Machine& m, uint32_t ia) {
  traceAlways<T>(m, tpCL, ia);
  RX op = decodeRX<T>(m, ia);
  if (op.handOver) [[unlikely]]
    return kHandOver;
  uint8_t* s = m.s();
  uint32_t b = loadWorkFullword(s, op.address);
  return unsignedCompare(m, reg(s, op.r1), b, ia);
}
VM_TWO_FORM_HANDLER(CL)

// Load positive, negative, and test, complement. Negating X'80000000' leaves it as it is;
// LPR and LCR report that as CC 3 without a program check.

template <bool T>
uint32_t LPR(Machine& m, uint32_t ia) {
  traceAlways<T>(m, tpLPR, ia);
  RR op = decodeRR<T>(m, ia);
  uint8_t* s = m.s();
  uint32_t v = magnitude(reg(s, op.r2));
  setReg(s, op.r1, v);
  return setCC(m, int32_t(v) < 0 ? kCC3 : ccOfSigned(int32_t(v)), ia);
}
VM_TWO_FORM_HANDLER(LPR)

template <bool T>
uint32_t LNR(Machine& m, uint32_t ia) {
  traceAlways<T>(m, tpLNR, ia);
  RR op = decodeRR<T>(m, ia);
  uint8_t* s = m.s();
  uint32_t v = reg(s, op.r2);
  if (int32_t(v) > 0) v = 0u - v;
  setReg(s, op.r1, v);
  return setCC(m, ccOfSigned(int32_t(v)), ia);
}
VM_TWO_FORM_HANDLER(LNR)

template <bool T>
uint32_t LTR(Machine& m, uint32_t ia) {
  traceAlways<T>(m, tpLTR, ia);
  RR op = decodeRR<T>(m, ia);
  uint8_t* s = m.s();
  uint32_t v = reg(s, op.r2);
  setReg(s, op.r1, v);
  return setCC(m, ccOfSigned(int32_t(v)), ia);
}
VM_TWO_FORM_HANDLER(LTR)

template <bool T>
uint32_t LCR(Machine& m, uint32_t ia) {
  traceAlways<T>(m, tpLCR, ia);
  RR op = decodeRR<T>(m, ia);
  uint8_t* s = m.s();
  uint32_t v = 0u - reg(s, op.r2);
  setReg(s, op.r1, v);
  return setCC(m, v == 0x80000000u ? kCC3 : ccOfSigned(int32_t(v)), ia);
}
VM_TWO_FORM_HANDLER(LCR)

}  // namespace vm
