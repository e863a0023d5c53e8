// The run's limits as the loop checks them (RunLimits, machine/machine.h): folded into the
// keyboard poll, so that a pass that does not poll pays nothing. The instruction limit is exact:
// from the poll before which it falls, every pass takes the loop's look-up path, which asks
// instructionLimitMet before it counts the next instruction. An engine of its own that runs
// instructions calls the same two functions at the same places.
#pragma once

#include <cstdint>

#include "machine/machine.h"

namespace vm {

// Instructions fetched so far: the instruction counter with the times it wrapped above it.
inline uint64_t instructionsCounted(const Machine& m) {
  return uint64_t(m.counterEpochs) << 32 | rawBe32(m.s() + kInstructionCounter);
}

// At the start of a run: the processor time used so far, from which --max-seconds counts, and
// an instruction limit below 256, near from the start.
void startLimits(Machine& m);

// At the keyboard poll, with the pass that polls already counted: the time limit (at every
// 65,536th instruction) asks the run to end when it is met; an instruction limit that falls
// before the next poll makes every pass look (limitNear, attention).
void checkLimitsAtPoll(Machine& m);

// Before a pass is counted while limitNear: true when the run has used its instructions.
inline bool instructionLimitMet(const Machine& m) {
  return instructionsCounted(m) >= m.limits.instructions;
}

}  // namespace vm
