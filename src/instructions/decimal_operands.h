// The first steps that AP, SP, CP, MP and DP share after decoding: the store check of the first
// operand, fetching both operands, and the sign preparation.
#pragma once

#include "instructions/decoders.h"
#include "instructions/handler.h"
#include "instructions/packed_decimal.h"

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

}  // namespace vm
