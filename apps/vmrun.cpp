// vmrun: runs a System/370 program image. The command line, reading the image file, and the
// process exit status; the run itself is runImage's.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "host/standard_descriptors.h"
#include "runtime/exit_status.h"
#include "runtime/program_loader.h"
#include "runtime/run_options.h"
#include "standard_run.h"

namespace {

constexpr const char* kUsage =
    "usage: vmrun [--dir DIR] [--printer FILE] [--drive X=DIR]...\n"
    "             [--file NAME.EXT=PATH]... [--port-log FILE] [-q] IMAGE [TAIL...]\n";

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
    "  -q, --quiet     no closing line about where the print file went\n"
    "  -h, --help      show this help and exit\n"
    "  --version       show the version and exit\n"
    "  --              end of the options: the next word is IMAGE\n"
    "\n"
    "Options come before IMAGE; every word after it belongs to the tail. Standard\n"
    "output is the display, standard input the keyboard: a terminal is in raw mode\n"
    "for the run and given back however the run ends; a run in the background\n"
    "leaves it alone. A key (or SIGINT) during a run breaks into the debugger; a\n"
    "program check opens it with its report; Escape ends the run. ASSIST programs\n"
    "read ASSIST.DAT and print to ASSIST.PRN in DIR unless --file maps them; a run\n"
    "on a terminal that printed there ends with a line that says so.\n"
    "\n"
    "Exit status:\n"
    "  0      normal end (SVC 0, or a return through R14)\n"
    "  1-19   the exit code of the program check that ended the run\n"
    "  117    an ASSIST file failed (standard error names it)\n"
    "  118    XDECI met a number out of range\n"
    "  119    more than 4096 program-interrupt exits set\n"
    "  120    the run was stopped before its end (Escape, a native routine\n"
    "         interrupted)\n"
    "  121    vmasm --run: errors in the source, nothing ran\n"
    "  122    an internal error of the run-time\n"
    "  123    printer output could not be written\n"
    "  124    the display could not be written\n"
    "  125    a command-line error, or the image cannot be started\n"
    "  126    the start-up self-check failed (standard error says why)\n";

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
  constexpr std::string_view kFlags[] = {"--help", "-h", "--version"};
  std::vector<std::string> words(argv + 1, argv + argc);
  vm::ParsedRunOptions parsed = vm::parseRunOptions(words, {.image = true, .flags = kFlags});
  if (parsed.flag == "--help" || parsed.flag == "-h") {
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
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
    return vm::status::kCommandLineError;
  }
  return vm::runOnStandardHost(image, options);
}
