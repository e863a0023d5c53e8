// The handling of a trace point that is still on: the snapshot, the TraceTable, the key check,
// the switch IDs, find, the address stop, then quiet, trace and debug mode in turn; kill mode.
#include <cstring>

#include "console/banner.h"
#include "console/console_output.h"
#include "console/displays.h"
#include "machine/dos_calls.h"
#include "trace/actions.h"
#include "trace/trace.h"

namespace vm {

namespace {

void record(TraceTable& t, uint16_t location, uint16_t ia) {
  t.entries[t.next] = {location, ia};
  t.next = t.next + 1 == kTraceTableEntries ? 0 : uint8_t(t.next + 1);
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

bool is(const char* id, const char* other) { return std::memcmp(id, other, 3) == 0; }

// Step 7: the address stop. True when it stops here.
bool addressStop(Machine& m, const char* id, uint16_t location, uint32_t ia) {
  TraceControl& c = m.trace.control;
  const uint8_t* s = m.s();
  switch (c.stopType) {
    case StopType::None: return false;
    case StopType::Address:
      if (c.debugView == DebugView::Z86) return c.stopAddress == location;
      return is(id, "IFL") && c.stopAddress == uint16_t(ia);
    case StopType::Equal:
      for (uint16_t k = 0; k < c.stopLength; ++k)
        if (s[uint16_t(c.stopAddress + k)] != s[uint16_t(c.stopArea + k)]) return false;
      c.dumpAddress = c.stopAddress;
      return true;
    case StopType::NotEqual:
      for (uint16_t k = 0; k < c.stopLength; ++k) {
        if (s[uint16_t(c.stopAddress + k)] != s[uint16_t(c.stopArea + k)]) {
          c.dumpAddress = uint16_t(c.stopAddress + k);
          uint8_t* w = m.s();
          for (uint16_t j = 0; j < c.stopLength; ++j)
            w[uint16_t(c.stopArea + j)] = w[uint16_t(c.stopAddress + j)];
          return true;
        }
      }
      return false;
  }
  return false;
}

// Step 5: the switch IDs. Most IDs are none of them, which their first letter shows.
inline void applySwitch(TraceControl& c, const char* id) {
  if (id[0] != 'O' && id[0] != 'B' && id[0] != '3' && id[0] != 'Z') return;
  if (is(id, "ON ")) {
    c.limitCounter = 0;
    c.traceMode = TraceMode::Trace;
    c.killMode = false;
  } else if (is(id, "OFF")) {
    c.limitCounter = 0;
    c.traceMode = TraceMode::Quiet;
    c.killMode = true;
  } else if (is(id, "BUG")) {
    enterDebug(c);
  } else if (is(id, "370")) {
    c.debugView = DebugView::S370;
  } else if (is(id, "Z86")) {
    c.debugView = DebugView::Z86;
  }
}

// Steps 3 to 10 for the point `id` at `location`, the 370 instruction address being `ia`. At
// the end of a step the debugger is entered anyway: a key typed ahead is the next command, not
// an interrupt.
void examine(Machine& m, const char* id, uint16_t location, uint32_t ia, bool stepEnds = false) {
  TraceState& t = m.trace;
  TraceControl& c = t.control;
  record(t.table, location, uint16_t(ia));
  if (t.actions.step || t.ending) {  // on the way to a step's end, or the run's, nothing stops
    applySwitch(c, id);
    return;
  }
  bool stopped = false;
  if (!stepEnds && consoleStatus(m)) {  // step 4
    consoleWrite(m, "INTERRUPT");
    consoleReadKey(m);
    enterDebug(c);
    stopped = true;
  }
  if (!stopped) {
    applySwitch(c, id);
    if (c.findSwitch && is(id, c.findId)) {  // step 6
      consoleWrite(m, "TRACE ID FOUND");
      enterDebug(c);
      stopped = true;
    } else if (c.runToSet && c.runTo == location) {  // J or Y of PC in the Z86 view
      c.runToSet = false;
      enterDebug(c);
      stopped = true;
    } else if (addressStop(m, id, location, ia)) {  // step 7
      consoleWrite(m, "ADDR STOP");
      enterDebug(c);
      consoleWrite(m, dumpLine(m.s(), c.dumpAddress, c.debugView == DebugView::S370));
      stopped = true;
    }
  }
  if (c.traceMode == TraceMode::Quiet && countLimit(c)) {  // step 8
    consoleWrite(m, "LIMIT COUNT");
    c.traceMode = TraceMode::Debug;
  }
  if (c.traceMode == TraceMode::Trace &&
      (c.debugView == DebugView::Z86 || is(id, "IFL"))) {  // step 9
    if (countLimit(c)) {
      consoleWrite(m, "LIMIT COUNT");
      c.traceMode = TraceMode::Debug;
    } else {
      consoleWrite(m, traceLine(m, location, uint16_t(ia)));
    }
  }
  if (c.traceMode == TraceMode::Debug) {  // step 10
    if (t.debugger) t.debugger(m, id, location, ia);
  }
}

// The snapshot of a point being handled (step 2); AX ... PF keep what the user put there.
void takeSnapshot(Machine& m, uint16_t location, uint32_t ia) {
  MachineSnapshot& p = m.trace.snapshot;
  p.pc = location;
  p.ix = rawLe16(m.s() + kCommRegisterBlockWord);
  p.iy = uint16_t(ia);
  p.sp = 0;
  p.cs = p.ds = p.es = p.ss = kStorageParagraph;
}

// Step 12: what the user changed in the snapshot is carried out. A new PC names the point to
// run to, which is switched on again if kill mode had switched it off.
void putBack(Machine& m, uint16_t location, uint32_t ia) {
  MachineSnapshot& p = m.trace.snapshot;
  rawPutLe16(m.s() + kCommRegisterBlockWord, p.ix);
  if (p.iy != uint16_t(ia)) requestJump(m, p.iy);
  if (p.pc != location) {
    m.trace.control.runToSet = true;
    m.trace.control.runTo = p.pc;
    for (int k = 0; k < kTracePointCount; ++k)
      if (kTracePoints[k].location == p.pc) setTracePoint(m, TracePoint(k), true);
  }
}

// Steps 2 to 12 of a run-time trace point; in line in both callers, as handleTracePoint runs
// at every point while the debugger is active.
[[gnu::always_inline]] inline void handle(Machine& m, TracePoint p, uint32_t ia, bool stepEnds) {
  TraceState& t = m.trace;
  m.attention = 1;  // the loop looks at what was asked for before the next pass
  if (t.actions.jump) ia = t.actions.jumpAddress;  // the next instruction, shown at once
  t.control.traceBusy = true;
  uint16_t location = kTracePoints[p].location;
  takeSnapshot(m, location, ia);
  examine(m, kTracePoints[p].id, location, ia, stepEnds);
  if (t.control.killMode) setTracePoint(m, p, false);
  putBack(m, location, ia);
  t.control.traceBusy = false;
}

}  // namespace

void handleTracePoint(Machine& m, TracePoint p, uint32_t ia) {
  TraceState& t = m.trace;
  if (!t.live[p] || t.control.traceBusy || t.actions.quit) return;
  handle(m, p, ia, false);
}

void handleStepStop(Machine& m, uint32_t ia) {
  TraceState& t = m.trace;
  t.actions.step = false;
  if (t.control.traceBusy || t.actions.quit) return;
  t.control.traceMode = TraceMode::Debug;
  handle(m, tpIFL, ia, true);
}

void handleDeferredPoints(Machine& m) {
  TraceState& t = m.trace;
  for (unsigned k = 0; k < t.deferredCount; ++k)
    handleTracePoint(m, t.deferred[k].point, t.deferred[k].instructionAddress);
  t.deferredCount = 0;
}

bool handleProgramTracePoint(Machine& m, const char id[3], uint16_t idAddress) {
  TraceControl& c = m.trace.control;
  if (c.traceBusy || m.trace.actions.quit) return false;
  m.attention = 1;
  c.traceBusy = true;
  takeSnapshot(m, idAddress, idAddress);
  examine(m, id, idAddress, idAddress);
  bool kill = c.killMode && c.debugView == DebugView::S370;
  putBack(m, idAddress, idAddress);
  c.traceBusy = false;
  return kill;
}

}  // namespace vm
