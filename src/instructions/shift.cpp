// The shift instructions: single (R1) and double (even-odd pair R1:R1+1) shifts, left and
// right, logical and arithmetic. The run-time's shift moves whole bytes while eight or more
// places remain and then single bits, passing a trace point before each step; here the result
// comes from one host shift and the step trace points are passed by count, which gives the
// same result, the same overflow and the same trace points.
#include "instructions/condition.h"
#include "instructions/decoders.h"
#include "instructions/handlers.h"

namespace vm {

namespace {

// shiftFlags bits.
constexpr uint8_t kArithmetic = 0x01;
constexpr uint8_t kFill = 0x02;
constexpr uint8_t kOverflow = 0x04;

inline uint8_t& shiftFlags(uint8_t* s) { return rbByte(s, rb::kShiftFlags); }

// Step 1 of every shift: the arithmetic flag.
inline void markArithmetic(uint8_t* s, bool arithmetic) {
  shiftFlags(s) = uint8_t((shiftFlags(s) & ~kArithmetic) | (arithmetic ? kArithmetic : 0));
}
// Step 4: the fill flag (arithmetic and negative operand); the overflow flag cleared.
inline void markFill(uint8_t* s, bool fill) {
  shiftFlags(s) = uint8_t((shiftFlags(s) & ~(kFill | kOverflow)) | (fill ? kFill : 0));
}

// Passes p `count` times, once per step. Switched off by kill mode it costs one test.
inline void traceSteps(Machine& m, TracePoint p, unsigned count, uint32_t ia) {
  for (unsigned k = 0; k < count && m.trace.live[p]; ++k) handleTracePoint(m, p, ia);
}

// The shift amount: the low six bits of the effective address.
inline unsigned amount(const RS& op) { return op.address & 0x3F; }

// A left arithmetic shift of the 64-bit x by n (0-63) overflows when a step shifts out a bit
// unlike the new sign: over the byte and bit steps together, unless the top n+1 bits of x
// are all equal.
inline bool leftShiftOverflows(uint64_t x, unsigned n) {
  uint64_t top = x >> (63 - n);
  uint64_t ones = (uint64_t(2) << n) - 1;  // n + 1 one bits (all 64 when n is 63)
  return top != 0 && top != ones;
}

inline uint8_t ccOf64(uint64_t v) { return v == 0 ? kCC0 : int64_t(v) < 0 ? kCC1 : kCC2; }

// SRDL, SRDA, SLDL, SLDA: the even-odd pair R1:R1+1 as one 64-bit value. Each direction has
// its own trace points: entry, byte steps, bit steps, end.
struct DoubleShiftPoints {
  TracePoint entry, byteStep, bitStep, end;
};
constexpr DoubleShiftPoints kRightPoints = {tpSRD, tpDR8, tpDR1, tpRDE};
constexpr DoubleShiftPoints kLeftPoints = {tpSLD, tpLD8, tpLD1, tpLDE};

template <bool Left, bool Arithmetic>
inline uint32_t shiftDouble(Machine& m, uint32_t ia) {
  constexpr DoubleShiftPoints p = Left ? kLeftPoints : kRightPoints;
  uint8_t* s = m.s();
  trace(m, p.entry, ia);
  markArithmetic(s, Arithmetic);
  RS op = decodeRS(m, ia);
  if (op.r1 & 1) return exitWith(code::kSpecification, ia);
  unsigned n = amount(op);
  uint64_t x = uint64_t(reg(s, op.r1)) << 32 | reg(s, op.r1 + 1);
  bool fill = Arithmetic && int64_t(x) < 0;
  markFill(s, fill);
  traceSteps(m, p.byteStep, n >> 3, ia);
  traceSteps(m, p.bitStep, (n & 7) + 1, ia);
  trace(m, p.end, ia);
  uint64_t v = Left ? x << n : fill ? uint64_t(int64_t(x) >> n) : x >> n;
  setReg(s, op.r1, uint32_t(v >> 32));
  setReg(s, op.r1 + 1, uint32_t(v));
  if (!Arithmetic) return ia;
  if (Left && leftShiftOverflows(x, n)) {
    shiftFlags(s) |= kOverflow;
    return fixedOverflowExit(m, ia);
  }
  if (!Left && fill) return setCC(m, kCC1, ia);
  return setCC(m, ccOf64(v), ia);
}

}  // namespace

uint32_t opSRL(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  trace(m, tpSRL, ia);
  markArithmetic(s, false);
  RS op = decodeRS(m, ia);
  unsigned n = amount(op);
  markFill(s, false);
  traceSteps(m, tpSR1_SRL, (n & 7) + 1, ia);
  setReg(s, op.r1, uint32_t(uint64_t(reg(s, op.r1)) >> n));
  return ia;
}

uint32_t opSLL(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  trace(m, tpSLL, ia);
  markArithmetic(s, false);
  RS op = decodeRS(m, ia);
  markFill(s, false);
  setReg(s, op.r1, uint32_t(uint64_t(reg(s, op.r1)) << amount(op)));
  return ia;
}

uint32_t opSRA(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  trace(m, tpSRA, ia);
  markArithmetic(s, true);
  RS op = decodeRS(m, ia);
  unsigned n = amount(op);
  int32_t x = int32_t(reg(s, op.r1));
  markFill(s, x < 0);
  traceSteps(m, tpSR1_SRA, (n & 7) + 1, ia);
  int32_t v = int32_t(int64_t(x) >> n);
  setReg(s, op.r1, uint32_t(v));
  return setCC(m, ccOfSigned(v), ia);
}

uint32_t opSLA(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  trace(m, tpSLA, ia);
  markArithmetic(s, true);
  RS op = decodeRS(m, ia);
  unsigned n = amount(op);
  uint32_t x = reg(s, op.r1);
  markFill(s, int32_t(x) < 0);
  uint32_t v = uint32_t(uint64_t(x) << n);
  setReg(s, op.r1, v);
  // Bits shifted in from the right are zeros: the register as the top of a 64-bit value.
  if (leftShiftOverflows(uint64_t(x) << 32, n)) {
    shiftFlags(s) |= kOverflow;
    return fixedOverflowExit(m, ia);
  }
  return setCC(m, ccOfSigned(int32_t(v)), ia);
}

uint32_t opSRDL(Machine& m, uint32_t ia) { return shiftDouble<false, false>(m, ia); }
uint32_t opSRDA(Machine& m, uint32_t ia) { return shiftDouble<false, true>(m, ia); }
uint32_t opSLDL(Machine& m, uint32_t ia) { return shiftDouble<true, false>(m, ia); }
uint32_t opSLDA(Machine& m, uint32_t ia) { return shiftDouble<true, true>(m, ia); }

}  // namespace vm
