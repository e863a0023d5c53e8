// The processor: the fetch-and-dispatch loop, one pass of it, and the loop exit.
#pragma once

#include <cstdint>

#include "cpu/handler.h"
#include "cpu/opcode_table.h"
#include "debugger/trace.h"

namespace vm {

// Carries the instruction counter out of its low byte and polls the keyboard (every 256th
// instruction).
void counterWrapped(Machine& m, uint32_t ia);

// The start of every pass: trace point "IFL", the instruction counter, the keyboard poll.
// Returns the instruction address to fetch from.
inline uint32_t beginPass(Machine& m, uint32_t ia) {
  if (m.trace.live[tpIFL]) [[unlikely]]
    ia = handleTracePoint(m, tpIFL, ia);
  if (++m.s()[kInstructionCounter + 3] == 0) [[unlikely]]
    counterWrapped(m, ia);
  return ia;
}

// One whole pass: count, poll, fetch and dispatch. Returns the handler's result. `attention`
// stops a fast form from going on to the next instruction (cpu/fast_form.h) and makes the
// loop look up before its next pass.
inline uint32_t runPass(Machine& m, uint32_t ia) {
  ia = beginPass(m, ia);
  m.attention = 1;
  return m.dispatch[m.s()[ia]](m, ia);
}

// Runs the loop from `ia` until a handler leaves it; returns that exit.
uint32_t runLoop(Machine& m, uint32_t ia);

// Processor start: prepares the status bytes, passes "370", runs the loop from the
// instruction address at rest, and runs the loop exit. Returns the exit code.
uint8_t startProcessor(Machine& m);

// Loop exit for exit result r: records the code, passes "PCK", "BUG" and "Z80", closes the
// ASSIST files. Returns the exit code. A process end (kProcessEnd) skips all of it.
uint8_t loopExit(Machine& m, uint32_t r);

}  // namespace vm
