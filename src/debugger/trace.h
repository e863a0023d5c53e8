// Passing a trace point. A point that kill mode has switched off costs one predictable test;
// the rest of the handling is out of line.
#pragma once

#include <cstdint>

#include "debugger/trace_points.h"
#include "runtime/machine.h"

namespace vm {

// Handles one trace point that is still on. `ia` is the current 370 instruction address.
// Returns the instruction address to go on with (the debugger may change it).
uint32_t handleTracePoint(Machine& m, TracePoint p, uint32_t ia);

// Handles a trace point passed by a 370 program (SVC 9) whose ID is at `idAddress`.
// Returns true when the point should be rewritten as no-operations (kill mode, 370 view).
bool handleProgramTracePoint(Machine& m, const char id[3], uint16_t idAddress);

inline void trace(Machine& m, TracePoint p, uint32_t ia) {
  if (m.trace.live[p]) [[unlikely]]
    handleTracePoint(m, p, ia);
}

// A trace point that its handler passes on every path on which the handler continues. The
// handler's fast form (Traced = false) skips it: that form is used only once every such point
// has been switched off (see cpu/fast_form.h).
template <bool Traced>
inline void traceAlways(Machine& m, TracePoint p, uint32_t ia) {
  if constexpr (Traced) {
    if (m.trace.live[p]) [[unlikely]] {
      handleTracePoint(m, p, ia);
      if (m.trace.live[p]) m.trace.fastFormBlocked = true;
    }
  }
}

// A trace point that its handler passes on some of its paths only. The traced form passes it;
// the fast form, which makes no calls, only reports whether the point is still on, in which case
// it hands the instruction to the traced form (kHandOver) before changing anything.
template <bool Traced>
inline bool traceSometimes(Machine& m, TracePoint p, uint32_t ia) {
  if constexpr (Traced) {
    if (m.trace.live[p]) [[unlikely]] {
      handleTracePoint(m, p, ia);
      if (m.trace.live[p]) m.trace.fastFormBlocked = true;
    }
    return false;
  } else {
    return m.trace.live[p] != 0;
  }
}

// For routines outside the instruction handlers: the 370 instruction address is the one the
// service dispatcher recorded in the communication area.
inline void trace(Machine& m, TracePoint p) {
  if (m.trace.live[p]) [[unlikely]]
    handleTracePoint(m, p, rawLe16(m.s() + kCommInstructionAddressWord));
}

}  // namespace vm
