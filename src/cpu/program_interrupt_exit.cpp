// SVC 14 and the taking of the exit it sets.
#include "cpu/program_interrupt_exit.h"

#include "cpu/run_outcome.h"
#include "instructions/handler.h"
#include "services/service_groups.h"
#include "trace/trace.h"

namespace vm {

namespace {

constexpr uint16_t kOldPswAddress = kRegisterBlock + rb::kOldPsw;

// The condition code as the old PSW holds it: only the four single bits have a number of their
// own below 3.
constexpr unsigned pswConditionCode(uint8_t cc) {
  return cc == kCC0 ? 0 : cc == kCC1 ? 1 : cc == kCC2 ? 2 : 3;
}

}  // namespace

// SVC 14: R1's low halfword an exit address to push, or 0 to pop the one set last (nothing
// when none is set).
uint32_t programInterruptExit(Machine& m, unsigned, uint32_t ia) {
  uint16_t address = regLow16(m.s(), 1);
  if (address != 0) {
    trace(m, tpSPS, ia);
    if (m.exitCount == kExitStackDepth) return stopRun(StopReason::ExitStackFull, ia);
    m.exitStack[m.exitCount++] = address;
  } else {
    trace(m, tpSPR, ia);
    if (m.exitCount) --m.exitCount;
  }
  return ia;
}

void buildOldPsw(Machine& m, uint8_t code, uint16_t ia) {
  uint8_t* s = m.s();
  uint8_t* psw = s + kOldPswAddress;
  psw[3] = code;
  if (rbWord(s, rb::kBlockSignature) != kBlockSignatureValue) return;
  psw[6] = uint8_t(ia >> 8);
  psw[7] = uint8_t(ia);
  uint8_t& mask = programMask(s);
  unsigned length = rbByte(s, rb::kInstructionLength);
  mask = uint8_t((length << 5 & 0xC0) | pswConditionCode(conditionCode(s)) << 4 | (mask & 0x0F));
  if (stateFlags(s) & kMode31) {
    psw[0] = 0x07;
    psw[1] = 0x0D;
    psw[2] = mask & 0x3F;
    psw[4] = 0x80;
  } else {
    psw[0] = 0xFF;
    psw[1] = 0x05;
    psw[2] = 0x00;
    psw[4] = mask;
  }
}

uint32_t takeProgramInterruptExit(Machine& m, uint32_t r) {
  if (!isCodeExit(r) || m.exitCount == 0) return r;
  uint16_t ia = exitAddress(r);
  trace(m, tpSPI, ia);
  buildOldPsw(m, exitCode(r), ia);
  setRegLow16(m.s(), 1, kOldPswAddress);
  return m.exitStack[m.exitCount - 1];
}

}  // namespace vm
