// How a run of the loop ended, as one typed value: the loop's last handler result decoded once
// (outcomeOf), for the end of the run (runtime/end_of_run.h) to act on. Handlers keep returning
// the one-word results of instructions/handler.h; nothing but outcomeOf takes those results apart.
#pragma once

#include <cstdint>

#include "instructions/handler.h"
#include "machine/stop_reason.h"

namespace vm {

enum class EndKind : uint8_t {
  Normal,         // exit code 0: SVC 0, or a return through R14
  ProgramCheck,   // a nonzero exit code: the program-interruption code
  Stopped,        // the run was asked to stop before its end (StopReason says why)
  EndedAtOnce,    // a service ended the run at once with a status of its own
  InternalError,  // a handler result of no known kind: a fault of the run-time
};

struct RunOutcome {
  EndKind kind = EndKind::Normal;
  uint8_t code = 0;  // Normal, ProgramCheck: the exit code; EndedAtOnce: the status
  StopReason reason = StopReason::UserEnded;  // Stopped only
  bool printFileFailed = false;               // EndedAtOnce: its print file's own write failed
  uint16_t address = 0;                       // the instruction address as the run ended
  uint32_t result = 0;                        // the handler result decoded

  bool operator==(const RunOutcome&) const = default;
};

constexpr RunOutcome outcomeOf(uint32_t r) {
  RunOutcome o;
  o.result = r;
  o.address = exitAddress(r);
  switch (r >> 24) {
    case kExitFlag >> 24:
      o.code = exitCode(r);
      o.kind = o.code == code::kNormalEnd ? EndKind::Normal : EndKind::ProgramCheck;
      return o;
    case kProcessEnd >> 24:
    case (kProcessEnd | kPrintFileFailed) >> 24:
      o.kind = EndKind::EndedAtOnce;
      o.code = exitCode(r);
      o.printFileFailed = (r & kPrintFileFailed) != 0;
      return o;
    case kStopRun >> 24:
      if (exitCode(r) <= uint8_t(StopReason::Signal)) {
        o.kind = EndKind::Stopped;
        o.reason = StopReason(exitCode(r));
        return o;
      }
      break;
  }
  o.kind = EndKind::InternalError;
  return o;
}

}  // namespace vm
