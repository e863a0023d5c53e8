#include "cpu/processor.h"

#include <cstdio>

#include "assist/assist_files.h"
#include "cpu/engine.h"
#include "debugger/actions.h"
#include "host/error_message.h"
#include "runtime/dos_calls.h"
#include "runtime/exit_status.h"
#include "services/program_interrupt_exit.h"

namespace vm {

void counterWrapped(Machine& m, uint32_t ia) {
  uint8_t* c = m.s() + kInstructionCounter;
  if (++c[2] == 0 && ++c[1] == 0) {
    ++c[0];
    trace(m, tpICO, ia);
  }
  if (dosGate(m, dos::kConsoleStatus, 0) != 0) trace(m, tpINT, ia);
  // Output that can no longer be shown ends the run rather than letting it go on unseen.
  if (m.host->console->displayFailed()) [[unlikely]]
    requestEnd(m);
}

namespace {

// The pass at an instruction boundary when the loop must look up: a stop, the changes and jump
// the debugger asked for, "IFL". `boundary` is false for the first pass after entering the
// loop. Returns the address to fetch from, or kStopped.
[[gnu::noinline]] uint32_t attend(Machine& m, uint32_t ia, bool boundary) {
  if (m.trace.deferredCount) handleDeferredPoints(m);
  DebugActions& a = m.trace.actions;
  if (a.pending) {
    ia = carryOutActions(m, ia);
    if (a.quit) return kProcessEnd;
    if (a.end && boundary) {
      a.end = a.pending = a.stop = false;
      m.endAsked = true;
      return exitWith(code::kNormalEnd, ia);
    }
    if (a.stop && boundary) {
      a.stop = false;
      a.pending = false;
      m.attention = 1;  // the next entry to the loop begins with a look up
      return kStopped | (ia & 0xFFFF);
    }
  }
  beginPass(m, ia);
  if (a.pending) ia = carryOutActions(m, ia);  // asked for at "IFL", "ICO" or "INT"
  m.attention = uint8_t(m.trace.live[tpIFL] | a.pending);
  return ia;
}

// The rest of a pass whose count carried: the poll, then what it asked for.
[[gnu::noinline]] uint32_t carried(Machine& m, uint32_t ia) {
  counterWrapped(m, ia);
  if (m.trace.actions.pending) ia = carryOutActions(m, ia);
  return ia;
}

}  // namespace

uint32_t runLoop(Machine& m, uint32_t ia) {
  // The engine (cpu/engine.h), or fast forms running on from handler to handler
  // (cpu/fast_form.h), come back here for the passes that need a look up: "IFL", the debugger's
  // actions, the counter's carry, exits.
  uint8_t* s = m.s();
  bool boundary = false;
  for (;;) {
    if (m.attention) [[unlikely]] {
      uint32_t a = attend(m, ia, boundary);
      if (isExit(a)) return a;
      ia = a;
    } else if (countPass(s)) [[unlikely]] {
      ia = carried(m, ia);
    }
    uint32_t r;
    while (isExit(r = kEngineEnabled ? runEngine(m, ia) : m.dispatch[s[ia]](m, ia))) [[unlikely]] {
        if (!(r & kCarried)) {
          if (m.trace.deferredCount) handleDeferredPoints(m);
          return r;
        }
        ia = carried(m, uint16_t(r));  // the rest of a pass that a fast form began
      }
    ia = r;
    boundary = true;
  }
}

uint32_t runProgram(Machine& m, uint32_t ia) {
  for (;;) {
    uint32_t r = runLoop(m, ia);
    // Nothing in a run of vmrun asks the loop to stop; a stop resumes it.
    while (isStopped(r)) r = runLoop(m, uint16_t(r));
    if (m.endAsked || m.trace.actions.quit) return r;
    uint32_t resume = takeProgramInterruptExit(m, r);
    if (isExit(resume)) return r;
    ia = resume;
    m.attention = 1;
  }
}

int loopExit(Machine& m, uint32_t r) {
  uint8_t* s = m.s();
  if (r & kProcessEnd) {  // ended at once: no clean-up
    // Its own status (processEnd), or a run the user ended from the debugger.
    return m.trace.actions.quit ? status::kStoppedByUser : exitCode(r);
  }
  if ((r & 0xFFFF0000) == kNativeInterrupted) {
    char text[80];
    std::snprintf(text, sizeof text,
                  "vmrun: the native routine called by SVC 15 at %04X was interrupted\n",
                  unsigned(uint16_t(r) - 2u) & 0xFFFF);
    errorMessage(text);
    m.instructionAddress = exitAddress(r);
    closeAssistFiles(m);
    return status::kNativeInterrupted;
  }
  if ((r & 0xFFFF0000) == kExitStackFull) {
    char text[80];
    std::snprintf(text, sizeof text,
                  "vmrun: more than %u program-interrupt exits set (SVC 14 at %04X)\n",
                  kExitStackDepth, unsigned(uint16_t(r) - 2u) & 0xFFFF);
    errorMessage(text);
    m.instructionAddress = exitAddress(r);
    closeAssistFiles(m);
    return status::kExitStackFull;
  }
  if (!isCodeExit(r)) {
    char text[64];
    std::snprintf(text, sizeof text, "vmrun: internal error: handler result %08X\n", unsigned(r));
    errorMessage(text);  // on a line of its own also in raw mode
    return status::kInternalError;
  }
  uint8_t c = exitCode(r);
  m.instructionAddress = exitAddress(r);
  rawPutLe16(s + kCommInstructionAddressWord, exitAddress(r));
  // The user may end the run at any of these points (Escape): the run then ends there, with the
  // code the loop ended with.
  const bool& quit = m.trace.actions.quit;
  trace(m, tpPCK, exitAddress(r));
  rbByte(s, rb::kOldPswCode) = c;
  if (c != 0 && !quit) trace(m, tpBUG, exitAddress(r));
  if (!quit) closeAssistFiles(m);
  if (!quit) trace(m, tpZ80, exitAddress(r));
  // The program has ended: changes asked for at these points are carried out, a jump is not.
  carryOutActions(m, m.instructionAddress);
  return c;
}

int startProcessor(Machine& m) {
  uint8_t* s = m.s();
  programMask(s) = 0x0F;
  conditionCode(s) = kCC0;
  setInstructionLength(s, 2);
  setRbWord(s, rb::kWorkRegisterAddress, kWorkRegisterSlot);
  trace(m, tpP370, m.instructionAddress);
  return loopExit(m, runProgram(m, m.instructionAddress));
}

}  // namespace vm
