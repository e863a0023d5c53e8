// Why a run was stopped before its end: the reasons a stop carries from where it is asked for
// (the debugger, the keyboard poll, a service, a limit) to the end of the run.
#pragma once

#include <cstdint>

namespace vm {

// The values travel in the handler result (stopRun, instructions/handler.h).
enum class StopReason : uint8_t {
  UserEnded,          // the debugger's Escape, or the end of the keys it reads
  DisplayLost,        // the display can no longer be written
  NativeInterrupted,  // a native routine called by SVC 15 was interrupted before it returned
  ExitStackFull,      // SVC 14 would set more than kExitStackDepth exits
  InstructionLimit,   // --max-instructions
  TimeLimit,          // --max-seconds
  PrintLimit,         // --max-print-lines
  Signal,             // an ending signal asked the run to end
};

constexpr bool isLimit(StopReason r) {
  return r == StopReason::InstructionLimit || r == StopReason::TimeLimit ||
         r == StopReason::PrintLimit;
}

}  // namespace vm
