// Packed decimal multiply and divide. Both compute with the operands' values in binary, which
// gives exactly the product and the quotient and remainder that the decimal algorithms build
// from multiples of one operand. MP accepts any lengths and reports a product too long for the
// first operand after storing its low-order digits; DP needs L1 > L2 and leaves its quotient
// room for 2 x (L1 - L2) - 1 digits. Operands of at most 8 bytes (15 digits) take 64-bit values:
// their product is formed in 128 bits and converted in 64 when it fits the first operand.
#include "instructions/condition.h"
#include "instructions/decimal_operands.h"
#include "instructions/fast_form.h"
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
    uint128 p = a * b;                               // below 10^32
    if (p < k1e16 && p < kPow10[digits]) [[likely]]  // fits the first operand and 64 bits
      return {binaryToDigits(uint64_t(p)), false};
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

template <bool Traced, typename T>
inline uint32_t multiplyDecimal(Machine& m, const SS2& ss, uint32_t ia) {
  DecimalOperands<T> op;
  if (!prepareOperands<T, Traced>(m, ss, ia, op)) [[unlikely]]
    return exitWith(code::kData, ia);
  T v1 = digitsValue(op.field1), v2 = digitsValue(op.field2);
  if (v2 > v1) traceSometimes<Traced>(m, tpSWP, ia);  // the second operand is the multiplicand
  // The trace points of the multiplicand and multiplier copies, the product field's clearing
  // and the multiplier's leading zeros.
  for (TracePoint point : {tpMCR, tpMOC, tpMOR, tpMPZ, tpMTR}) traceAlways<Traced>(m, point, ia);
  unsigned digits = 2u * ss.l1 + 1;
  bool zero = v1 == 0 || v2 == 0;
  Product p{0, false};
  if (zero) [[unlikely]] {
    traceSometimes<Traced>(m, tpMZR, ia);
  } else {
    // Those of the digit loop and the building of the multiples, at the one multiplication.
    for (TracePoint point : {tpMLB, tpMPL, tpAMC, tpBLW, tpAWW, tpADW})
      traceAlways<Traced>(m, point, ia);
    p = multiplyValues(v1, v2, digits);
  }
  uint8_t sign = op.minus1 != op.minus2 && !zero ? kMinusSign : kPlusSign;
  storeField(m.s(), ss.last1, ss.l1, T(T(p.kept) << 4 | sign));
  if (p.tooLong) [[unlikely]] {
    traceSometimes<Traced>(m, tpMPE, ia);
    return exitWith(code::kData, ia);
  }
  return ia;
}

template <bool Traced>
uint32_t multiplyDecimal(Machine& m, uint32_t ia) {
  traceAlways<Traced>(m, tpMP, ia);
  SS2 ss = decodeSS2<Traced>(m, ia);
  if (!firstOperandStoreAllowed(m.s(), ss)) [[unlikely]]
    return exitWith(code::kProtection, ia);
  if (shortOperands(ss)) [[likely]]
    return multiplyDecimal<Traced, uint64_t>(m, ss, ia);
  return multiplyDecimal<Traced, uint128>(m, ss, ia);
}

template <bool Traced, typename T>
inline uint32_t divideDecimal(Machine& m, const SS2& ss, uint32_t ia) {
  DecimalOperands<T> op;
  if (!prepareOperands<T, Traced>(m, ss, ia, op)) [[unlikely]]
    return exitWith(code::kData, ia);
  unsigned l1 = ss.l1, l2 = ss.l2;
  if (l1 <= l2) [[unlikely]] {
    traceSometimes<Traced>(m, tpSEX, ia);
    return exitWith(code::kSpecification, ia);
  }
  traceAlways<Traced>(m, tpTRB, ia);
  T divisor = digitsValue(op.field2);
  if (divisor == 0) [[unlikely]] {
    traceSometimes<Traced>(m, tpDPZ, ia);
    traceSometimes<Traced>(m, tpDEX, ia);
    return exitWith(code::kDecimalDivide, ia);
  }
  // The trace points of the multiples and of the long division, at the one division.
  for (TracePoint point : {tpLDS, tpDSR, tpZRM, tpDPL, tpMPT}) traceAlways<Traced>(m, point, ia);
  T dividend = digitsValue(op.field1);
  if (dividend == 0) [[unlikely]]
    traceSometimes<Traced>(m, tpTRM, ia);
  else
    for (TracePoint point : {tpSNA, tpSRM, tpCDS}) traceAlways<Traced>(m, point, ia);
  T quotient, remainder;
  if constexpr (sizeof(T) > 8) {
    if ((dividend >> 64) != 0 || (divisor >> 64) != 0) {
      quotient = dividend / divisor;
      remainder = dividend % divisor;
    } else {
      quotient = uint64_t(dividend) / uint64_t(divisor);
      remainder = uint64_t(dividend) % uint64_t(divisor);
    }
  } else {
    quotient = dividend / divisor;
    remainder = dividend % divisor;
  }
  traceAlways<Traced>(m, tpADQ, ia);
  if (quotient >= kPow10[2 * (l1 - l2) - 1]) [[unlikely]] {
    traceSometimes<Traced>(m, tpDEX, ia);
    return exitWith(code::kDecimalDivide, ia);
  }
  traceAlways<Traced>(m, tpDPX, ia);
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

template <bool Traced>
uint32_t divideDecimal(Machine& m, uint32_t ia) {
  traceAlways<Traced>(m, tpDP, ia);
  SS2 ss = decodeSS2<Traced>(m, ia);
  if (!firstOperandStoreAllowed(m.s(), ss)) [[unlikely]]
    return exitWith(code::kProtection, ia);
  if (shortOperands(ss)) [[likely]]
    return divideDecimal<Traced, uint64_t>(m, ss, ia);
  return divideDecimal<Traced, uint128>(m, ss, ia);
}

}  // namespace

// The fast forms skip the points of the nonzero path: MP's "MZR" and DP's "TRM" (a zero
// operand) are passed where they are met, as are the points of the exits.
VM_TWO_FORM_HANDLER(MP, (multiplyDecimal<T>), tpMP, VM_SS2_POINTS, tpMCR, tpMOC, tpMOR, tpMPZ,
                    tpMTR, tpMLB, tpMPL, tpAMC, tpBLW, tpAWW, tpADW)
VM_TWO_FORM_HANDLER(DP, (divideDecimal<T>), tpDP, VM_SS2_POINTS, tpTRB, tpLDS, tpDSR, tpZRM, tpDPL,
                    tpMPT, tpSNA, tpSRM, tpCDS, tpADQ, tpDPX)

}  // namespace vm
