// The run of vmrun and vmasm --run: runImage on the host of the standard streams (the display
// and the keyboard), the printer file of the options, the local clock and the options' default
// drive. Kept with the commands: the machine's library and the benchmark need no real host.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "assist/assist_files.h"
#include "host/ending_signals.h"
#include "host/error_message.h"
#include "host/standard_host.h"
#include "machine/exit_status.h"
#include "options/run_options.h"
#include "runtime/program_run.h"

namespace vm {

// The closing line of a run on a terminal that printed to the default drive's print file, which
// the display does not show: where the lines went and how many. "" when the display is not a
// terminal, with --quiet, when --file maps the print file (the user named it), and under
// --profile assist (the lines are in the printout).
inline std::string printFileWhere(const Machine& m, const RunOptions& options) {
  if (m.printRecords == 0 || options.quiet || options.assistProfile || !::isatty(STDOUT_FILENO))
    return "";
  std::string name = assistFileName(m, kAssistOutputBlock);
  for (const auto& [mapped, path] : options.files)
    if (mapped == name) return "";
  std::string lines = std::to_string(m.printRecords) + (m.printRecords == 1 ? " line" : " lines");
  std::string folder =
      options.directory == "." ? std::string("the current directory") : options.directory.string();
  return options.command + ": " + lines + " written to " + name + " in " + folder + "\n";
}

inline int runOnStandardHost(std::span<const uint8_t> image, RunOptions options) {
  // Where no one reads the display, a program check also says itself on standard error.
  options.programCheckLine = !::isatty(STDIN_FILENO);
  std::unique_ptr<StandardHost> h =
      makeStandardHost(options.directory, printerPath(options), options.command);
  // A raw terminal returns no carriage at a line feed: the printout's lines then end CR LF.
  options.printoutCarriageReturns = h->console.interactive() && ::isatty(STDOUT_FILENO);
  for (const auto& [letter, directory] : options.drives) h->mapDrive(letter, directory);
  for (const auto& [name, path] : options.files) h->mapFile(name, path);
  // The port log, a file like the printer's, created at the first port access.
  std::unique_ptr<FilePrinter> portLog;
  if (!options.portLogFile.empty()) {
    portLog = std::make_unique<FilePrinter>(options.portLogFile, options.command);
    h->host.portLog = portLog.get();
  }
  std::unique_ptr<Machine> m = newMachine(&h->host);
  // The run's messages are collected, then written on a clean line of the terminal.
  char* collected = nullptr;
  size_t collectedLength = 0;
  std::FILE* errors = open_memstream(&collected, &collectedLength);
  // The first request to end (SIGTERM, ...) is left to the run, which ends itself cleanly.
  deferEndingSignals(true);
  int status = runImage(*m, image, options, errors ? errors : stderr);
  deferEndingSignals(false);
  if (errors) {
    std::fclose(errors);
    h->console.flush();
    if (collectedLength > 0) errorMessage(std::string_view(collected, collectedLength));
    std::free(collected);
  }
  h->console.flush();
  h->printer.flush();
  if (portLog) portLog->flush();
  if (std::string where = printFileWhere(*m, options); !where.empty()) errorMessage(where);
  // A signal asked the run to end: all is written out, and the process ends by that signal.
  finishEndingSignal();
  return status;
}

}  // namespace vm
