// The options of a run as the commands take them: vmrun's whole command line, and the words
// after "--" of vmasm --run. One parser, so that both commands accept the same options with the
// same defaults and refuse the same mistakes with the same messages. Refusals are values: the
// parser neither throws nor ends the process.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "machine/limits.h"
#include "machine/run_report.h"

namespace vm {

// The printer file when none is named, in the default drive's directory.
constexpr const char* kDefaultPrinterFile = "PRINTER.PRN";

struct RunOptions {
  std::string command = "vmrun";          // the command that runs, for its messages
  std::string imageName;                  // the image file, for messages
  std::filesystem::path directory = ".";  // the default drive
  std::filesystem::path printerFile;      // as named with --printer; empty: the default
  std::filesystem::path portLogFile;      // --port-log: where I/O port traffic is recorded
  std::vector<std::string> tail;          // the words of the command tail
  // --profile assist: ASSIST's machine state and printout (runtime/course_run.h).
  bool assistProfile = false;
  std::filesystem::path printoutFile;  // --printout: the printout's file; empty: the display
  bool printoutText = false;           // --printout-form text: carriage control applied
  // Set by the commands, not by options: the program check's line on standard error (standard
  // input is not a terminal), the program's statements (vmasm --run), and the printout's
  // records that come before the run (vmasm's listing: carriage control and text).
  bool programCheckLine = false;
  std::vector<ListedStatement> statements;
  std::vector<std::pair<char, std::string>> printoutListing;
  bool printoutCarriageReturns = false;  // the printout on a raw terminal: CR before each LF
  // --drive X=DIR: drive letter X (B-Z, upper case) is the directory DIR.
  std::vector<std::pair<char, std::filesystem::path>> drives;
  // --file NAME.EXT=PATH: the default drive's file NAME.EXT (upper case) is the host file PATH.
  std::vector<std::pair<std::string, std::filesystem::path>> files;
  RunLimits limits;  // --max-instructions, --max-seconds, --max-print-lines
  // -q, --quiet: no closing line about where the print file went.
  bool quiet = false;
};

// Where printer output goes: the file named with --printer, otherwise kDefaultPrinterFile in
// the default drive's directory.
std::filesystem::path printerPath(const RunOptions& options);

// How a command lays out its words around the run options.
struct RunWords {
  bool image = true;                        // the first word after the options names the image
  std::span<const std::string_view> flags;  // the command's own flags (--help), among the options
};

struct ParsedRunOptions {
  RunOptions options;
  std::string flag;   // one of RunWords::flags, met among the options: nothing after it is read
  std::string error;  // not empty: the words are refused, for this reason (no command prefix)
};

// Parses the run options `--dir DIR`, `--printer FILE`, `--drive X=DIR`, `--file NAME.EXT=PATH`
// (the last two repeatable), `--port-log FILE`, `--max-instructions N`, `--max-seconds S`
// (processor time, up to three decimals), `--max-print-lines N`, `--profile assist|pc`,
// `--printout FILE`, `--printout-form records|text` (also as --dir=DIR, ...) and `-q`/`--quiet`
// up to the first word that is not one, or up to "--"; then the image (when `layout.image`)
// and the words of the tail. Options come first: every word after them belongs to the tail,
// even one that starts with "-". An empty value is refused. The named directory must exist, and a
// named printer file must be one that can be written: its directory exists and is writable, and it
// is not itself a directory or a file that cannot be written; so must a port log. A drive's
// directory must exist, and so must the directory of a mapped file; a mapped name must be one
// MS-DOS allows.
ParsedRunOptions parseRunOptions(std::span<const std::string> words, const RunWords& layout = {});

}  // namespace vm
