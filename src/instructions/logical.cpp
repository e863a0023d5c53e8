// The logical instructions NR, OR, XR and N, O, X: AND, OR and exclusive OR of a register
// with a register or a fullword of storage, CC 0 for a zero result.
#include "instructions/boolean.h"
#include "instructions/condition.h"
#include "instructions/decoders.h"
#include "instructions/fast_form.h"
#include "instructions/handlers.h"
#include "instructions/second_operand.h"

namespace vm {

namespace {

using enum Operand2;

// CC 0 for a zero result, CC 1 otherwise: the Boolean instructions.
inline uint32_t logicalResult(Machine& m, unsigned r1, uint32_t v, uint32_t ia) {
  setReg(m.s(), r1, v);
  return setCC(m, v == 0 ? kCC0 : kCC1, ia);
}

// NR, OR, XR, N, O, X. The storage forms take their operand through the work register.
template <bool T, TracePoint P, Operand2 K, Boolean B>
uint32_t booleanRegister(Machine& m, uint32_t ia) {
  traceAlways<T>(m, P, ia);
  Operands op = decodeOperands<T, K>(m, ia);
  return logicalResult(m, op.r1, combined<B>(reg(m.s(), op.r1), op.second), ia);
}

}  // namespace

using enum Boolean;
VM_TWO_FORM_HANDLER(NR, (booleanRegister<T, tpNR, Register, And>), tpNR, VM_RR_POINTS)
VM_TWO_FORM_HANDLER(OR, (booleanRegister<T, tpOR, Register, Or>), tpOR, VM_RR_POINTS)
VM_TWO_FORM_HANDLER(XR, (booleanRegister<T, tpXR, Register, Xor>), tpXR, VM_RR_POINTS)
VM_TWO_FORM_HANDLER(N, (booleanRegister<T, tpN, Fullword, And>), tpN, VM_RX_POINTS)
VM_TWO_FORM_HANDLER(O, (booleanRegister<T, tpO, Fullword, Or>), tpO, VM_RX_POINTS)
VM_TWO_FORM_HANDLER(X, (booleanRegister<T, tpX, Fullword, Xor>), tpX, VM_RX_POINTS)

}  // namespace vm
