// Handlers built in two forms. The traced form tests every trace point; the fast form makes no
// calls: it skips the points the handler passes on every path on which it continues
// (traceAlways) and hands the instruction back to the traced form when it meets one of the
// others still on (traceSometimes, kHandOver). A dispatch entry starts at the traced form and
// moves to the fast form after a run of it that continued with every point it met switched
// off, which in a quiet run is the handler's first; it moves back when a point stays on.
//
// A fast form also begins the next pass itself and jumps to the next handler, so that a run of
// fast forms needs no return to the loop: each indirect jump then sits in the handler before
// it, where the host predicts it from the guest's instruction sequence. It goes back to the
// loop for anything the loop must see: an exit, `attention`, and the carry of the instruction
// counter out of its low byte. A chain is therefore at most 256 handlers long,
// which bounds the stack where the compiler does not turn the jump into a tail call.
#pragma once

#include "cpu/handler.h"
#include "cpu/opcode_table.h"

namespace vm {

// The traced form of the instruction at ia, for a fast form that handed it over; the loop goes
// on after it. Out of line, so that the fast forms need no stack frame.
[[gnu::noinline]] uint32_t runTracedForm(Machine& m, uint32_t ia);

template <Handler H>
uint32_t chainedFastForm(Machine& m, uint32_t ia) {
  uint32_t r = H(m, ia);
  if (isExit(r)) [[unlikely]]
    return r == kHandOver ? runTracedForm(m, ia) : r;
  if (m.attention) [[unlikely]]
    return r;
  uint8_t* s = m.s();
  if (++s[kInstructionCounter + 3] == 0) [[unlikely]]
    return r | kCarried;
  return m.dispatch[s[r]](m, r);
}

template <Handler Traced, Handler Fast>
uint32_t learnFastForm(Machine& m, uint32_t ia) {
  uint8_t op = m.s()[ia];
  m.trace.fastFormBlocked = false;
  uint32_t r = Traced(m, ia);
  m.dispatch[op] =
      !m.trace.fastFormBlocked && !isExit(r) ? chainedFastForm<Fast> : kOpcodeTable[op];
  return r;
}

// Defines opNAME over the template handler NAME<bool Traced>.
#define VM_TWO_FORM_HANDLER(name)                         \
  uint32_t op##name(Machine& m, uint32_t ia) {            \
    return learnFastForm<name<true>, name<false>>(m, ia); \
  }

}  // namespace vm
