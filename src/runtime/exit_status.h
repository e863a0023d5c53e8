// The process exit statuses of a run (vmrun, vmasm --run), as README "Exit status" lists them.
#pragma once

namespace vm::status {

constexpr int kNormalEnd = 0;
// 1-0x13: the exit code of the program check that ended the run.
constexpr int kFirstProgramCheck = 0x01;
constexpr int kLastProgramCheck = 0x13;
// A fault of the run-time ended the run: a handler result of no known kind reached the loop
// exit (a message on standard error says which).
constexpr int kInternalError = 122;
// A run that started lost output: printer output could not be written.
constexpr int kPrinterFailed = 123;
// A run that started lost output: the display could not be written.
constexpr int kDisplayFailed = 124;
// A command-line error, or the image cannot be started.
constexpr int kNotStarted = 125;
constexpr int kSelfCheckFailed = 126;

}  // namespace vm::status
