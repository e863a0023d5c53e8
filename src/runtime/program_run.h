// One run of a program image, as the vmrun command (and vmasm --run) performs it: the loader,
// start-up, the program, termination, on the host the caller gives. Returns the process exit
// status. The commands give the host of the standard streams (apps/standard_run.h), the
// benchmark a quiet one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>

#include "machine/machine.h"
#include "options/run_options.h"

namespace vm {

// Runs `image` with the options' command tail in `m`, a zeroed machine (newMachine) on the run's
// host. Returns status::kNormalEnd, the exit code of the program check that ended the run,
// status::kImageRefused when the image is refused, status::kCommandLineError when the tail is
// (a message on `errors` that names the command and the image), status::kSelfCheckFailed (the
// display has "F03 ECLDA"; `errors` says which image failed and where its first instruction leads),
// or the status the end of the run gives (runtime/end_of_run.h). The options' limits bound the run;
// an ending signal that ends the process during it first writes out what the run gathered. A
// command that defers the first request to end (deferEndingSignals) finishes it afterwards
// (finishEndingSignal). The machine is left as the run ended, for a caller that looks at it.
int runImage(Machine& m, std::span<const uint8_t> image, const RunOptions& options,
             std::FILE* errors);

}  // namespace vm
