// One run of a program image, as the vmrun command (and vmasm --run) performs it: the loader,
// start-up, the program, termination, on the host the caller gives. Returns the process exit
// status. The commands give the host of the standard streams (apps/standard_run.h), the
// benchmark a quiet one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>

#include "runtime/machine.h"
#include "runtime/run_options.h"

namespace vm {

// Runs `image` with the options' command tail in `m`, a zeroed machine (newMachine) on the run's
// host. Returns status::kNormalEnd, the exit code of the program check that ended the run,
// status::kCommandLineError when the image or the tail is refused (a message on `errors` that
// names the command and the image), or status::kSelfCheckFailed (the display has "F03 ECLDA";
// `errors` says which image failed and where its first instruction leads). A run that started and
// lost output ends with the status of that instead of its own: status::kDisplayFailed when the
// display could not be written (the report of a program check was lost with it), else
// status::kPrinterFailed. The machine is left as the run ended, for a caller that looks at it.
int runImage(Machine& m, std::span<const uint8_t> image, const RunOptions& options,
             std::FILE* errors);

}  // namespace vm
