// The run of vmrun and vmasm --run: runImage on the host of the standard streams (the display
// and the keyboard), the printer file of the options, the local clock and the options' default
// drive. Kept with the commands: the machine's library and the benchmark need no real host.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <type_traits>

#include "host/standard_host.h"
#include "runtime/exit_status.h"
#include "runtime/program_run.h"
#include "runtime/run_options.h"

namespace vm {

// `wrapDrive`, when given, returns the file system to use over the options' default drive.
template <typename Wrap = std::nullptr_t>
int runOnStandardHost(std::span<const uint8_t> image, const RunOptions& options,
                      Wrap wrapDrive = nullptr) {
  std::unique_ptr<StandardHost> h =
      makeStandardHost(options.directory, printerPath(options), options.command);
  if constexpr (!std::is_same_v<Wrap, std::nullptr_t>) h->host.files = wrapDrive(h->files);
  std::unique_ptr<Machine> m = newMachine(&h->host);
  int status = runImage(*m, image, options, stderr);
  h->console.flush();
  h->printer.flush();
  if (status == status::kDisplayFailed)
    std::fprintf(stderr, "%s: cannot write the display: %s\n", options.command.c_str(),
                 std::strerror(h->console.displayError()));
  return status;
}

}  // namespace vm
