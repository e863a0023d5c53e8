// The end of a run, in one place: whatever way the loop ended (a normal end, a program check, a
// stop asked for, a service that ended the run at once, a fault of the run-time), endRun does
// everything an end needs in one order: the loop exit's trace points, the program-check report,
// the ASSIST close routine, the print file and the printer written out, the messages, the
// status. Nothing else closes the ASSIST files for good or writes an end message. Beside it,
// what an ending signal that cannot wait for the loop writes out on its own.
#pragma once

#include "cpu/run_outcome.h"
#include "machine/machine.h"

namespace vm {

// Ends the run that `o` describes; returns the process exit status. In this order:
//  1. For an exit code: the instruction address stored, "PCK", the code in the old PSW.
//  2. For a program check: its report (runtime/program_check_report.h); then "BUG" when the code
//     is nonzero (the debugger opens there in debug mode), unless the report was the ASSIST
//     profile's completion dump. Under the ASSIST profile every other end closes the run frame
//     (runtime/course_run.h).
//  3. The ASSIST close routine; for a run ended at once, the print file's records written
//     without it (unless the print file's own write failed).
//  4. For an exit code: "Z80". Then what the debugger asked for at these points is carried out
//     (a jump is not), and "EP2" is passed.
//  5. Every open file's gathered blocks, the display and the printer written out; a message on
//     standard error for each file left open whose blocks the host refused unknown to the
//     program.
//  6. The message of a stop, a limit or an internal error on standard error.
//  7. The status: the outcome's own; an ASSIST file whose close failed makes 0 or a program
//     check's the ASSIST file error; a run that lost its display, its printer output or a file
//     left open ends with the status of that (in this order) instead of 0 or a program
//     check's.
// After the user ended the run (Escape), the trace points of steps 1-4 are not passed; after
// any other stop they are not passed either: the debugger does not open once a stop is taken.
int endRun(Machine& m, const RunOutcome& o);

// From the start of a run to its end: an ending signal that ends the process at once (one that
// is not deferred, or a second one) first writes out what the run has gathered (the print
// block's records, the files' gathered blocks), async-signal-safe. One run at a time. Whether
// the first request to end is deferred to the loop is the command's choice
// (deferEndingSignals, host/ending_signals.h): a caller that runs many images in one process
// keeps the signals as they are.
void watchForEndingSignals(Machine& m);
void stopWatchingForEndingSignals();

}  // namespace vm
