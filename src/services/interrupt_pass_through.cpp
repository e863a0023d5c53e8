// SVC 128-199: a software interrupt on the program's behalf. AX, BX, CX and DX come from the
// low halfwords of R0, R1, R14 and R15 and go back there; the carry flag shows as CC 3. Every
// segment register designates the storage image, so addresses in registers are storage
// addresses.
#include "machine/dos_calls.h"
#include "services/service_groups.h"
#include "trace/trace.h"

namespace vm {

uint32_t interruptPassThrough(Machine& m, unsigned number, uint32_t ia) {
  uint8_t* s = m.s();
  Registers8086 r = storageRegisters();
  r.ax = regLow16(s, 0);
  r.bx = regLow16(s, 1);
  r.cx = regLow16(s, 14);
  r.dx = regLow16(s, 15);
  trace(m, tpIT1, ia);
  bool carry = softwareInterrupt(m, uint8_t(number - kFirstInterrupt), r);
  trace(m, tpIT2, ia);
  setRegLow16(s, 0, r.ax);
  setRegLow16(s, 1, r.bx);
  setRegLow16(s, 14, r.cx);
  setRegLow16(s, 15, r.dx);
  conditionCode(s) = carry ? kCC3 : kCC0;
  return ia;
}

}  // namespace vm
