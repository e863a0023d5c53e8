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
#include "runtime/exit_status.h"
#include "runtime/program_loader.h"
#include "runtime/run_options.h"
#include "standard_run.h"
#include "status_help.h"

namespace {

constexpr const char* kUsage =
    "usage: vmrun [--dir DIR] [--printer FILE] [--drive X=DIR]... [--file NAME.EXT=PATH]...\n"
    "             [--port-log FILE] [--max-instructions N] [--max-seconds S]\n"
    "             [--max-print-lines N] [--profile assist [--printout FILE]\n"
    "             [--printout-form text]] IMAGE [TAIL...]\n";

constexpr const char* kHelp =
    "Runs a System/370 program image.\n"
    "\n"
    "  IMAGE           the program image, at most 32512 bytes; it is placed at storage\n"
    "                  address 0x0100\n"
    "  TAIL...         the words of the command tail, a blank before each, at most 126\n"
    "                  characters; the single word T starts the run in the debugger\n"
    "  --dir DIR       directory of the default drive (default: the current directory)\n"
    "  --printer FILE  where printer output goes (default: PRINTER.PRN in DIR)\n"
    "  --drive X=DIR   drive X: (B-Z) is the directory DIR (repeatable)\n"
    "  --file NAME.EXT=PATH  the default drive's file NAME.EXT is the host file PATH\n"
    "                  (repeatable), e.g. --file ASSIST.DAT=cards.txt\n"
    "  --port-log FILE record every I/O port access (SVC 21, 22, native code) in FILE\n"
    "  --max-instructions N  stop the run after N instructions\n"
    "  --max-seconds S stop the run after S seconds of processor time (e.g. 2.5)\n"
    "  --max-print-lines N  stop the run after N records of ASSIST.PRN\n"
    "  --profile assist  run as ASSIST on a mainframe: its registers and storage at start,\n"
    "                  System/360 alignment, and its printout (run frame, XPRNT lines, XSNAP,\n"
    "                  completion dump) on standard output; at most 10000000 instructions\n"
    "                  unless --max-instructions says otherwise (docs/assist-profile.md)\n"
    "  --printout FILE the printout to FILE instead\n"
    "  --printout-form text  carriage control applied (blank lines, form feeds), not written\n"
    "  --help          show this help and exit\n"
    "  --version       show the version and exit\n"
    "  --              end of the options: the next word is IMAGE\n"
    "\n"
    "Options come before IMAGE; every word after it belongs to the tail. Standard output is\n"
    "the display, standard input the keyboard: a terminal is in raw mode for the run and given\n"
    "back however the run ends; a run in the background leaves it alone and reads no keys. A\n"
    "key (or SIGINT) during a run breaks into the debugger; a program check opens it with its\n"
    "report; Escape ends the run. When standard input is not a terminal, a program check\n"
    "also writes one line on standard error: its code, its name and the PSW's address.\n"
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
  bytes.resize(vm::kMaxImageSize + 1);
  size_t n = std::fread(bytes.data(), 1, bytes.size(), f);
  bool failed = std::ferror(f) != 0;
  int error = errno;
  std::fclose(f);
  errno = error;
  bytes.resize(n);
  return !failed;
}

}  // namespace

int main(int argc, char** argv) {
  vm::holdStandardDescriptors();
  constexpr std::string_view kFlags[] = {"--help", "--version"};
  std::vector<std::string> words(argv + 1, argv + argc);
  vm::ParsedRunOptions parsed = vm::parseRunOptions(words, {.image = true, .flags = kFlags});
  if (parsed.flag == "--help") {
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
