// The operands of the instructions that come in an RR form and RX forms (AR/A/AH, NR/N, ...):
// R1, and as second operand R2 or the fullword or halfword at the operand address, which is
// copied into the work register first, where programs and the debugger can see it.
#pragma once

#include <cstdint>

#include "instructions/decoders.h"
#include "instructions/work_register.h"

namespace vm {

enum class Operand2 { Register, Fullword, Halfword };

struct Operands {
  unsigned r1;
  uint32_t second;
};

// R1 and the second operand's field: R2's number or the operand address.
template <bool T, Operand2 K>
inline Operands decodeFields(Machine& m, uint32_t& ia) {
  if constexpr (K == Operand2::Register) {
    RR op = decodeRR<T>(m, ia);
    return {op.r1, op.r2};
  } else {
    RX op = decodeRX<T>(m, ia);
    return {op.r1, op.address};
  }
}

// The second operand named by its field.
template <Operand2 K>
inline uint32_t fetchSecond(uint8_t* s, uint32_t field) {
  if constexpr (K == Operand2::Register) return reg(s, field);
  if constexpr (K == Operand2::Fullword) return loadWorkFullword(s, uint16_t(field));
  if constexpr (K == Operand2::Halfword) return loadWorkHalfword(s, uint16_t(field));
}

// Decodes the instruction at ia in its format and fetches the second operand.
template <bool T, Operand2 K>
inline Operands decodeOperands(Machine& m, uint32_t& ia) {
  Operands op = decodeFields<T, K>(m, ia);
  return {op.r1, fetchSecond<K>(m.s(), op.second)};
}

}  // namespace vm
