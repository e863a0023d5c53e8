// Passing a trace point. A point that kill mode has switched off costs one predictable test;
// the rest of the handling is out of line. A trace point observes: it returns nothing, and what
// the debugger asks for at it is carried out by the loop at the next instruction boundary
// (trace/actions.h).
#pragma once

#include <cstdint>

#include "machine/machine.h"
#include "machine/trace_points.h"

namespace vm {

// Handles one trace point that is still on. `ia` is the current 370 instruction address.
void handleTracePoint(Machine& m, TracePoint p, uint32_t ia);

// The end of the debugger's step (requestStep): the loop is at the boundary before the
// instruction at `ia`; its "IFL" point is handled in debug mode, whether it is on or off.
void handleStepStop(Machine& m, uint32_t ia);

// Handles a trace point passed by a 370 program (SVC 9) whose ID is at `idAddress`.
// Returns true when the point should be rewritten as no-operations (kill mode, 370 view).
bool handleProgramTracePoint(Machine& m, const char id[3], uint16_t idAddress);

// The one writer of the trace points' switches. A point turned on again takes back every
// dispatch entry whose fast form skips it, so that the next pass runs the traced form.
void setTracePoint(Machine& m, TracePoint p, bool on);
// Every run-time trace point on or off.
void setAllTracePoints(Machine& m, bool on);

inline void trace(Machine& m, TracePoint p, uint32_t ia) {
  if (m.trace.live[p]) [[unlikely]]
    handleTracePoint(m, p, ia);
}

// A trace point that its handler passes on every path on which the handler continues. The
// handler's fast form (Traced = false) skips it, and names it among the points it skips
// (VM_TWO_FORM_HANDLER, instructions/fast_form.h): that form is used only while they are all off.
template <bool Traced>
inline void traceAlways(Machine& m, TracePoint p, uint32_t ia) {
  if constexpr (Traced) trace(m, p, ia);
}

// Handles the points a fast form met while they were on, in the order met; the loop calls it
// once the instruction has ended, before anything else.
void handleDeferredPoints(Machine& m);

// Every other point a two-form handler passes. The traced form passes it where it stands. The
// fast form, which makes no calls, notes it when it is on and finishes the instruction; the
// loop handles it then, with the instruction address it was met at. A fast form is used in a
// quiet run, where a point's handling records and counts it; so the handling is the same,
// except that a debugger entered there (a key, a find, the limit) sees the state at the end of
// the instruction that met the point.
template <bool Traced>
inline void traceSometimes(Machine& m, TracePoint p, uint32_t ia) {
  if constexpr (Traced) {
    trace(m, p, ia);
  } else if (m.trace.live[p]) [[unlikely]] {
    TraceState& t = m.trace;
    if (t.deferredCount < kMaxDeferredPoints) t.deferred[t.deferredCount++] = {p, uint16_t(ia)};
    m.attention = 1;
  }
}

// For routines outside the instruction handlers: the 370 instruction address is the one the
// service dispatcher recorded in the communication area.
inline void trace(Machine& m, TracePoint p) {
  if (m.trace.live[p]) [[unlikely]]
    handleTracePoint(m, p, rawLe16(m.s() + kCommInstructionAddressWord));
}

}  // namespace vm
