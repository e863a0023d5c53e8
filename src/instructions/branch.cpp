// The branch instructions: branch on condition, branch and link, branch and save, the
// mode-setting branches, branch on count and branch on index. Every taken branch sets
// `branched`, which the execute-return step reads; the link address of a branch that is the
// target of EX is the address after the EX. None of them changes the condition code.
#include "cpu/decoders.h"
#include "instructions/binary_arithmetic.h"
#include "instructions/handlers.h"
#include "instructions/work_register.h"

namespace vm {

namespace {

// Replaces the instruction address by the branch address and records the branch.
inline uint32_t takeBranch(uint8_t* s, uint32_t target) {
  stateFlags(s) |= kBranched;
  return target & 0xFFFF;
}

// The address of the next instruction, or the instruction after the EX being carried out.
inline uint32_t linkAddress(const uint8_t* s, uint32_t ia) {
  if (rbByte(s, rb::kStateFlags) & kExecuting) [[unlikely]]
    return rbWord(s, rb::kExecuteReturn);
  return ia;
}

// BAL and BALR link information: in 24-bit mode the instruction-length code (`ilc`, already
// in bits 0-1), condition code and program mask above the link address; in 31-bit mode the
// link address alone.
inline uint32_t balLinkInformation(uint8_t* s, uint32_t link, uint8_t ilc) {
  if (stateFlags(s) & kMode31) return link;
  uint32_t status = ilc | ccNumber(conditionCode(s)) << 4 | (programMask(s) & 0x0F);
  return status << 24 | link;
}

inline uint8_t modeFrom(uint32_t v) { return v >> 31 ? kMode31 : 0; }

// BXH and BXLE: R1 = R1 + R3 (overflow ignored). The comparand, R3 when odd and R3+1 when
// even, is saved in the work register first, since R1 may be the comparand register.
struct IndexStep {
  int32_t sum, comparand;
};
inline IndexStep indexStep(Machine& m, const RS3& op, uint32_t ia) {
  uint8_t* s = m.s();
  uint32_t comparand = reg(s, op.r3 | 1u);
  setWorkRegister(s, comparand);
  uint32_t sum = signedAdd(m, reg(s, op.r1), reg(s, op.r3), ia).value;
  setReg(s, op.r1, sum);
  return {int32_t(sum), int32_t(comparand)};
}

}  // namespace

// Branch on condition: the mask in byte 1's high four bits is ANDed with the one-bit
// condition code.

uint32_t opBCR(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  trace(m, tpBCR, ia);
  RR op = decodeRR(m, ia);
  if ((op.byte1 & conditionCode(s)) && op.r2) return takeBranch(s, regLow16(s, op.r2));
  return ia;
}

uint32_t opBC(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  trace(m, tpBC, ia);
  RX op = decodeRX(m, ia);
  if (op.byte1 & conditionCode(s)) return takeBranch(s, op.address);
  return ia;
}

// Branch and link. The branch address is read before R1 is written, so R1 = R2 works.

uint32_t opBALR(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  trace(m, tpBALR, ia);
  RR op = decodeRR(m, ia);
  uint32_t link = linkAddress(s, ia);
  if (op.r2) ia = takeBranch(s, regLow16(s, op.r2));
  setReg(s, op.r1, balLinkInformation(s, link, 0x40));
  return ia;
}

uint32_t opBAL(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  trace(m, tpBAL, ia);
  RX op = decodeRX(m, ia);
  uint32_t link = linkAddress(s, ia);
  setReg(s, op.r1, balLinkInformation(s, link, 0x80));
  return takeBranch(s, op.address);
}

// Branch and save: the link address alone, bits 0-15 zero in either mode.

uint32_t opBASR(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  trace(m, tpBASR, ia);
  RR op = decodeRR(m, ia);
  uint32_t link = linkAddress(s, ia);
  if (op.r2) ia = takeBranch(s, regLow16(s, op.r2));
  setReg(s, op.r1, link);
  return ia;
}

uint32_t opBAS(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  trace(m, tpBAS, ia);
  RX op = decodeRX(m, ia);
  setReg(s, op.r1, linkAddress(s, ia));
  return takeBranch(s, op.address);
}

// Mode-setting branches: `mode31` follows bit 0 of R2 when R2 is not 0.

uint32_t opBSM(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  trace(m, tpBSM, ia);
  RR op = decodeRR(m, ia);
  uint32_t previous = stateFlags(s) & kMode31 ? 0x80000000u : 0;
  if (op.r2) {
    uint32_t v = reg(s, op.r2);
    stateFlags(s) = uint8_t((stateFlags(s) & ~kMode31) | modeFrom(v));
    ia = takeBranch(s, v);
  }
  if (op.r1) setReg(s, op.r1, (reg(s, op.r1) & 0x7FFFFFFFu) | previous);
  return ia;
}

uint32_t opBASSM(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  trace(m, tpBASSM, ia);
  RR op = decodeRR(m, ia);
  uint32_t previous = stateFlags(s) & kMode31 ? 0x80000000u : 0;
  uint32_t link = linkAddress(s, ia);
  if (op.r2) {
    uint32_t v = reg(s, op.r2);
    ia = takeBranch(s, v);
    stateFlags(s) = uint8_t((stateFlags(s) & ~kMode31) | modeFrom(v));
  }
  setReg(s, op.r1, previous | link);
  return ia;
}

// Branch on count: R1 = R1 - 1, branching while it is not 0.

// R2 is read after the subtraction, which matters when R1 = R2.
uint32_t opBCTR(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  trace(m, tpBCTR, ia);
  RR op = decodeRR(m, ia);
  uint32_t v = reg(s, op.r1) - 1;
  setReg(s, op.r1, v);
  if (v != 0 && op.r2) return takeBranch(s, regLow16(s, op.r2));
  return ia;
}

// The branch address is formed by the decoder, before the subtraction.
uint32_t opBCT(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  trace(m, tpBCT, ia);
  RX op = decodeRX(m, ia);
  uint32_t v = reg(s, op.r1) - 1;
  setReg(s, op.r1, v);
  if (v != 0) return takeBranch(s, op.address);
  return ia;
}

// Branch on index, comparing the sum with the comparand as signed integers.

uint32_t opBXH(Machine& m, uint32_t ia) {
  trace(m, tpBXH, ia);
  RS3 op = decodeRS3(m, ia);
  IndexStep x = indexStep(m, op, ia);
  if (x.sum > x.comparand) return takeBranch(m.s(), op.address);
  return ia;
}

uint32_t opBXLE(Machine& m, uint32_t ia) {
  trace(m, tpBXLE, ia);
  RS3 op = decodeRS3(m, ia);
  IndexStep x = indexStep(m, op, ia);
  if (x.sum <= x.comparand) return takeBranch(m.s(), op.address);
  return ia;
}

}  // namespace vm
