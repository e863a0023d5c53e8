// The handling of a trace point that is still on: the TraceTable, the key check, the switch
// IDs, find, counting and kill mode. Trace lines, stops and the interactive debugger are not
// built yet; until they are, trace and debug modes count as quiet mode does, and debug mode hands
// the point to the debugger entry when one is installed.
#include <cstring>

#include "console/console_output.h"
#include "debugger/trace.h"
#include "runtime/dos_calls.h"

namespace vm {

namespace {

void record(TraceTable& t, uint16_t location, uint16_t ia) {
  t.entries[t.next] = {location, ia};
  t.next = uint8_t((t.next + 1) % kTraceTableEntries);
}

// limitCounter counts down; true when the limit is met.
bool countLimit(TraceControl& c) {
  if (--c.limitCounter != 0) return false;
  c.limitCounter = c.limitValue;
  return c.limitValue != 0;
}

void enterDebug(TraceControl& c) {
  c.traceMode = TraceMode::Debug;
  c.killMode = false;
}

// Steps common to run-time and program trace points, after recording.
void examineModes(Machine& m, const char* id) {
  TraceControl& c = m.trace.control;
  if (dosGate(m, dos::kConsoleStatus, 0) != 0) {
    consoleWrite(m, "INTERRUPT");
    consoleReadKey(m);
    enterDebug(c);
    return;
  }
  if (std::memcmp(id, "ON ", 3) == 0) {
    c.limitCounter = 0;
    c.traceMode = TraceMode::Trace;
    c.killMode = false;
  } else if (std::memcmp(id, "OFF", 3) == 0) {
    c.limitCounter = 0;
    c.traceMode = TraceMode::Quiet;
    c.killMode = true;
  } else if (std::memcmp(id, "BUG", 3) == 0) {
    enterDebug(c);
  } else if (std::memcmp(id, "370", 3) == 0) {
    c.debugView = DebugView::S370;
  } else if (std::memcmp(id, "Z86", 3) == 0) {
    c.debugView = DebugView::Z86;
  }
  if (c.findSwitch && std::memcmp(id, c.findId, 3) == 0) {
    consoleWrite(m, "TRACE ID FOUND");
    enterDebug(c);
    return;
  }
  if (c.traceMode == TraceMode::Quiet) {
    if (countLimit(c)) {
      consoleWrite(m, "LIMIT COUNT");
      c.traceMode = TraceMode::Debug;
    }
    return;
  }
  // Trace and debug modes: in the 370 view only "IFL" takes part.
  if (c.debugView == DebugView::S370 && std::memcmp(id, "IFL", 3) != 0) return;
  if (countLimit(c)) {
    consoleWrite(m, "LIMIT COUNT");
    c.traceMode = TraceMode::Debug;
  }
}

// Examines the point; in debug mode the debugger then has it.
void examine(Machine& m, const char* id, uint16_t location, uint32_t ia) {
  examineModes(m, id);
  if (m.trace.control.traceMode == TraceMode::Debug && m.trace.debugger)
    m.trace.debugger(m, id, location, ia);
}

}  // namespace

void handleTracePoint(Machine& m, TracePoint p, uint32_t ia) {
  TraceState& t = m.trace;
  if (!t.live[p] || t.control.traceBusy) return;
  m.attention = 1;  // the loop looks at what was asked for before the next pass
  t.control.traceBusy = true;
  record(t.table, kTracePoints[p].location, uint16_t(ia));
  examine(m, kTracePoints[p].id, kTracePoints[p].location, ia);
  if (t.control.killMode) setTracePoint(m, p, false);
  t.control.traceBusy = false;
}

void handleDeferredPoints(Machine& m) {
  TraceState& t = m.trace;
  for (unsigned k = 0; k < t.deferredCount; ++k)
    handleTracePoint(m, t.deferred[k].point, t.deferred[k].instructionAddress);
  t.deferredCount = 0;
}

bool handleProgramTracePoint(Machine& m, const char id[3], uint16_t idAddress) {
  TraceControl& c = m.trace.control;
  if (c.traceBusy) return false;
  m.attention = 1;
  c.traceBusy = true;
  record(m.trace.table, idAddress, idAddress);
  examine(m, id, idAddress, idAddress);
  bool kill = c.killMode && c.debugView == DebugView::S370;
  c.traceBusy = false;
  return kill;
}

}  // namespace vm
