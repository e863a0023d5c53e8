// The branch instructions: branch on condition, branch and link, branch and save, the
// mode-setting branches, branch on count and branch on index. Every taken branch sets
// `branched`, which the execute-return step reads; the link address of a branch that is the
// target of EX is the address after the EX. None of them changes the condition code.
#include "instructions/binary_arithmetic.h"
#include "instructions/decoders.h"
#include "instructions/fast_form.h"
#include "instructions/handlers.h"
#include "instructions/work_register.h"

namespace vm {

namespace {

// Replaces the instruction address by the branch address and records the branch. `next` is
// the address after the branch instruction, which selects the branch's hint: the target it
// took last time. The target is computed in full and compared with the hint; when they agree,
// the hint is returned. The hint was loaded without waiting for the instruction's bytes and
// registers, so the host can go on to the next instruction before the computation ends.
// The result is the same either way.
inline uint32_t takeBranch(Machine& m, uint32_t next, uint32_t target) {
  uint8_t* s = m.s();
  // Tested first: the flag is nearly always set already, and a store on every branch would
  // chain each branch to the last through memory.
  if (!(stateFlags(s) & kBranched)) [[unlikely]]
    stateFlags(s) |= kBranched;
  target &= 0xFFFF;
  uint16_t& slot = m.branchHints[next & 0xFF];
  uint32_t hint = slot;
  if (hint == target) [[likely]] {
    asm("" : "+r"(hint));  // keeps the hint's register, not the computed target's
    if (hint > 0xFFFF) __builtin_unreachable();  // and tells the caller it is no exit
    return hint;
  }
  slot = uint16_t(target);
  return target;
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

// BXH and BXLE: R1 = R1 + R3 (overflow ignored), then a branch when the sum is high (BXH) or
// low or equal (BXLE) against the comparand, R3 when odd and R3+1 when even, compared as signed
// integers. The comparand is saved in the work register first, since R1 may be the comparand
// register.
template <bool T, TracePoint P, bool High>
uint32_t branchOnIndex(Machine& m, uint32_t ia) {
  traceAlways<T>(m, P, ia);
  RS3 op = decodeRS3<T>(m, ia);
  uint8_t* s = m.s();
  uint32_t comparand = reg(s, op.r3 | 1u);
  setWorkRegister(s, comparand);
  SignedResult r = signedAdd<T>(m, reg(s, op.r1), reg(s, op.r3), ia);
  setReg(s, op.r1, r.value);
  int32_t sum = int32_t(r.value);
  if (High ? sum > int32_t(comparand) : sum <= int32_t(comparand))
    return takeBranch(m, ia, op.address);
  return ia;
}

// Branch on condition: the mask in byte 1's high four bits is ANDed with the one-bit
// condition code.

template <bool T>
uint32_t branchOnConditionRR(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  traceAlways<T>(m, tpBCR, ia);
  RR op = decodeRR<T>(m, ia);
  if ((op.byte1 & conditionCode(s)) && op.r2) return takeBranch(m, ia, regLow16(s, op.r2));
  return ia;
}

template <bool T>
uint32_t branchOnCondition(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  traceAlways<T>(m, tpBC, ia);
  RX op = decodeRX<T>(m, ia);
  if (op.byte1 & conditionCode(s)) return takeBranch(m, ia, op.address);
  return ia;
}

// Branch and link (BALR, BAL) and branch and save (BASR, BAS). The branch address is read
// before R1 is written, so R1 = R2 works. BAL and BALR link with the link information; BAS and
// BASR with the link address alone, bits 0-15 zero in either mode.
template <bool Save>
inline uint32_t linkValue(uint8_t* s, uint32_t link, uint8_t ilc) {
  return Save ? link : balLinkInformation(s, link, ilc);
}

template <bool T, TracePoint P, bool Save>
uint32_t linkRR(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  traceAlways<T>(m, P, ia);
  RR op = decodeRR<T>(m, ia);
  uint32_t link = linkAddress(s, ia);
  if (op.r2) ia = takeBranch(m, ia, regLow16(s, op.r2));
  setReg(s, op.r1, linkValue<Save>(s, link, 0x40));
  return ia;
}

template <bool T, TracePoint P, bool Save>
uint32_t linkRX(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  traceAlways<T>(m, P, ia);
  RX op = decodeRX<T>(m, ia);
  setReg(s, op.r1, linkValue<Save>(s, linkAddress(s, ia), 0x80));
  return takeBranch(m, ia, op.address);
}

// Branch on count: R1 = R1 - 1, branching while it is not 0.

// R2 is read after the subtraction, which matters when R1 = R2.
template <bool T>
uint32_t branchOnCountRR(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  traceAlways<T>(m, tpBCTR, ia);
  RR op = decodeRR<T>(m, ia);
  uint32_t v = reg(s, op.r1) - 1;
  setReg(s, op.r1, v);
  if (v != 0 && op.r2) return takeBranch(m, ia, regLow16(s, op.r2));
  return ia;
}

// The branch address is formed by the decoder, before the subtraction.
template <bool T>
uint32_t branchOnCount(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  traceAlways<T>(m, tpBCT, ia);
  RX op = decodeRX<T>(m, ia);
  uint32_t v = reg(s, op.r1) - 1;
  setReg(s, op.r1, v);
  if (v != 0) return takeBranch(m, ia, op.address);
  return ia;
}

}  // namespace

VM_TWO_FORM_HANDLER(BCR, (branchOnConditionRR<T>), tpBCR, VM_RR_POINTS)
VM_TWO_FORM_HANDLER(BC, (branchOnCondition<T>), tpBC, VM_RX_POINTS)
VM_TWO_FORM_HANDLER(BALR, (linkRR<T, tpBALR, false>), tpBALR, VM_RR_POINTS)
VM_TWO_FORM_HANDLER(BAL, (linkRX<T, tpBAL, false>), tpBAL, VM_RX_POINTS)
VM_TWO_FORM_HANDLER(BASR, (linkRR<T, tpBASR, true>), tpBASR, VM_RR_POINTS)
VM_TWO_FORM_HANDLER(BAS, (linkRX<T, tpBAS, true>), tpBAS, VM_RX_POINTS)
VM_TWO_FORM_HANDLER(BCTR, (branchOnCountRR<T>), tpBCTR, VM_RR_POINTS)
VM_TWO_FORM_HANDLER(BCT, (branchOnCount<T>), tpBCT, VM_RX_POINTS)
VM_TWO_FORM_HANDLER(BXH, (branchOnIndex<T, tpBXH, true>), tpBXH, VM_RS3_POINTS, tpA41)
VM_TWO_FORM_HANDLER(BXLE, (branchOnIndex<T, tpBXLE, false>), tpBXLE, VM_RS3_POINTS, tpA41)

// Mode-setting branches: `mode31` follows bit 0 of R2 when R2 is not 0.

uint32_t opBSM(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  trace(m, tpBSM, ia);
  RR op = decodeRR(m, ia);
  uint32_t previous = stateFlags(s) & kMode31 ? 0x80000000u : 0;
  if (op.r2) {
    uint32_t v = reg(s, op.r2);
    stateFlags(s) = uint8_t((stateFlags(s) & ~kMode31) | modeFrom(v));
    ia = takeBranch(m, ia, v);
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
    ia = takeBranch(m, ia, v);
    stateFlags(s) = uint8_t((stateFlags(s) & ~kMode31) | modeFrom(v));
  }
  setReg(s, op.r1, previous | link);
  return ia;
}

}  // namespace vm
