// The report of a run that a program check ended, written by the end of the run (endRun) before
// the debugger has its chance at "BUG" and before the ASSIST files are closed: one line on
// standard error when no one watches the display ("vmasm: program check 0C6 (specification) at
// 000016, statement 21: ST 3,0(5,6)"), and under the ASSIST profile the end of the run frame
// with the completion dump.
#pragma once

#include <cstdint>
#include <string>

#include "cpu/run_outcome.h"
#include "machine/machine.h"
#include "machine/run_report.h"

namespace vm {

struct CourseRun;

// The instruction a program check stopped at: where it lies, its length, and the address
// after it (the PSW's). An operation or privileged-operation exit leaves the instruction
// address on the instruction; every other check leaves it after it. Under the ASSIST profile
// (`course` given) the PSW is the architecture's: a check of the target of EX, which leaves the
// address in the execute buffer, is the EX's (the address after the EX, ILC 2); the check of
// a branch to an odd address is the branch's, the last instruction executed (its length, and
// the odd address as the PSW's).
struct CheckedInstruction {
  uint16_t instruction = 0;
  uint16_t next = 0;
  uint8_t length = 0;
};
CheckedInstruction checkedInstruction(const uint8_t* s, uint8_t code, uint16_t exitAddress,
                                      const CourseRun* course = nullptr);

// The line for the program check `code` (1-0x0F) that ended the run at `exitAddress`, without
// its line end; the address shown is the PSW's (relative to the program under the ASSIST
// profile), the statement the failing instruction belongs to when the report lists it.
std::string programCheckLine(const Machine& m, const RunReport& report, uint8_t code,
                             uint16_t exitAddress);

// Writes the report of the program check `o` (o.kind is EndKind::ProgramCheck): the line when
// the run's report asks for it; under the ASSIST profile the end of the run frame and, unless
// the debugger is to open, the completion dump. True when the completion dump was written: the
// debugger then does not open at "BUG".
bool reportProgramCheck(Machine& m, const RunOutcome& o);

}  // namespace vm
