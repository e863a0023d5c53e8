#include "runtime/program_run.h"

#include <cstring>
#include <memory>

#include "host/standard_host.h"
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

int runImage(Host& host, std::span<const uint8_t> image, const std::vector<std::string>& tail,
             std::string_view imageName, std::FILE* errors) {
  std::unique_ptr<Machine> m = newMachine(&host);
  LoadError e = loadProgram(*m, image, commandTail(tail));
  if (e != LoadError::None) {
    std::fprintf(errors, "vmrun: %.*s %s\n", int(imageName.size()), imageName.data(),
                 loadErrorText(e));
    return kStatusNotStarted;
  }
  layRuntime(*m);
  return withLostOutput(startUp(*m), host);
}

int runProgram(const RunOptions& options, std::span<const uint8_t> image) {
  std::filesystem::path printer =
      options.printerFile.empty() ? options.directory / kDefaultPrinterFile : options.printerFile;
  std::unique_ptr<StandardHost> h = makeStandardHost(options.directory, printer);
  int status = runImage(h->host, image, options.tail, options.imageName, stderr);
  h->console.flush();
  h->printer.flush();
  if (status == status::kDisplayFailed)
    std::fprintf(stderr, "vmrun: cannot write the display: %s\n",
                 std::strerror(h->console.displayError()));
  return status;
}

}  // namespace vm
