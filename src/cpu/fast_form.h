// Handlers built in two forms. The traced form tests every trace point; the fast form makes no
// calls: it skips the points the handler passes on every path on which it continues
// (traceAlways) and hands the instruction back to the traced form when it meets one of the
// others still on (traceSometimes, kHandOver). A dispatch entry starts at the traced form and
// moves to the fast form after a run of it that continued with every point it met switched
// off, which in a quiet run is the handler's first; it moves back when a point stays on.
#pragma once

#include "cpu/handler.h"
#include "cpu/opcode_table.h"

namespace vm {

template <Handler Traced, Handler Fast>
uint32_t learnFastForm(Machine& m, uint32_t ia) {
  uint8_t op = m.s()[ia];
  m.trace.fastFormBlocked = false;
  uint32_t r = Traced(m, ia);
  m.dispatch[op] = !m.trace.fastFormBlocked && !isExit(r) ? Fast : kOpcodeTable[op];
  return r;
}

// Defines opNAME over the template handler NAME<bool Traced>.
#define VM_TWO_FORM_HANDLER(name)                         \
  uint32_t op##name(Machine& m, uint32_t ia) {            \
    return learnFastForm<name<true>, name<false>>(m, ia); \
  }

}  // namespace vm
