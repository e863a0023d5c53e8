// Packed decimal add, subtract, compare, zero-and-add, shift-and-round and move-with-offset.
// AP, SP and CP work on the digits of fields of up to 8 bytes directly, a word at a time, and
// otherwise (like SRP's traced form) on the operands' values in binary; both give exactly the
// results of byte-wise decimal arithmetic. ZAP and MVO move the bytes right to left in the
// order that lets their operands overlap; their fast forms move them in one piece where that
// order makes no difference.
#include "instructions/condition.h"
#include "instructions/decimal_operands.h"
#include "instructions/fast_form.h"
#include "instructions/handlers.h"

namespace vm {

namespace {

// The sum of two signed magnitudes as the low `digits` digits, its sign and whether it has
// more digits. For short fields whose digits are all 0-9 the digits are added as they are;
// otherwise the values are added in binary.
template <typename T>
struct DecimalSum {
  T kept;
  bool minus, overflow;
};
template <typename T>
inline DecimalSum<T> signedSum(T field1, bool minus1, T field2, bool minus2, unsigned digits) {
  if constexpr (sizeof(T) == 8) {
    uint64_t d1 = field1 >> 4, d2 = field2 >> 4;
    if (decimalDigits(d1) && decimalDigits(d2)) [[likely]] {
      uint64_t sum;
      bool minus;
      if (minus1 == minus2) {
        sum = decimalAdd(d1, d2);
        minus = minus1;
      } else if (d1 >= d2) {  // digit strings order as their values
        sum = decimalSubtract(d1, d2);
        minus = minus1;
      } else {
        sum = decimalSubtract(d2, d1);
        minus = minus2;
      }
      return {lowDigits(sum, digits), minus, (sum >> (4 * digits)) != 0};
    }
  }
  T v1 = digitsValue(field1), v2 = digitsValue(field2);
  T sum;
  bool minus;
  if (minus1 == minus2) {
    sum = v1 + v2;
    minus = minus1;
  } else if (v1 >= v2) {
    sum = v1 - v2;
    minus = minus1;
  } else {
    sum = v2 - v1;
    minus = minus2;
  }
  return {lowDigits(binaryToDigits(sum), digits), minus, sum >= kPow10[digits]};
}

// AP and SP: the sum of the first operand and the (for SP inverted) second operand.
template <bool Traced, typename T>
inline uint32_t addDecimal(Machine& m, const SS2& ss, uint32_t ia, bool subtract,
                           TracePoint overflowPoint) {
  DecimalOperands<T> op;
  if (!prepareOperands<T, Traced>(m, ss, ia, op)) [[unlikely]]
    return exitWith(code::kData, ia);
  DecimalSum<T> r =
      signedSum(op.field1, op.minus1, op.field2, op.minus2 != subtract, 2u * ss.l1 + 1);
  bool zero = r.kept == 0;
  storeField(m.s(), ss.last1, ss.l1, T(r.kept << 4 | (r.minus && !zero ? kMinusSign : kPlusSign)));
  if (r.overflow) [[unlikely]] {
    traceSometimes<Traced>(m, overflowPoint, ia);
    return decimalOverflowExit(m, ia);
  }
  return setCC(m, zero ? kCC0 : r.minus ? kCC1 : kCC2, ia);
}

template <bool Traced, TracePoint Entry, TracePoint Overflow, bool Subtract>
uint32_t addDecimal(Machine& m, uint32_t ia) {
  traceAlways<Traced>(m, Entry, ia);
  SS2 ss = decodeSS2<Traced>(m, ia);
  if (!firstOperandStoreAllowed(m.s(), ss)) [[unlikely]]
    return exitWith(code::kProtection, ia);
  if (shortOperands(ss)) [[likely]]
    return addDecimal<Traced, uint64_t>(m, ss, ia, Subtract, Overflow);
  return addDecimal<Traced, uint128>(m, ss, ia, Subtract, Overflow);
}

// CP: the condition code of the comparison.
template <bool Traced, typename T>
inline uint32_t compareDecimal(Machine& m, const SS2& ss, uint32_t ia) {
  DecimalOperands<T> op;
  if (!prepareOperands<T, Traced>(m, ss, ia, op)) [[unlikely]]
    return exitWith(code::kData, ia);
  traceAlways<Traced>(m, tpCPA, ia);
  // Valid digit strings order as their values; others are compared by value.
  T v1 = op.field1 >> 4, v2 = op.field2 >> 4;
  if (sizeof(T) > 8 || !decimalDigits(uint64_t(v1)) || !decimalDigits(uint64_t(v2))) [[unlikely]] {
    v1 = digitsToBinary(v1);
    v2 = digitsToBinary(v2);
  }
  traceAlways<Traced>(m, tpCPL, ia);
  bool firstLow;
  if (v1 == v2) {
    if (op.minus1 == op.minus2 || v1 == 0) {
      traceSometimes<Traced>(m, tpCP0, ia);
      return setCC(m, kCC0, ia);
    }
    firstLow = op.minus1;
  } else if (op.minus1 != op.minus2) {
    firstLow = op.minus1;  // the plus operand is the higher
  } else {
    firstLow = (v1 < v2) != op.minus1;  // of two minus operands the smaller magnitude is higher
  }
  traceSometimes<Traced>(m, firstLow ? tpLOW : tpHGH, ia);
  return setCC(m, firstLow ? kCC1 : kCC2, ia);
}

template <bool Traced>
uint32_t compareDecimal(Machine& m, uint32_t ia) {
  traceAlways<Traced>(m, tpCP, ia);
  SS2 ss = decodeSS2<Traced>(m, ia);
  if (shortOperands(ss)) [[likely]]
    return compareDecimal<Traced, uint64_t>(m, ss, ia);
  return compareDecimal<Traced, uint128>(m, ss, ia);
}

// ZAP. In the fast form, operands of at most eight bytes that do not overlap are moved as one
// word each; otherwise right to left a byte at a time (passing "ZPL" at each), each second-operand
// byte fetched just before the first-operand byte at the same distance from the right end is
// stored, which is what overlapping operands see. Both give the same bytes where both apply.
template <bool Traced>
uint32_t zeroAndAdd(Machine& m, uint32_t ia) {
  traceAlways<Traced>(m, tpZAP, ia);
  SS2 ss = decodeSS2<Traced>(m, ia);
  uint8_t* s = m.s();
  if (!fieldStoreAllowed(s, ss.last1 - ss.l1, ss.l1 + 1u)) return exitWith(code::kProtection, ia);
  uint8_t sign = s[ss.last2] & 0x0F;
  if (!validSign(sign)) {
    traceSometimes<Traced>(m, tpZDC, ia);
    return exitWith(code::kData, ia);
  }
  sign = preferredSign(sign);
  uint32_t first1 = ss.last1 - ss.l1, first2 = ss.last2 - ss.l2;
  bool apart = ss.last1 >= ss.l1 && ss.last2 >= ss.l2 &&
               (ss.last1 < first2 || first1 > ss.last2);  // no wrap, no overlap
  if (!Traced && shortOperands(ss) && apart) [[likely]] {
    uint64_t field = fetchField<uint64_t>(s, ss.last2, ss.l2);
    uint64_t kept = packed_detail::lowBytes(field, ss.l1 + 1u);
    bool overflow = ss.l2 > ss.l1 && (field >> (8 * (ss.l1 + 1u))) != 0;
    kept = (kept & ~uint64_t(0x0F)) | sign;
    bool zero = (kept >> 4) == 0;
    if (overflow) {
      storeField(s, ss.last1, ss.l1, kept);
      traceSometimes<Traced>(m, tpZPO, ia);
      return decimalOverflowExit(m, ia);
    }
    traceSometimes<Traced>(m, tpZPE, ia);
    if (zero) {
      storeField(s, ss.last1, ss.l1, uint64_t(kPlusSign));
      return setCC(m, kCC0, ia);
    }
    storeField(s, ss.last1, ss.l1, kept);
    return setCC(m, sign == kMinusSign ? kCC1 : kCC2, ia);
  }
  uint8_t digits = 0;
  for (unsigned j = 0; j <= ss.l1; ++j) {
    traceAlways<Traced>(m, tpZPL, ia);
    uint8_t b = j <= ss.l2 ? s[(ss.last2 - j) & 0xFFFF] : 0;
    if (j == 0) b = uint8_t((b & 0xF0) | sign);
    digits |= j == 0 ? b & 0xF0 : b;
    s[(ss.last1 - j) & 0xFFFF] = b;
  }
  for (unsigned j = ss.l1 + 1u; j <= ss.l2; ++j) {
    if (s[(ss.last2 - j) & 0xFFFF] != 0) {
      traceSometimes<Traced>(m, tpZPO, ia);
      return decimalOverflowExit(m, ia);
    }
  }
  traceSometimes<Traced>(m, tpZPE, ia);
  if (digits == 0) {
    s[ss.last1] = kPlusSign;
    return setCC(m, kCC0, ia);
  }
  return setCC(m, sign == kMinusSign ? kCC1 : kCC2, ia);
}

}  // namespace

VM_TWO_FORM_HANDLER(AP, (addDecimal<T, tpAP, tpAPO, false>), tpAP, VM_SS2_POINTS)
VM_TWO_FORM_HANDLER(SP, (addDecimal<T, tpSP, tpSPO, true>), tpSP, VM_SS2_POINTS)
VM_TWO_FORM_HANDLER(CP, (compareDecimal<T>), tpCP, VM_SS2_POINTS, tpCPA, tpCPL)
VM_TWO_FORM_HANDLER(ZAP, (zeroAndAdd<T>), tpZAP, VM_SS2_POINTS, tpZPL)

namespace {

// SRP's shift of a field of at most 8 bytes whose digits are 0-9, on the digits as they are:
// the same result as the shift of the value (below), which normalizes digits 0xA-0xF first.
struct ShiftedDigits {
  uint64_t result;
  bool overflow;
};
inline ShiftedDigits shiftDigits(uint64_t value, unsigned digits, unsigned shift,
                                 unsigned rounding) {
  if (shift < 32) {
    if (shift >= digits) return {0, value != 0};
    return {lowDigits(value << (4 * shift), digits), (value >> (4 * (digits - shift))) != 0};
  }
  unsigned right = 64 - shift;  // 1 to 32; the value has at most 15 digits
  if (right > 15) return {0, false};
  uint64_t result = value >> (4 * right);
  unsigned dropped = unsigned(value >> (4 * (right - 1))) & 0x0F;
  if (dropped + rounding >= 10) result = decimalAdd(result, 1);
  return {result, false};
}

// SRP. The fast form shifts fields of at most 8 bytes whose digits are 0-9 as they are;
// otherwise, and in the traced form, the field's value is shifted in 128 bits.
template <bool Traced>
uint32_t shiftAndRound(Machine& m, uint32_t ia) {
  traceAlways<Traced>(m, tpSRP, ia);
  SS1 ss = decodeSS1<Traced>(m, ia);
  uint8_t* s = m.s();
  unsigned l1 = ss.length >> 4, rounding = ss.length & 0x0F;
  if (!fieldStoreAllowed(s, ss.address1, l1 + 1)) [[unlikely]]
    return exitWith(code::kProtection, ia);
  if (rounding > 9) [[unlikely]]
    return exitWith(code::kData, ia);
  uint32_t last = ss.address1 + l1;
  unsigned digits = 2 * l1 + 1;
  unsigned shift = ss.address2 & 0x3F;
  if (!Traced && l1 < 8) {
    uint64_t field = fetchField<uint64_t>(s, last, l1);
    uint8_t sign = uint8_t(field) & 0x0F;
    if (validSign(sign) && decimalDigits(field >> 4)) [[likely]] {
      sign = preferredSign(sign);
      traceSometimes<Traced>(m, shift < 32 ? tpSLL_SRP : tpSRL_SRP, ia);
      ShiftedDigits r = shiftDigits(field >> 4, digits, shift, rounding);
      bool zero = r.result == 0;
      storeField(s, last, l1, r.result << 4 | (zero && !r.overflow ? kPlusSign : sign));
      if (r.overflow) return decimalOverflowExit(m, ia);
      return setCC(m, zero ? kCC0 : sign == kMinusSign ? kCC1 : kCC2, ia);
    }
  }
  uint128 field = fetchField<uint128>(s, last, l1);
  uint8_t sign = uint8_t(field) & 0x0F;
  if (!validSign(sign)) return exitWith(code::kData, ia);
  sign = preferredSign(sign);

  uint128 value = binaryToDigits(digitsValue(field));  // normalized digits, at most 32
  uint128 result;
  bool overflow;
  if (shift < 32) {
    traceSometimes<Traced>(m, tpSLL_SRP, ia);
    overflow = shift >= digits ? value != 0 : (value >> (4 * (digits - shift))) != 0;
    result = lowDigits(value << (4 * shift), digits);
  } else {
    traceSometimes<Traced>(m, tpSRL_SRP, ia);
    unsigned right = 64 - shift;  // 1 to 32
    result = right >= 32 ? 0 : value >> (4 * right);
    unsigned dropped = unsigned(value >> (4 * (right - 1))) & 0x0F;
    if (dropped + rounding >= 10) result = binaryToDigits(digitsToBinary(result) + 1);
    overflow = false;
  }
  traceAlways<Traced>(m, tpSPE, ia);
  bool zero = result == 0;
  storeField(s, last, l1, result << 4 | (zero && !overflow ? kPlusSign : sign));
  if (overflow) return decimalOverflowExit(m, ia);
  return setCC(m, zero ? kCC0 : sign == kMinusSign ? kCC1 : kCC2, ia);
}

// MVO. The fast form moves the second operand's digits in one piece where the fields' order
// gives the byte loop's result: no wrap, and the first operand ends at or right of the second's
// last byte, or lies apart from it to its left. Otherwise, and in the traced form, right to
// left, each second-operand byte fetched once, before the first-operand byte that receives its
// low half is stored.
template <bool Traced>
uint32_t moveWithOffset(Machine& m, uint32_t ia) {
  traceAlways<Traced>(m, tpMVO, ia);
  SS2 ss = decodeSS2<Traced>(m, ia);
  uint8_t* s = m.s();
  if (!fieldStoreAllowed(s, ss.last1 - ss.l1, ss.l1 + 1u)) [[unlikely]]
    return exitWith(code::kProtection, ia);
  bool inOrder = ss.last1 >= ss.l1 && ss.last2 >= ss.l2 &&
                 (ss.last1 >= ss.last2 || ss.last1 < ss.last2 - ss.l2);
  if (!Traced && inOrder) [[likely]] {
    uint8_t sign = s[ss.last1] & 0x0F;
    if (shortOperands(ss)) {
      storeField(s, ss.last1, ss.l1, fetchField<uint64_t>(s, ss.last2, ss.l2) << 4 | sign);
    } else {
      storeField(s, ss.last1, ss.l1, fetchField<uint128>(s, ss.last2, ss.l2) << 4 | sign);
    }
    return ia;
  }
  uint8_t previous = s[ss.last2];
  uint8_t* rightmost = s + ss.last1;
  *rightmost = uint8_t(previous << 4 | (*rightmost & 0x0F));
  for (unsigned j = 1; j <= ss.l1; ++j) {
    uint8_t next = j <= ss.l2 ? s[(ss.last2 - j) & 0xFFFF] : 0;
    s[(ss.last1 - j) & 0xFFFF] = uint8_t(previous >> 4 | next << 4);
    previous = next;
  }
  return ia;
}

}  // namespace

VM_TWO_FORM_HANDLER(SRP, (shiftAndRound<T>), tpSRP, VM_SS1_POINTS, tpSPE)
VM_TWO_FORM_HANDLER(MVO, (moveWithOffset<T>), tpMVO, VM_SS2_POINTS)

}  // namespace vm
