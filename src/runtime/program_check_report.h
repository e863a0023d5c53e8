// The report of a run that a program check ended, written by the end of the run after the
// debugger has had its chance at "BUG" and before the ASSIST files are closed, so that a report
// may still go to the print file.
#pragma once

#include "cpu/run_outcome.h"
#include "runtime/machine.h"

namespace vm {

// Writes the report of the program check `o` (o.kind is EndKind::ProgramCheck). Today vmrun
// shows a program check through the debugger that "BUG" opens and through the exit status, so
// nothing further is written here.
void reportProgramCheck(Machine& m, const RunOutcome& o);

}  // namespace vm
