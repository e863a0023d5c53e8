// Start-up and termination: the run-time's storage as it is loaded at 0x8000, the self-check,
// the sequence that turns the loaded image into a running 370 program, and the way back to the
// host when the program ends.
#pragma once

#include <cstdint>

#include "machine/exit_status.h"
#include "machine/machine.h"

namespace vm {

// The run-time's own bytes as loading puts them: the communication area at 0x8000, the
// instruction counter (zero), the register block (zero but its signature) and the free-queue
// anchor (an empty queue).
void layRuntime(Machine& m);

// Where the image's first instruction jumps: E9 disp16 reaches 0x0103 + disp, EB disp8 reaches
// 0x0102 + disp (signed); any other first byte leaves the entry at 0x0100.
uint16_t runtimeEntry(const uint8_t* s);

// Step 1, the self-check: true when the run-time was entered at its origin; otherwise writes
// "F03 ECLDA" (no line end).
bool selfCheck(Machine& m);

// Whether start-up passes "OFF" (a quiet run): the header's debugAtStart is 0 and the command
// tail is not exactly a blank and an upper-case T.
bool quietAtStart(const uint8_t* s);

// Steps 2-10: the options, the trace mode, the instruction address, the move, the free-storage
// queue and R13-R15. Returns the end of the program, where the start-up block lies.
uint16_t prepareRun(Machine& m);

// Start-up with the image and the run-time in place: the self-check, the options, the move,
// the free-storage queue, R13-R15, the processor, and termination (runtime/end_of_run.h).
// Returns the host exit status endRun gives, or status::kSelfCheckFailed.
int startUp(Machine& m);

}  // namespace vm
