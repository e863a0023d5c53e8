// The storage-immediate instructions: MVI, NI, OI, XI, CLI and TM on one byte of storage, and
// TS. Each store checks its byte first.
#include "instructions/boolean.h"
#include "instructions/condition.h"
#include "instructions/decoders.h"
#include "instructions/fast_form.h"
#include "instructions/handlers.h"

namespace vm {

namespace {

// NI, OI, XI.
template <bool T, TracePoint P, Boolean B>
uint32_t booleanImmediate(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  traceAlways<T>(m, P, ia);
  SI op = decodeSI<T>(m, ia);
  if (!storeAllowed(s, op.address)) return exitWith(code::kProtection, ia);
  uint8_t v = s[op.address] = combined<B>(s[op.address], op.i2);
  return setCC(m, v == 0 ? kCC0 : kCC1, ia);
}

template <bool T>
uint32_t moveImmediate(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  traceAlways<T>(m, tpMVI, ia);
  SI op = decodeSI<T>(m, ia);
  if (!storeAllowed(s, op.address)) [[unlikely]]
    return exitWith(code::kProtection, ia);
  s[op.address] = op.i2;
  return ia;
}

template <bool T>
uint32_t compareImmediate(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  traceAlways<T>(m, tpCLI, ia);
  SI op = decodeSI<T>(m, ia);
  uint8_t b = s[op.address];
  return setCC(m, b == op.i2 ? kCC0 : b < op.i2 ? kCC1 : kCC2, ia);
}

template <bool T>
uint32_t testUnderMask(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  traceAlways<T>(m, tpTM, ia);
  SI op = decodeSI<T>(m, ia);
  uint8_t selected = s[op.address] & op.i2;
  return setCC(m, selected == 0 ? kCC0 : selected == op.i2 ? kCC3 : kCC1, ia);
}

}  // namespace

using enum Boolean;
VM_TWO_FORM_HANDLER(MVI, (moveImmediate<T>), tpMVI, VM_SI_POINTS)
VM_TWO_FORM_HANDLER(NI, (booleanImmediate<T, tpNI, And>), tpNI, VM_SI_POINTS)
VM_TWO_FORM_HANDLER(OI, (booleanImmediate<T, tpOI, Or>), tpOI, VM_SI_POINTS)
VM_TWO_FORM_HANDLER(XI, (booleanImmediate<T, tpXI, Xor>), tpXI, VM_SI_POINTS)
VM_TWO_FORM_HANDLER(CLI, (compareImmediate<T>), tpCLI, VM_SI_POINTS)
VM_TWO_FORM_HANDLER(TM, (testUnderMask<T>), tpTM, VM_SI_POINTS)

uint32_t opTS(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  trace(m, tpTS, ia);
  SI op = decodeSI(m, ia);
  if (!storeAllowed(s, op.address)) return exitWith(code::kProtection, ia);
  uint8_t cc = s[op.address] & 0x80 ? kCC1 : kCC0;
  s[op.address] = 0xFF;
  return setCC(m, cc, ia);
}

}  // namespace vm
