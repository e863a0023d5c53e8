// State of the trace machinery: which trace points are still on, the TraceTable of the points
// most recently handled, and TraceControl with its modes and stops.
#pragma once

#include <array>
#include <cstdint>

#include "debugger/trace_points.h"

namespace vm {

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
  uint16_t stopArea = 0;
  uint16_t stopLength = 0;
  uint16_t dumpAddress = 0;
  bool bannerShown = false;
};

struct TraceState {
  // 1 while a run-time trace point is on; kill mode clears it after its first pass.
  uint8_t live[kTracePointCount];
  TraceTable table;
  TraceControl control;
  // Set while a handler's traced form runs when a point its fast form would skip is still on.
  bool fastFormBlocked = false;

  TraceState() {
    for (auto& l : live) l = 1;
  }
};

}  // namespace vm
