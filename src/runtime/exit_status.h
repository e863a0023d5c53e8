// The process exit statuses of a run, for vmrun and vmasm --run: a plain list, one value per
// line. The program checks keep the exit codes the loop ends with (cpu/handler.h), so a script
// sees which check ended the run; the statuses the host adds lie above them.
#pragma once

#include "cpu/handler.h"

namespace vm::status {

constexpr int kNormalEnd = code::kNormalEnd;              // 0: SVC 0, or a return through R14
constexpr int kFirstProgramCheck = code::kOperation;      // 1
constexpr int kLastProgramCheck = code::kInvalidService;  // 0x13, an undefined service
constexpr int kAssistFileError = 117;  // "ASSIST FILE ERROR": an ASSIST file failed
constexpr int kXdeciOverflow = 118;    // "XDECI OVERFLOW": a number out of range
// The user ended the run from the debugger (Escape) before the program ended.
constexpr int kStoppedByUser = 120;
// vmasm --run only: nothing ran, for errors in the source or a listing that could not be
// written (vmasm without --run ends with 1 for them).
constexpr int kSourceErrors = 121;
// A fault of the run-time ended the run: a handler result of no known kind reached the loop
// exit (a message on standard error says which).
constexpr int kInternalError = 122;
// A native routine called by SVC 15 was interrupted before it returned (Ctrl-C, or the run was
// asked to end): the run was stopped before its end, as by Escape.
constexpr int kNativeInterrupted = kStoppedByUser;
// SVC 14 would set more program-interrupt exits than kExitStackDepth (runtime/machine.h).
constexpr int kExitStackFull = 119;
constexpr int kPrinterFailed = 123;     // a run that started lost printer output
constexpr int kDisplayFailed = 124;     // a run that started lost its display
constexpr int kCommandLineError = 125;  // also an image that cannot be started: nothing ran
constexpr int kSelfCheckFailed = 126;   // "F03 ECLDA": the image does not jump to the run-time

}  // namespace vm::status
