#include "runtime/end_of_run.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "assist/assist_files.h"
#include "dos/fcb_functions.h"
#include "host/ending_signals.h"  // atEndingSignal, removeEndingCleanup
#include "host/error_message.h"
#include "machine/exit_status.h"
#include "machine/run_report.h"
#include "runtime/course_run.h"
#include "runtime/program_check_report.h"
#include "trace/actions.h"
#include "trace/trace.h"

namespace vm {

namespace {

bool endsByExitCode(const RunOutcome& o) {
  return o.kind == EndKind::Normal || o.kind == EndKind::ProgramCheck;
}

// An address of the program as the run's messages give it: under the ASSIST profile relative to
// the program's first byte in six digits, as the printout shows it; else as the machine holds it.
struct ShownAddress {
  char text[8];
};
ShownAddress shown(const Machine& m, unsigned a) {
  ShownAddress t;
  if (m.report && m.report->course)
    std::snprintf(t.text, sizeof t.text, "%06X", unsigned(shownAddress(*m.report->course, a)));
  else
    std::snprintf(t.text, sizeof t.text, "%04X", a & 0xFFFF);
  return t;
}

// The line standard error gets for this end, or nothing (an empty text).
void endMessage(Machine& m, const RunOutcome& o, char* text, size_t size) {
  text[0] = 0;
  const char* c = m.command;
  unsigned at = o.address;
  const ShownAddress next = shown(m, at);
  if (o.kind == EndKind::InternalError) {
    std::snprintf(text, size, "%s: internal error: handler result %08X\n", c, unsigned(o.result));
    return;
  }
  if (o.kind != EndKind::Stopped) {
    if (m.host->console->displayFailed() && m.host->console->displayError() != 0)
      std::snprintf(text, size, "%s: cannot write the display: %s\n", c,
                    std::strerror(m.host->console->displayError()));
    return;
  }
  const RunLimits& l = m.limits;
  switch (o.reason) {
    case StopReason::NativeInterrupted:
      std::snprintf(text, size, "%s: the native routine called by SVC 15 at %s was interrupted\n",
                    c, shown(m, at - 2u).text);
      return;
    case StopReason::ExitStackFull:
      std::snprintf(text, size, "%s: more than %u program-interrupt exits set (SVC 14 at %s)\n", c,
                    kExitStackDepth, shown(m, at - 2u).text);
      return;
    case StopReason::InstructionLimit:
      std::snprintf(text, size,
                    "%s: limit met: %" PRIu64
                    " instructions run (--max-instructions); the next is at %s\n",
                    c, l.instructions, next.text);
      return;
    case StopReason::TimeLimit:
      std::snprintf(text, size,
                    "%s: limit met: %g seconds of processor time (--max-seconds); the next "
                    "instruction is at %s\n",
                    c, double(l.cpuMilliseconds) / 1000, next.text);
      return;
    case StopReason::PrintLimit:
      std::snprintf(text, size,
                    "%s: limit met: %" PRIu64
                    " print lines written (--max-print-lines); the next instruction is at %s\n",
                    c, l.printRecords, next.text);
      return;
    case StopReason::DisplayLost:
      std::snprintf(
          text, size, "%s: cannot write the display: %s\n", c,
          std::strerror(m.host->console->displayError() ? m.host->console->displayError() : EIO));
      return;
    case StopReason::UserEnded:
    case StopReason::Signal: return;  // the user knows; a signal's end is the shell's to report
  }
}

int outcomeStatus(const RunOutcome& o) {
  switch (o.kind) {
    case EndKind::Normal:
    case EndKind::ProgramCheck:
    case EndKind::EndedAtOnce: return o.code;
    case EndKind::InternalError: return status::kInternalError;
    case EndKind::Stopped: break;
  }
  switch (o.reason) {
    case StopReason::ExitStackFull: return status::kExitStackFull;
    case StopReason::DisplayLost: return status::kDisplayFailed;
    case StopReason::InstructionLimit:
    case StopReason::TimeLimit:
    case StopReason::PrintLimit: return status::kLimitMet;
    case StopReason::UserEnded:
    case StopReason::NativeInterrupted:
    case StopReason::Signal: break;
  }
  return status::kStoppedByUser;
}

Machine* volatile gWatched = nullptr;

void writeOutOnSignal() {
  Machine* m = gWatched;
  if (!m) return;
  writePrintBufferOnSignal(*m);
  writeGatheredOnSignal(m->dosFiles);
}

}  // namespace

int endRun(Machine& m, const RunOutcome& o) {
  uint8_t* s = m.s();
  // Once a stop is taken the debugger does not open again: its trace points are not handled.
  if (o.kind == EndKind::Stopped) m.trace.actions.quit = true;
  const bool& quit = m.trace.actions.quit;
  m.instructionAddress = o.address;
  rawPutLe16(s + kCommInstructionAddressWord, o.address);

  // 1. The loop exit's trace points, and the report of a program check before "BUG"; under the
  // ASSIST profile the end of the run frame. There is no next instruction: a jump or a step
  // asked for at one of them is dropped.
  if (endsByExitCode(o)) {
    dropJumpAndStep(m);
    trace(m, tpPCK, o.address);
    dropJumpAndStep(m);
    rbByte(s, rb::kOldPswCode) = o.code;
    bool dumped = o.kind == EndKind::ProgramCheck && !quit && reportProgramCheck(m, o);
    if (o.code != 0 && !quit && !dumped) trace(m, tpBUG, o.address);
    dropJumpAndStep(m);
  }
  if (o.kind != EndKind::ProgramCheck && m.report && m.report->course) endCourseRun(m, o);
  // 3. The ASSIST files. From here on the trace points stop nowhere but at "Z80".
  m.trace.ending = true;
  if (o.kind == EndKind::EndedAtOnce) {
    if (!o.printFileFailed) flushAssistPrint(m);
    s[kXlogBusy] = 0xFF;
    s[kPrintShut] = 0xFF;
  } else {
    closeAssistFiles(m);
  }
  // 4. The last trace points; the program has ended: changes asked for at them are carried out,
  // a jump is not.
  m.trace.ending = false;
  if (endsByExitCode(o) && !quit) trace(m, tpZ80, o.address);
  carryOutActions(m, m.instructionAddress);
  m.trace.ending = true;
  if (!quit) trace(m, tpEP2);

  // 5. Everything gathered written out. The program has ended: a file it left open that cannot
  // be written is the run's to report.
  UnwrittenFile lost[kMaxOpenFcbs];
  unsigned lostFiles = writeOutAtEnd(m.dosFiles, lost);
  for (unsigned i = 0; i < lostFiles; ++i) {
    char line[600];
    std::snprintf(line, sizeof line, "%s: cannot write %s, which the program left open: %s\n",
                  m.command, lost[i].name, fileErrorText(lost[i].error));
    errorMessage(line);
  }
  Host& host = *m.host;
  host.console->flush();
  if (host.printer) host.printer->flush();

  // 6. The message.
  char text[200];
  endMessage(m, o, text, sizeof text);
  if (text[0]) errorMessage(text);

  // 7. The status.
  int status = outcomeStatus(o);
  // A close of the ASSIST files that failed is the ASSIST file error, as during the run.
  if (status <= status::kLastProgramCheck && m.assistCloseFailed) status = status::kAssistFileError;
  if (status <= status::kLastProgramCheck) {
    if (host.console->displayFailed()) return status::kDisplayFailed;
    if (host.printer && host.printer->failed()) return status::kPrinterFailed;
    if (lostFiles) return status::kFileNotWritten;
  }
  return status;
}

void watchForEndingSignals(Machine& m) {
  gWatched = &m;
  atEndingSignal(writeOutOnSignal);
}

void stopWatchingForEndingSignals() {
  removeEndingCleanup(writeOutOnSignal);
  gWatched = nullptr;
}

}  // namespace vm
