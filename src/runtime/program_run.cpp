#include "runtime/program_run.h"

#include <memory>

#include "host/standard_host.h"
#include "runtime/program_loader.h"
#include "runtime/startup.h"

namespace vm {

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
  return startUp(*m);
}

int runProgram(const RunOptions& options, std::span<const uint8_t> image) {
  std::filesystem::path printer =
      options.printerFile.empty() ? options.directory / kDefaultPrinterFile : options.printerFile;
  std::unique_ptr<StandardHost> h = makeStandardHost(options.directory, printer);
  int status = runImage(h->host, image, options.tail, options.imageName, stderr);
  h->console.flush();
  h->printer.flush();
  return status;
}

}  // namespace vm
