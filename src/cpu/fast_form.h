// Handlers built in two forms. The traced form tests every trace point; the fast form skips the
// points the handler passes on every path on which it continues (traceAlways). A dispatch entry
// starts at the traced form and moves to the fast form after a run of it that continued with all
// of those points switched off, which in a quiet run is the handler's first.
#pragma once

#include "cpu/handler.h"

namespace vm {

template <Handler Traced, Handler Fast>
uint32_t learnFastForm(Machine& m, uint32_t ia) {
  uint8_t op = m.s()[ia];
  m.trace.fastFormBlocked = false;
  uint32_t r = Traced(m, ia);
  if (!m.trace.fastFormBlocked && !isExit(r)) m.dispatch[op] = Fast;
  return r;
}

// Defines opNAME over the template handler NAME<bool Traced>.
#define VM_TWO_FORM_HANDLER(name)                         \
  uint32_t op##name(Machine& m, uint32_t ia) {            \
    return learnFastForm<name<true>, name<false>>(m, ia); \
  }

}  // namespace vm
