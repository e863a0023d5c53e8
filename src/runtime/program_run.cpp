#include "runtime/program_run.h"

#include "runtime/end_of_run.h"
#include "runtime/exit_status.h"
#include "runtime/program_loader.h"
#include "runtime/startup.h"

namespace vm {

int runImage(Machine& m, std::span<const uint8_t> image, const RunOptions& options,
             std::FILE* errors) {
  LoadError e = loadProgram(m, image, commandTail(options.tail));
  if (e != LoadError::None) {
    std::fprintf(errors, "%s: %s %s\n", options.command.c_str(), options.imageName.c_str(),
                 loadErrorText(e));
    return e == LoadError::TailTooLong ? status::kCommandLineError : status::kImageRefused;
  }
  layRuntime(m);
  m.command = options.command.c_str();
  m.limits = options.limits;
  watchForEndingSignals(m);
  int status = startUp(m);
  stopWatchingForEndingSignals();
  if (status == status::kSelfCheckFailed)
    std::fprintf(errors,
                 "%s: %s failed the start-up self-check: its first instruction leads to 0x%04X, "
                 "not to the run-time at 0x%04X\n",
                 options.command.c_str(), options.imageName.c_str(), runtimeEntry(m.s()),
                 kRuntimeOrigin);
  return status;
}

}  // namespace vm
