// State of the trace machinery: which trace points are still on, the TraceTable of the points
// most recently handled, TraceControl with its modes, and the actions the debugger has asked the
// loop to carry out.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "machine/snapshot.h"
#include "machine/trace_points.h"

namespace vm {

struct Machine;

constexpr int kTraceTableEntries = 20;

struct TraceTableEntry {
  uint16_t location = 0;            // high byte 0: empty
  uint16_t instructionAddress = 0;  // the 370 instruction address when handled
};

struct TraceTable {
  std::array<TraceTableEntry, kTraceTableEntries> entries{};
  uint8_t next = 0;  // index of the entry written next
};

enum class TraceMode : char { Quiet = 'Q', Trace = 'T', Debug = 'D' };
enum class DebugView : uint8_t { S370, Z86 };
enum class StopType : char { None = 0, Address = 'A', Equal = 'E', NotEqual = 'N' };

struct TraceControl {
  TraceMode traceMode = TraceMode::Debug;
  bool traceBusy = false;
  bool killMode = false;
  DebugView debugView = DebugView::Z86;
  uint16_t limitCounter = 0;
  uint16_t limitValue = 0;
  bool findSwitch = false;
  char findId[3] = {'X', 'X', 'X'};
  StopType stopType = StopType::None;
  uint16_t stopAddress = 0;
  uint16_t stopArea = 0;  // the comparison area from free storage, 0 when none
  uint16_t stopLength = 0;
  uint16_t dumpAddress = 0;
  bool bannerShown = false;
  // J or Y of PC in the Z86 view: the debugger stops at the next pass of the trace point whose
  // location this is (docs/debugger.md).
  bool runToSet = false;
  uint16_t runTo = 0;
};

// Which run-time trace points are on: 1 while on; kill mode clears a point after its first
// pass. Read anywhere; written only by setTracePoint (trace/trace.h), which also takes back
// the fast forms that skip a point turned on again.
class TracePointSwitches {
 public:
  TracePointSwitches() {
    for (auto& l : on_) l = 1;
  }
  uint8_t operator[](TracePoint p) const { return on_[p]; }

 private:
  friend void setTracePoint(Machine& m, TracePoint p, bool on);
  uint8_t on_[kTracePointCount];
};

// A storage byte the user typed, put at the next instruction boundary.
struct StoredByte {
  uint16_t address;
  uint8_t value;
};

// What the debugger has asked of the loop. A trace point only observes: whatever the user
// changes at it is recorded here and carried out by the loop at the next instruction boundary,
// after the instruction that passed the point has ended (trace/actions.h, docs/actions.md).
struct DebugActions {
  bool pending = false;      // something below is asked for
  bool stop = false;         // the loop returns at the next boundary (kStopped)
  bool end = false;          // the run stops at the next boundary (Machine::endReason says why)
  bool quit = false;         // the user ended the run (Escape): it ends at once, no loop exit
  bool closeAssist = false;  // the ASSIST close routine runs at the next boundary
  bool jump = false;         // the next instruction is the one at jumpAddress
  bool step = false;         // S: stop at the next instruction boundary, with its "IFL" line
  uint16_t jumpAddress = 0;
  uint16_t registerMask = 0;  // bit r: general register r becomes registers[r]
  uint32_t registers[16] = {};
  // Storage bytes typed in (M, and Y of a register's storage), in the order typed: each byte
  // takes its value at the boundary, a later one for the same address winning. A person types
  // few, so a list is all it takes.
  std::vector<StoredByte> stores;
};

// Where a trace point handled in debug mode hands over to the interactive debugger, with the
// point's ID, its location and the 370 instruction address. newMachine puts the debugger's
// command loop here (debugger/debugger.h); a test may put a scripted one. Null: none, the point
// goes on.
using DebuggerEntry = void (*)(Machine& m, const char* id, uint16_t location, uint32_t ia);

// A trace point that a fast form met while it was on: the loop handles it as soon as the
// instruction has ended (traceSometimes, trace/trace.h).
struct DeferredPoint {
  TracePoint point;
  uint16_t instructionAddress;
};
constexpr unsigned kMaxDeferredPoints = 4;  // a fast form passes at most two such points

struct TraceState {
  TracePointSwitches live;
  DeferredPoint deferred[kMaxDeferredPoints] = {};
  uint8_t deferredCount = 0;
  TraceTable table;
  TraceControl control;
  DebugActions actions;
  DebuggerEntry debugger = nullptr;
  // The run is ending (the loop exit closes the ASSIST files, or "Z80" is past): the points
  // passed are recorded and their switch IDs act, but none of them stops or writes a line, so
  // that after "BUG" the debugger is entered at "Z80" and then the run ends.
  bool ending = false;
  // The snapshot of the point being handled; AX ... PF keep what the user last put there.
  MachineSnapshot snapshot;
};

}  // namespace vm
