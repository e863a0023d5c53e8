#include "cpu/processor.h"

#include "assist/assist_close.h"
#include "runtime/dos_calls.h"

namespace vm {

uint32_t runTracedForm(Machine& m, uint32_t ia) { return kOpcodeTable[m.s()[ia]](m, ia); }

void counterWrapped(Machine& m, uint32_t ia) {
  uint8_t* c = m.s() + kInstructionCounter;
  if (++c[2] == 0 && ++c[1] == 0) {
    ++c[0];
    trace(m, tpICO, ia);
  }
  if (dosGate(m, dos::kConsoleStatus, 0) != 0) trace(m, tpINT, ia);
}

namespace {

// The loop's slow start of a pass: "IFL" while it is on.
[[gnu::noinline]] uint32_t attend(Machine& m, uint32_t ia) {
  if (m.trace.live[tpIFL]) ia = handleTracePoint(m, tpIFL, ia);
  m.attention = m.trace.live[tpIFL];
  return ia;
}

}  // namespace

uint32_t runLoop(Machine& m, uint32_t ia) {
  // Fast forms run on from handler to handler (cpu/fast_form.h) and come back here for the
  // passes that need a look up: "IFL", the counter's carry, exits.
  uint8_t* s = m.s();
  for (;;) {
    if (m.attention) [[unlikely]]
      ia = attend(m, ia);
    if (++s[kInstructionCounter + 3] == 0) [[unlikely]]
      counterWrapped(m, ia);
    uint32_t r;
    while (isExit(r = m.dispatch[s[ia]](m, ia))) [[unlikely]] {
        if (!(r & kCarried)) return r;
        ia = uint16_t(r);
        counterWrapped(m, ia);  // the rest of a pass that a fast form began
      }
    ia = r;
  }
}

uint8_t loopExit(Machine& m, uint32_t r) {
  uint8_t* s = m.s();
  if (r & kProcessEnd) return code::kNormalEnd;  // ended at once: no clean-up
  uint8_t c = exitCode(r);
  m.instructionAddress = exitAddress(r);
  rawPutLe16(s + kCommInstructionAddressWord, exitAddress(r));
  trace(m, tpPCK, exitAddress(r));
  rbByte(s, rb::kOldPswCode) = c;
  if (c != 0) trace(m, tpBUG, exitAddress(r));
  closeAssistFiles(m);
  trace(m, tpZ80, exitAddress(r));
  return c;
}

uint8_t startProcessor(Machine& m) {
  uint8_t* s = m.s();
  programMask(s) = 0x0F;
  conditionCode(s) = kCC0;
  setInstructionLength(s, 2);
  setRbWord(s, rb::kWorkRegisterAddress, kWorkRegisterSlot);
  trace(m, tpP370, m.instructionAddress);
  return loopExit(m, runLoop(m, m.instructionAddress));
}

}  // namespace vm
