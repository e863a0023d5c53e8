// EXECUTE: the target is copied into the execute buffer, its second byte ORed with R1's low
// byte, and run by one ordinary pass of the loop; then the execute-return step restores the
// instruction address unless the target branched.
#include "cpu/processor.h"
#include "cpu/run_limits.h"
#include "cpu/run_outcome.h"
#include "instructions/decoders.h"
#include "instructions/handlers.h"

namespace vm {

uint32_t opEX(Machine& m, uint32_t ia) {
  const uint32_t at = ia;
  uint8_t* s = m.s();
  trace(m, tpEX, ia);
  if (stateFlags(s) & kExecuting) return exitWith(code::kExecute, ia);
  stateFlags(s) = uint8_t((stateFlags(s) | kExecuting) & ~kBranched);
  RX op = decodeRX(m, ia);
  uint8_t* buffer = s + kExecuteBufferAddress;
  for (unsigned i = 0; i < 6; ++i) buffer[i] = fetch8(s, op.address + i);
  if (op.r1) buffer[1] |= regLow8(s, op.r1);
  setRbWord(s, rb::kExecuteReturn, uint16_t(ia));
  setRbWord(s, rb::kExecuteResume, kExecuteBufferAddress);
  trace(m, tpME1, kExecuteBufferAddress);

  // A run whose instructions are used up stops before the target, which would be one more.
  if (m.limitNear && instructionLimitMet(m)) [[unlikely]] {
    stateFlags(s) &= uint8_t(~kExecuting);
    return stopRun(StopReason::InstructionLimit, at);
  }

  // The target runs as a pass of its own. A target that leaves with an exit code has ended
  // too: the execute state is cleared so that a program resumed by its program-interrupt exit
  // can use EX again and links to its own addresses.
  beginPass(m, kExecuteBufferAddress);
  m.attention = 1;  // the target's fast form must not run on to the next instruction
  uint32_t r = m.dispatch[s[kExecuteBufferAddress]](m, kExecuteBufferAddress);
  if (m.trace.deferredCount) handleDeferredPoints(m);
  if (isExit(r)) [[unlikely]] {
    stateFlags(s) &= uint8_t(~kExecuting);
    return r;
  }

  // Execute-return step.
  trace(m, tpME2, r);
  stateFlags(s) &= uint8_t(~kExecuting);
  if (!(stateFlags(s) & kBranched)) r = rbWord(s, rb::kExecuteReturn);
  trace(m, tpME3, r);
  return r;
}

}  // namespace vm
