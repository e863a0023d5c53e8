#include "runtime/program_run.h"

#include "runtime/exit_status.h"
#include "runtime/program_loader.h"
#include "runtime/startup.h"

namespace vm {

namespace {

// The status of a run that started, or of the output it lost.
int withLostOutput(int status, Host& host) {
  if (status > status::kLastProgramCheck) return status;
  host.console->flush();
  if (host.printer) host.printer->flush();
  if (host.console->displayFailed()) return status::kDisplayFailed;
  if (host.printer && host.printer->failed()) return status::kPrinterFailed;
  return status;
}

}  // namespace

int runImage(Machine& m, std::span<const uint8_t> image, const RunOptions& options,
             std::FILE* errors) {
  LoadError e = loadProgram(m, image, commandTail(options.tail));
  if (e != LoadError::None) {
    std::fprintf(errors, "%s: %s %s\n", options.command.c_str(), options.imageName.c_str(),
                 loadErrorText(e));
    return status::kCommandLineError;
  }
  layRuntime(m);
  int status = startUp(m);
  if (status == status::kSelfCheckFailed)
    std::fprintf(errors,
                 "%s: %s failed the start-up self-check: its first instruction leads to 0x%04X, "
                 "not to the run-time at 0x%04X\n",
                 options.command.c_str(), options.imageName.c_str(), runtimeEntry(m.s()),
                 kRuntimeOrigin);
  // An ASSIST file failed: beside the run-time's own lines on the display, which file and where.
  if (!m.assistNote.empty())
    std::fprintf(errors, "%s: %s\n", options.command.c_str(), m.assistNote.c_str());
  return withLostOutput(status, *m.host);
}

}  // namespace vm
