// The first steps that AP, SP, CP, MP and DP share after decoding: the store check of the first
// operand, fetching both operands, and the sign preparation; and ZAP, MP and DP of operands of
// at most 8 bytes on their common path, as the engine carries them out (cpu/engine.cpp).
#pragma once

#include "instructions/decoders.h"
#include "instructions/handler.h"
#include "instructions/packed_decimal.h"
#include "machine/trace_points.h"

namespace vm {

// Both operands fit a uint64_t when neither is longer than 8 bytes.
inline bool shortOperands(const SS2& ss) { return (ss.l1 | ss.l2) < 8; }

// The first and the last byte of the first operand in the writable window.
inline bool firstOperandStoreAllowed(const uint8_t* s, const SS2& ss) {
  return fieldStoreAllowed(s, ss.last1 - ss.l1, ss.l1 + 1u);
}

template <typename T>
struct DecimalOperands {
  T field1, field2;     // as stored, sign half-byte included
  bool minus1, minus2;  // the normalized signs
};

// Fetches both operands and checks the first operand's sign code, then the second's. Returns
// false, having passed "STE", when one is invalid.
template <typename T, bool Traced = true>
inline bool prepareOperands(Machine& m, const SS2& ss, uint32_t ia, DecimalOperands<T>& op) {
  const uint8_t* s = m.s();
  op.field1 = fetchField<T>(s, ss.last1, ss.l1);
  op.field2 = fetchField<T>(s, ss.last2, ss.l2);
  uint8_t sign1 = uint8_t(op.field1) & 0x0F, sign2 = uint8_t(op.field2) & 0x0F;
  if (!validSign(sign1) || !validSign(sign2)) [[unlikely]] {
    traceSometimes<Traced>(m, tpSTE, ia);
    return false;
  }
  op.minus1 = minusSign(sign1);
  op.minus2 = minusSign(sign2);
  return true;
}

// ---- Operands of at most 8 bytes on the common path ----
// Each takes the operands' rightmost bytes and length codes (both below 8) and either carries
// the instruction out, or returns false having changed nothing, for the handler to carry it out:
// an invalid sign, an operand that wraps, an exception, and a path with a point on that the
// handler's fast form passes where it is met (`live`).

// ZAP of operands that neither wrap nor overlap, without overflow: the condition code in `cc`.
inline bool zeroAndAddShort(uint8_t* s, uint32_t last1, unsigned l1, uint32_t last2, unsigned l2,
                            const TracePointSwitches& live, uint8_t& cc) {
  uint32_t first1 = last1 - l1, first2 = last2 - l2;
  if (last1 < l1 || last2 < l2 || !(last1 < first2 || first1 > last2) || last1 > 0xFFFF ||
      last2 > 0xFFFF || live[tpZPE])
    return false;
  uint64_t field = fetchField<uint64_t>(s, last2, l2);
  uint8_t sign = uint8_t(field) & 0x0F;
  if (!validSign(sign) || (l2 > l1 && (field >> (8 * (l1 + 1u))) != 0)) return false;
  uint64_t digits = packed_detail::lowBytes(field, l1 + 1u) >> 4;
  sign = preferredSign(sign);
  storeField(s, last1, l1, digits == 0 ? uint64_t(kPlusSign) : digits << 4 | sign);
  cc = digits == 0 ? kCC0 : sign == kMinusSign ? kCC1 : kCC2;
  return true;
}

// The operands of MP and DP: both fields, with valid signs.
inline bool shortOperandsValid(const uint8_t* s, uint32_t last1, unsigned l1, uint32_t last2,
                               unsigned l2, DecimalOperands<uint64_t>& op) {
  op.field1 = fetchField<uint64_t>(s, last1, l1);
  op.field2 = fetchField<uint64_t>(s, last2, l2);
  uint8_t sign1 = uint8_t(op.field1) & 0x0F, sign2 = uint8_t(op.field2) & 0x0F;
  op.minus1 = minusSign(sign1);
  op.minus2 = minusSign(sign2);
  return validSign(sign1) && validSign(sign2);
}

// MP of nonzero operands whose product fits the first operand.
inline bool multiplyShort(uint8_t* s, uint32_t last1, unsigned l1, uint32_t last2, unsigned l2,
                          const TracePointSwitches& live) {
  DecimalOperands<uint64_t> op;
  if (!shortOperandsValid(s, last1, l1, last2, l2, op)) return false;
  uint64_t v1 = digitsValue(op.field1), v2 = digitsValue(op.field2);
  if (v1 == 0 || v2 == 0 || (v2 > v1 && live[tpSWP])) return false;
  uint128 p = uint128(v1) * v2;
  unsigned digits = 2 * l1 + 1;
  if (p >= kPow10[digits]) return false;
  storeField(s, last1, l1,
             resultField(uint64_t(p), digits, op.minus1 != op.minus2 ? kMinusSign : kPlusSign));
  return true;
}

// DP of a nonzero dividend by a nonzero divisor whose quotient fits, with L1 > L2.
inline bool divideShort(uint8_t* s, uint32_t last1, unsigned l1, uint32_t last2, unsigned l2) {
  DecimalOperands<uint64_t> op;
  if (l1 <= l2 || !shortOperandsValid(s, last1, l1, last2, l2, op)) return false;
  uint64_t dividend = digitsValue(op.field1), divisor = digitsValue(op.field2);
  if (dividend == 0 || divisor == 0) return false;
  uint64_t quotient = dividend / divisor, remainder = dividend % divisor;
  unsigned room = 2 * (l1 - l2) - 1;
  if (quotient >= kPow10[room]) return false;
  storeField(s, last1, l2, resultField(remainder, 2 * l2 + 1, op.minus1 ? kMinusSign : kPlusSign));
  storeField(s, last1 - l2 - 1, l1 - l2 - 1,
             resultField(quotient, room, op.minus1 != op.minus2 ? kMinusSign : kPlusSign));
  return true;
}

}  // namespace vm
