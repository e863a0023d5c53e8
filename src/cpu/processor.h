// The processor: the fetch-and-dispatch loop, the start of a pass, and the loop exit.
#pragma once

#include <cstdint>

#include "cpu/opcode_table.h"
#include "cpu/run_outcome.h"
#include "instructions/handler.h"
#include "trace/trace.h"

namespace vm {

// Carries the instruction counter out of its low byte and polls the keyboard (every 256th
// instruction).
void counterWrapped(Machine& m, uint32_t ia);

// The start of a pass: trace point "IFL", the instruction counter, the keyboard poll. The loop
// and EX begin their passes here; where "IFL" is known to be off the loop and the fast forms
// only count (countPass) and finish a carry with counterWrapped.
inline void beginPass(Machine& m, uint32_t ia) {
  trace(m, tpIFL, ia);
  if (countPass(m.s())) [[unlikely]]
    counterWrapped(m, ia);
}

// Runs the loop from `ia` until a handler leaves it, or until it stops at an instruction
// boundary because a stop was asked for; returns that exit, or kStopped with the address of the
// next instruction. What the debugger asks for at a trace point is carried out at the next
// boundary (trace/actions.h).
uint32_t runLoop(Machine& m, uint32_t ia);

// Runs the loop from `ia` to its end, resuming a stopped loop and handing every exit with a
// code to the program-interrupt exit while one is set (cpu/program_interrupt_exit.h).
// Returns how the run ended, for the end of the run (runtime/end_of_run.h).
RunOutcome runProgram(Machine& m, uint32_t ia);

// Processor start: prepares the status bytes, passes "370" and runs the loop from the
// instruction address at rest. Returns how the run ended.
RunOutcome startProcessor(Machine& m);

}  // namespace vm
