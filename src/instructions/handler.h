// The handler protocol. A handler is entered with the address of its instruction and returns
// either the address of the next instruction (0-0xFFFF: continue) or an exit (leave the loop
// with a one-byte exit code, and the instruction address at that moment). Every result above
// 0xFFFF is one of the kinds below; anything else is a fault of the run-time, which the end of
// the run reports as an internal error. cpu/run_outcome.h decodes them.
#pragma once

#include <cstdint>

#include "machine/exit_codes.h"
#include "machine/machine.h"

namespace vm {

constexpr uint32_t kExitFlag = 0x01000000;
// Ends the run at once with a status of its own in bits 16-23 (processEnd): no loop exit, no
// debugger; the end of the run writes out what was printed.
constexpr uint32_t kProcessEnd = 0x02000000;
// With kProcessEnd: the print file's own write failed, so it is not written again.
constexpr uint32_t kPrintFileFailed = 0x04000000;
// Returned with the next instruction address by a fast form whose count of the next pass
// carried out of the counter's low byte: the loop finishes that pass (cpu/processor.cpp).
constexpr uint32_t kCarried = 0x08000000;
// Returned by the loop, with the next instruction address, when it stops at an instruction
// boundary because a stop was asked for (trace/actions.h).
constexpr uint32_t kStopped = 0x10000000;
// Stops the run before its end, with the reason in bits 16-23 (stopRun).
constexpr uint32_t kStopRun = 0x20000000;

// Counts a pass in the low byte of the instruction counter; true when the count carried out of
// it, so that the rest of the counter and the keyboard poll are due (cpu/processor.h).
inline bool countPass(uint8_t* s) { return ++s[kInstructionCounter + 3] == 0; }

constexpr uint32_t exitWith(uint8_t code, uint32_t ia) {
  return kExitFlag | uint32_t(code) << 16 | (ia & 0xFFFF);
}
constexpr bool isExit(uint32_t r) { return r > 0xFFFF; }
// The run ends at once with process status `status`; `printFileFailed` when the print file's own
// write is what failed.
constexpr uint32_t processEnd(uint8_t status, uint32_t ia, bool printFileFailed = false) {
  return kProcessEnd | (printFileFailed ? kPrintFileFailed : 0) | uint32_t(status) << 16 |
         (ia & 0xFFFF);
}
// The handler result that stops the run for `reason` at instruction address `ia`.
constexpr uint32_t stopRun(StopReason reason, uint32_t ia) {
  return kStopRun | uint32_t(reason) << 16 | (ia & 0xFFFF);
}
constexpr bool isStopped(uint32_t r) { return (r & 0xFFFF0000) == kStopped; }
// An exit with a code, as exitWith makes it.
constexpr bool isCodeExit(uint32_t r) { return (r & 0xFF000000) == kExitFlag; }
constexpr uint8_t exitCode(uint32_t r) { return uint8_t(r >> 16); }
constexpr uint16_t exitAddress(uint32_t r) { return uint16_t(r); }

}  // namespace vm
