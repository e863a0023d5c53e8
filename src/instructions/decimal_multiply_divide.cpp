// Packed decimal multiply and divide. Both compute with the operands' values in binary, which
// gives exactly the product and the quotient and remainder that the decimal algorithms build
// from multiples of one operand. MP accepts any lengths and reports a product too long for the
// first operand after storing its low-order digits; DP needs L1 > L2 and leaves its quotient
// room for 2 x (L1 - L2) - 1 digits.
#include "instructions/condition.h"
#include "instructions/decimal_operands.h"
#include "instructions/handlers.h"

namespace vm {

namespace {

constexpr uint64_t k1e16 = 10000000000000000ull;

// The low `digits` digits (at most 31) of a x b as digit half-bytes, and whether the product
// has more digits than that. a and b are below 2 x 10^31.
struct Product {
  uint128 kept;
  bool tooLong;
};
inline Product multiplyValues(uint128 a, uint128 b, unsigned digits) {
  if (a < k1e16 && b < k1e16) [[likely]] {
    uint128 p = a * b;  // below 10^32
    return {lowDigits(binaryToDigits(p), digits), p >= kPow10[digits]};
  }
  // Four limbs of 16 decimal digits each.
  uint128 a1 = a / k1e16, a0 = a % k1e16, b1 = b / k1e16, b0 = b % k1e16;
  uint128 t = a0 * b0;
  uint128 l0 = t % k1e16;
  t = t / k1e16 + a0 * b1 + a1 * b0;
  uint128 l1 = t % k1e16;
  t = t / k1e16 + a1 * b1;  // the limbs above the lowest two
  uint128 low = l1 * k1e16 + l0;
  return {lowDigits(binaryToDigits(low), digits), t != 0 || low >= kPow10[digits]};
}

}  // namespace

uint32_t opMP(Machine& m, uint32_t ia) {
  trace(m, tpMP, ia);
  SS2 ss = decodeSS2(m, ia);
  if (!firstOperandStoreAllowed(m.s(), ss)) return exitWith(code::kProtection, ia);
  DecimalOperands<uint128> op;
  if (!prepareOperands(m, ss, ia, op)) return exitWith(code::kData, ia);
  uint128 v1 = digitsValue(op.field1), v2 = digitsValue(op.field2);
  if (v2 > v1) trace(m, tpSWP, ia);  // the second operand is the multiplicand
  // The trace points of the multiplicand and multiplier copies, the product field's clearing
  // and the multiplier's leading zeros.
  for (TracePoint point : {tpMCR, tpMOC, tpMOR, tpMPZ, tpMTR}) trace(m, point, ia);
  unsigned digits = 2u * ss.l1 + 1;
  Product p{0, false};
  if (v1 == 0 || v2 == 0) {
    trace(m, tpMZR, ia);
  } else {
    // Those of the digit loop and the building of the multiples, at the one multiplication.
    for (TracePoint point : {tpMLB, tpMPL, tpAMC, tpBLW, tpAWW, tpADW}) trace(m, point, ia);
    p = multiplyValues(v1, v2, digits);
  }
  bool zero = v1 == 0 || v2 == 0;
  uint8_t sign = op.minus1 != op.minus2 && !zero ? kMinusSign : kPlusSign;
  storeField(m.s(), ss.last1, ss.l1, uint128(p.kept << 4 | sign));
  if (p.tooLong) {
    trace(m, tpMPE, ia);
    return exitWith(code::kData, ia);
  }
  return ia;
}

uint32_t opDP(Machine& m, uint32_t ia) {
  trace(m, tpDP, ia);
  SS2 ss = decodeSS2(m, ia);
  if (!firstOperandStoreAllowed(m.s(), ss)) return exitWith(code::kProtection, ia);
  DecimalOperands<uint128> op;
  if (!prepareOperands(m, ss, ia, op)) return exitWith(code::kData, ia);
  unsigned l1 = ss.l1, l2 = ss.l2;
  if (l1 <= l2) {
    trace(m, tpSEX, ia);
    return exitWith(code::kSpecification, ia);
  }
  trace(m, tpTRB, ia);
  uint128 divisor = digitsValue(op.field2);
  if (divisor == 0) {
    trace(m, tpDPZ, ia);
    trace(m, tpDEX, ia);
    return exitWith(code::kDecimalDivide, ia);
  }
  // The trace points of the multiples and of the long division, at the one division.
  for (TracePoint point : {tpLDS, tpDSR, tpZRM, tpDPL, tpMPT}) trace(m, point, ia);
  uint128 dividend = digitsValue(op.field1);
  if (dividend == 0)
    trace(m, tpTRM, ia);
  else
    for (TracePoint point : {tpSNA, tpSRM, tpCDS}) trace(m, point, ia);
  uint128 quotient, remainder;
  if ((dividend >> 64) == 0 && (divisor >> 64) == 0) [[likely]] {
    quotient = uint64_t(dividend) / uint64_t(divisor);
    remainder = uint64_t(dividend) % uint64_t(divisor);
  } else {
    quotient = dividend / divisor;
    remainder = dividend % divisor;
  }
  trace(m, tpADQ, ia);
  if (quotient >= kPow10[2 * (l1 - l2) - 1]) {
    trace(m, tpDEX, ia);
    return exitWith(code::kDecimalDivide, ia);
  }
  trace(m, tpDPX, ia);
  // The remainder in the rightmost L2 + 1 bytes with the dividend's sign, the quotient in the
  // leftmost L1 - L2 bytes; both signs are set this way also for zero.
  uint8_t* s = m.s();
  uint8_t dividendSign = op.minus1 ? kMinusSign : kPlusSign;
  uint8_t quotientSign = op.minus1 != op.minus2 ? kMinusSign : kPlusSign;
  storeField(s, ss.last1, l2, resultField(remainder, 2 * l2 + 1, dividendSign));
  storeField(s, ss.last1 - l2 - 1, l1 - l2 - 1,
             resultField(quotient, 2 * (l1 - l2) - 1, quotientSign));
  return ia;
}

}  // namespace vm
