// vmrun: runs a System/370 program image. The command line, reading the image file, and the
// process exit status; the run itself is runImage's.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "debugger/debugger_commands.h"
#include "host/standard_descriptors.h"
#include "machine/exit_status.h"
#include "options/run_options.h"
#include "runtime/program_loader.h"
#include "standard_run.h"
#include "status_help.h"

namespace {

constexpr const char* kUsage =
    "usage: vmrun [--dir DIR] [--printer FILE] [--drive X=DIR]...\n"
    "             [--file NAME.EXT=PATH]... [--port-log FILE] [--max-instructions N]\n"
    "             [--max-seconds S] [--max-print-lines N]\n"
    "             [--profile assist [--printout FILE] [--printout-form text]] [-q]\n"
    "             IMAGE [TAIL...]\n";

constexpr const char* kHelp =
    "Runs a System/370 program image.\n"
    "\n"
    "  IMAGE           the program image, at most 32512 bytes, placed at 0x0100\n"
    "  TAIL...         the words of the command tail, a blank before each, at most\n"
    "                  126 characters; the single word T starts the run in the\n"
    "                  debugger\n"
    "  --dir DIR       directory of the default drive (default: the current one)\n"
    "  --printer FILE  where printer output goes (default: PRINTER.PRN in DIR)\n"
    "  --drive X=DIR   drive X: (B-Z) is the directory DIR (repeatable)\n"
    "  --file NAME.EXT=PATH  the default drive's file NAME.EXT is the host file\n"
    "                  PATH (repeatable), e.g. --file ASSIST.DAT=cards.txt\n"
    "  --port-log FILE record every I/O port access (SVC 21, 22, native code)\n"
    "  --max-instructions N  stop the run after N instructions\n"
    "  --max-seconds S stop the run after S seconds of processor time (e.g. 2.5)\n"
    "  --max-print-lines N  stop the run after N records of ASSIST.PRN\n"
    "  --profile assist  run as ASSIST on a mainframe: its registers and storage at\n"
    "                  start, System/360 alignment, and its printout (run frame,\n"
    "                  XPRNT lines, XSNAP, completion dump) on standard output; at\n"
    "                  most 10000000 instructions unless --max-instructions says\n"
    "                  otherwise (docs/assist-profile.md)\n"
    "  --printout FILE the printout to FILE instead\n"
    "  --printout-form text  carriage control applied (blank lines, form feeds), not\n"
    "                  written\n"
    "  -q, --quiet     no closing line about where the print file went\n"
    "  -h, --help      show this help and exit\n"
    "  --version       show the version and exit\n"
    "  --              end of the options: the next word is IMAGE\n"
    "\n"
    "Options come before IMAGE; every word after it belongs to the tail. Standard\n"
    "output is the display, standard input the keyboard: a terminal is in raw mode\n"
    "for the run and given back however the run ends; a run in the background\n"
    "leaves it alone. A key (or SIGINT) during a run breaks into the debugger; a\n"
    "program check opens it with its report; Escape, or Ctrl-C at its prompt, ends\n"
    "the run. When standard input is not a terminal, a program check also writes\n"
    "one line on standard error: its code, its name and the PSW's address. ASSIST\n"
    "programs read ASSIST.DAT and print to ASSIST.PRN in DIR unless --file maps\n"
    "them; a run on a terminal that printed there ends with a line that says so.\n"
    "\n"
    "Limits, none by default: --max-instructions N ends the run before its N+1st\n"
    "instruction, --max-seconds S once the run has used S seconds of processor\n"
    "time (user and system: waiting for keys does not count), --max-print-lines N\n"
    "before the N+1st record of the print file ASSIST.PRN. A limit met ends the run\n"
    "as every end does: files written out, one message on standard error, the\n"
    "status below. SIGTERM, SIGHUP and SIGQUIT end the run the same way; the\n"
    "process then ends by the signal.\n"
    "\n";

int usageError(const std::string& message) {
  std::fprintf(stderr, "vmrun: %s\n%sTry 'vmrun --help' for more information.\n", message.c_str(),
               kUsage);
  return vm::status::kCommandLineError;
}

// Reads at most one byte more than an image may hold, so that any file is read in bounded time.
bool readImage(const char* path, std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  // The extra byte keeps an oversized file recognisable by its length: with the limit of 32512
  // from the help text, a file of 40000 bytes comes back as 32513 and one of 300 as 300. This
  // function still returns true for both.
  bytes.resize(vm::kMaxImageSize + 1);
  size_t n = std::fread(bytes.data(), 1, bytes.size(), f);
  // ferror needs the stream still open, and errno is saved because fclose may overwrite it; main
  // takes the reason for its message from errno after a false result.
  bool failed = std::ferror(f) != 0;
  int error = errno;
  std::fclose(f);
  errno = error;
  // Cuts the buffer to what was read. An empty file therefore gives an empty vector and true, as
  // no read error occurred.
  bytes.resize(n);
  return !failed;
}

}  // namespace

int main(int argc, char** argv) {
  vm::holdStandardDescriptors();
  constexpr std::string_view kFlags[] = {"--help", "-h", "--version"};
  std::vector<std::string> words(argv + 1, argv + argc);
  vm::ParsedRunOptions parsed = vm::parseRunOptions(words, {.image = true, .flags = kFlags});
  if (parsed.flag == "--help" || parsed.flag == "-h") {
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
    // The debugger's keys that H does not list, from its command table.
    std::fputs("Debugger keys besides those H lists:\n", stdout);
    for (const vm::Command* c = vm::commandsBegin(); c != vm::commandsEnd(); ++c)
      if (c->note) std::printf("  %s\n", c->note);
    std::fputs("\n", stdout);
    std::fputs(vmapp::exitStatusList().c_str(), stdout);
    return 0;
  }
  if (parsed.flag == "--version") {
    std::printf("vmrun %s\n", VMRUN_VERSION);
    return 0;
  }
  if (!parsed.error.empty()) return usageError(parsed.error);

  const vm::RunOptions& options = parsed.options;
  std::vector<uint8_t> image;
  if (!readImage(options.imageName.c_str(), image)) {
    std::fprintf(stderr, "vmrun: cannot read %s: %s\n", options.imageName.c_str(),
                 std::strerror(errno));
    return vm::status::kImageUnreadable;
  }
  return vm::runOnStandardHost(image, options);
}
