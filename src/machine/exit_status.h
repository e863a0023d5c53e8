// The process exit statuses of a run, for vmrun and vmasm --run, written once: the named values
// the code returns, and the table (one row per status: value, name, one-line meaning) from which
// both commands' --help lists are made and against which a test checks the README's table. The
// program checks keep the exit codes the loop ends with (machine/exit_codes.h), so a script sees
// which check ended the run; the statuses of the commands themselves take sysexits.h's values where
// one fits and otherwise lie in 116-123, clear of the shell's 124-127 and 128 and above.
#pragma once

#include "machine/exit_codes.h"

namespace vm::status {

constexpr int kNormalEnd = code::kNormalEnd;              // 0: SVC 0, or a return through R14
constexpr int kFirstProgramCheck = code::kOperation;      // 1
constexpr int kLastProgramCheck = code::kInvalidService;  // 0x13, an undefined service
constexpr int kCommandLineError = 64;                     // EX_USAGE
constexpr int kImageRefused = 65;      // EX_DATAERR: the loader refuses the image (or its tail)
constexpr int kImageUnreadable = 66;   // EX_NOINPUT: the image file cannot be read
constexpr int kInternalError = 70;     // EX_SOFTWARE: a fault of the run-time
constexpr int kPrinterFailed = 73;     // EX_CANTCREAT: printer output could not be written
constexpr int kDisplayFailed = 74;     // EX_IOERR: the display could not be written
constexpr int kFileNotWritten = 116;   // a file left open could not be written at the end
constexpr int kAssistFileError = 117;  // "ASSIST FILE ERROR"
constexpr int kXdeciOverflow = 118;    // "XDECI OVERFLOW"
constexpr int kExitStackFull = 119;    // more than kExitStackDepth exits set (SVC 14)
constexpr int kStoppedByUser = 120;    // ended from the debugger, a native routine interrupted
constexpr int kSourceErrors = 121;     // vmasm --run only: nothing ran
constexpr int kLimitMet = 122;         // --max-instructions, --max-seconds, --max-print-lines
constexpr int kSelfCheckFailed = 123;  // "F03 ECLDA"
// A native routine called by SVC 15 was interrupted before it returned: stopped as by Escape.
constexpr int kNativeInterrupted = kStoppedByUser;

struct Row {
  int first, last;      // the value, or a range of them
  const char* name;     // the constant's name above
  const char* meaning;  // one line, short enough for an 80-column --help
};

inline constexpr Row kTable[] = {
    {kNormalEnd, kNormalEnd, "kNormalEnd", "normal end (SVC 0, a return through R14, SVC 200)"},
    {kFirstProgramCheck, kLastProgramCheck, "program check",
     "the exit code of the program check that ended the run"},
    {kCommandLineError, kCommandLineError, "kCommandLineError", "a command-line error"},
    {kImageRefused, kImageRefused, "kImageRefused",
     "the image cannot be started (too large, short, ...)"},
    {kImageUnreadable, kImageUnreadable, "kImageUnreadable", "the image file cannot be read"},
    {kInternalError, kInternalError, "kInternalError", "an internal error of the run-time"},
    {kPrinterFailed, kPrinterFailed, "kPrinterFailed", "printer output could not be written"},
    {kDisplayFailed, kDisplayFailed, "kDisplayFailed", "the display could not be written"},
    {kFileNotWritten, kFileNotWritten, "kFileNotWritten",
     "a file the program left open could not be written out"},
    {kAssistFileError, kAssistFileError, "kAssistFileError",
     "an ASSIST file failed (ASSIST FILE ERROR)"},
    {kXdeciOverflow, kXdeciOverflow, "kXdeciOverflow", "XDECI met a number out of range"},
    {kExitStackFull, kExitStackFull, "kExitStackFull",
     "more than 4096 program-interrupt exits set (SVC 14)"},
    {kStoppedByUser, kStoppedByUser, "kStoppedByUser",
     "stopped before its end (Escape, end of keys, native code interrupted)"},
    {kSourceErrors, kSourceErrors, "kSourceErrors", "vmasm --run: errors in the source"},
    {kLimitMet, kLimitMet, "kLimitMet", "a --max-... limit was met (standard error says which)"},
    {kSelfCheckFailed, kSelfCheckFailed, "kSelfCheckFailed",
     "the start-up self-check failed (F03 ECLDA)"},
};

}  // namespace vm::status
