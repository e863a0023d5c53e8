#include "cpu/processor.h"

#include "cpu/engine.h"
#include "cpu/program_interrupt_exit.h"
#include "cpu/run_limits.h"
#include "host/ending_signals.h"
#include "machine/dos_calls.h"
#include "trace/actions.h"

namespace vm {

void counterWrapped(Machine& m, uint32_t ia) {
  uint8_t* c = m.s() + kInstructionCounter;
  if (++c[2] == 0 && ++c[1] == 0) {
    if (++c[0] == 0) ++m.counterEpochs;
    trace(m, tpICO, ia);
  }
  if (dosGate(m, dos::kConsoleStatus, 0) != 0) trace(m, tpINT, ia);
  // Output that can no longer be shown ends the run rather than letting it go on unseen.
  if (m.host->console->displayFailed()) [[unlikely]]
    requestEnd(m, StopReason::DisplayLost);
  if (endingSignalPending()) [[unlikely]]
    requestEnd(m, StopReason::Signal);
  if (m.limits.instructions | m.limits.cpuMilliseconds) [[unlikely]]
    checkLimitsAtPoll(m);
}

void startLimits(Machine& m) {
  m.cpuAtStart = m.limits.cpuMilliseconds && m.host->clock ? m.host->clock->cpuMilliseconds() : 0;
  if (m.limits.instructions && m.limits.instructions - instructionsCounted(m) < 256) {
    m.limitNear = true;
    m.attention = 1;
  }
}

void checkLimitsAtPoll(Machine& m) {
  const RunLimits& l = m.limits;
  const uint8_t* c = m.s() + kInstructionCounter;
  if (l.cpuMilliseconds && c[2] == 0 && m.host->clock &&
      m.host->clock->cpuMilliseconds() - m.cpuAtStart >= l.cpuMilliseconds)
    requestEnd(m, StopReason::TimeLimit);
  if (l.instructions && !m.limitNear && l.instructions - instructionsCounted(m) < 256) {
    m.limitNear = true;
    m.attention = 1;
  }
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
    if (a.quit) return stopRun(StopReason::UserEnded, ia);
    if (a.end && boundary) {
      a.end = a.pending = a.stop = false;
      return stopRun(m.endReason, ia);
    }
    if (a.stop && boundary) {
      a.stop = false;
      a.pending = false;
      m.attention = 1;  // the next entry to the loop begins with a look up
      return kStopped | (ia & 0xFFFF);
    }
  }
  if (m.limitNear && instructionLimitMet(m)) return stopRun(StopReason::InstructionLimit, ia);
  if (a.step) [[unlikely]] {
    handleStepStop(m, ia);  // in place of this pass's "IFL"
    if (countPass(m.s())) [[unlikely]]
      counterWrapped(m, ia);
  } else {
    beginPass(m, ia);
  }
  if (a.pending) ia = carryOutActions(m, ia);  // asked for at "IFL", "ICO" or "INT"
  if (m.recordPasses) m.hooks.recordPass(m, ia);
  m.attention = uint8_t(m.trace.live[tpIFL] | a.pending | m.limitNear | m.recordPasses);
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
  // (instructions/fast_form.h), come back here for the passes that need a look up: "IFL", the
  // debugger's actions, the counter's carry, exits.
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

RunOutcome runProgram(Machine& m, uint32_t ia) {
  for (;;) {
    uint32_t r = runLoop(m, ia);
    // Nothing in a run of vmrun asks the loop to stop; a stop resumes it.
    while (isStopped(r)) r = runLoop(m, uint16_t(r));
    // An end asked for and not yet reached at a boundary (an exit routine that checks at its
    // first instruction reaches none) stops the run here rather than entering the exit again.
    DebugActions& a = m.trace.actions;
    if (a.end && isCodeExit(r) && m.exitCount) {
      a.end = a.pending = a.stop = false;
      return outcomeOf(stopRun(m.endReason, exitAddress(r)));
    }
    uint32_t resume = takeProgramInterruptExit(m, r);
    if (isExit(resume)) return outcomeOf(r);
    ia = resume;
    m.attention = 1;
  }
}

RunOutcome startProcessor(Machine& m) {
  uint8_t* s = m.s();
  programMask(s) = m.startMask;
  conditionCode(s) = kCC0;
  setInstructionLength(s, 2);
  setRbWord(s, rb::kWorkRegisterAddress, kWorkRegisterSlot);
  trace(m, tpP370, m.instructionAddress);
  startLimits(m);
  return runProgram(m, m.instructionAddress);
}

}  // namespace vm
