#include "runtime/program_run.h"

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
    return status::kCommandLineError;
  }
  layRuntime(m);
  return startUp(m);
}

}  // namespace vm
