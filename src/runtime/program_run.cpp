#include "runtime/program_run.h"

#include <memory>

#include "host/file_printer.h"
#include "machine/exit_status.h"
#include "runtime/course_run.h"
#include "runtime/end_of_run.h"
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
  RunReport report;
  report.command = options.command;
  report.programCheckLine = options.programCheckLine;
  report.statements = options.statements;
  CourseRun course;
  std::unique_ptr<FilePrinter> printoutFile;
  std::unique_ptr<ConsolePrintout> display;
  if (options.assistProfile) {
    if (!options.printoutFile.empty()) {
      printoutFile = std::make_unique<FilePrinter>(options.printoutFile, options.command);
      course.out = printoutFile.get();
    } else {
      display = std::make_unique<ConsolePrintout>(m.host->console, options.printoutCarriageReturns);
      course.out = display.get();
    }
    course.textForm = options.printoutText;
    for (const auto& [name, path] : options.files) course.printFile |= name == "ASSIST.PRN";
    for (const auto& [control, text] : options.printoutListing)
      printCourseLine(course, control, text);
    report.course = &course;
  }
  m.report = &report;
  m.command = options.command.c_str();
  m.limits = options.limits;
  if (options.assistProfile && m.limits.instructions == 0)
    m.limits.instructions = kCourseInstructionLimit;
  watchForEndingSignals(m);
  int status = startUp(m);
  stopWatchingForEndingSignals();
  if (course.out) course.out->flush();
  if (printoutFile && printoutFile->failed() && status <= status::kLastProgramCheck)
    status = status::kPrinterFailed;
  m.report = nullptr;
  if (status == status::kSelfCheckFailed)
    std::fprintf(errors,
                 "%s: %s failed the start-up self-check: its first instruction leads to 0x%04X, "
                 "not to the run-time at 0x%04X\n",
                 options.command.c_str(), options.imageName.c_str(), runtimeEntry(m.s()),
                 kRuntimeOrigin);
  // An ASSIST file failed: beside the run-time's own lines on the display, which file and where.
  if (!m.assistNote.empty())
    std::fprintf(errors, "%s: %s\n", options.command.c_str(), m.assistNote.c_str());
  return status;
}

}  // namespace vm
