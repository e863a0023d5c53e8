// The process exit statuses of a run, for vmrun and vmasm --run: a plain list, one value per
// line. The program checks keep the exit codes the loop ends with (cpu/handler.h), so a script
// sees which check ended the run; the statuses the host adds lie above them.
#pragma once

#include "cpu/handler.h"

namespace vm::status {

constexpr int kNormalEnd = code::kNormalEnd;              // 0: SVC 0, or a return through R14
constexpr int kFirstProgramCheck = code::kOperation;      // 1
constexpr int kLastProgramCheck = code::kInvalidService;  // 0x13, an undefined service
constexpr int kAssistFileError = 120;  // "ASSIST FILE ERROR": an ASSIST file failed
constexpr int kXdeciOverflow = 121;    // "XDECI OVERFLOW": a number out of range
// A fault of the run-time ended the run: a handler result of no known kind reached the loop
// exit (a message on standard error says which).
constexpr int kInternalError = 122;
constexpr int kPrinterFailed = 123;     // a run that started lost printer output
constexpr int kDisplayFailed = 124;     // a run that started lost its display
constexpr int kCommandLineError = 125;  // also an image that cannot be started: nothing ran
constexpr int kSelfCheckFailed = 126;   // "F03 ECLDA": the image does not jump to the run-time

}  // namespace vm::status
