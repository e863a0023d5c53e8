// The pre-decoded engine: runs a quiet run's instructions from decoded entries (cpu/
// decoded_code.h) in place of the dispatch table's handlers, with the condition code, the
// instruction length and the count of passes in host registers, written back whenever
// anything else can see them. The engine carries out the common instructions itself; every
// other instruction, and every case that ends in a program check or needs a trace point, runs
// the dispatch table's handler, so that the handlers stay the one definition of what an
// instruction does. See docs/performance.md.
#pragma once

#include <cstdint>

#include "instructions/handler.h"
#include "machine/trace_points.h"

namespace vm {

// Switched off (-DVMRUN_ENGINE=OFF, or a build without fast forms) the loop dispatches every
// instruction to its handler.
#if defined(VMRUN_NO_ENGINE) || defined(VMRUN_NO_FAST_FORMS)
inline constexpr bool kEngineEnabled = false;
#else
inline constexpr bool kEngineEnabled = true;
#endif

// Runs the instruction at `ia`, whose pass has been counted, and the ones after it, as a run of
// fast forms does (instructions/fast_form.h): returns an exit, the next address when `attention` is
// set (after one instruction when it was set on entry), or the next address with kCarried when the
// count of its pass carried out of the counter's low byte.
uint32_t runEngineFrom(Machine& m, uint32_t ia);
inline uint32_t runEngine(Machine& m, uint32_t ia) {
  // In trace mode every pass is looked up ("IFL"): the handlers run one at a time anyway.
  if (m.attention && m.trace.live[tpIFL]) [[unlikely]]
    return m.dispatch[m.s()[ia]](m, ia);
  return runEngineFrom(m, ia);
}

}  // namespace vm
