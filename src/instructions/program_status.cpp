// The status instructions the run-time carries out in problem state: SPM and IPM on the
// program mask and condition code, STCK, and MC.
#include "instructions/condition.h"
#include "instructions/decoders.h"
#include "instructions/handlers.h"

namespace vm {

// The program mask byte takes R1's whole high byte (its low four bits are the mask; the high
// four are not consulted); the condition code takes R1 bits 2-3.
uint32_t opSPM(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  trace(m, tpSPM, ia);
  RR op = decodeRR(m, ia);
  uint8_t high = uint8_t(reg(s, op.r1) >> 24);
  programMask(s) = high;
  return setCC(m, ccBit(high >> 4), ia);
}

// Bytes 2-3 hold R1 and R2; bit 0 of the result is one, as in BAL's link information.
uint32_t opIPM(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  trace(m, tpIPM, ia);
  ia = (ia + 2) & 0xFFFF;
  RR op = decodeRR(m, ia);
  setInstructionLength(s, 4);
  uint8_t high = uint8_t(0x80 | ccNumber(conditionCode(s)) << 4 | (programMask(s) & 0x0F));
  regBlock(s)[4 * op.r1 + 3] = high;
  return ia;
}

// There is no clock: the doubleword is cleared and CC 3 says the clock is not operational.
uint32_t opSTCK(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  trace(m, tpSTCK, ia);
  SI op = decodeSI(m, ia);
  if (!fieldStoreAllowed(s, op.address, 8)) return exitWith(code::kProtection, ia);
  for (unsigned i = 0; i < 8; ++i) put8(s, op.address + i, 0);
  return setCC(m, kCC3, ia);
}

// No monitor event is taken; the class is only recorded.
uint32_t opMC(Machine& m, uint32_t ia) {
  trace(m, tpMC, ia);
  SI op = decodeSI(m, ia);
  rbByte(m.s(), rb::kMonitorClass) = op.i2;
  return ia;
}

}  // namespace vm
