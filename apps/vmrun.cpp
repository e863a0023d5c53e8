// vmrun: runs a System/370 program image. The command line, reading the image file, and the
// process exit status; the run itself is runProgram's.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/program_loader.h"
#include "runtime/program_run.h"
#include "runtime/startup.h"

namespace {

// Not 2: the exit codes of program checks (1-19) are statuses of their own.
constexpr int kUsageError = 125;

constexpr const char* kUsage = "usage: vmrun [--dir DIR] [--printer FILE] IMAGE [TAIL...]\n";

constexpr const char* kHelp =
    "Runs a System/370 program image.\n"
    "\n"
    "  IMAGE           the program image, at most 32512 bytes; it is placed at storage\n"
    "                  address 0x0100\n"
    "  TAIL...         the words of the command tail, a blank before each, at most 126\n"
    "                  characters; the single word T keeps the debugger interactive\n"
    "  --dir DIR       directory of the default drive (default: the current directory)\n"
    "  --printer FILE  where printer output goes (default: PRINTER.PRN in DIR)\n"
    "  --help          show this help and exit\n"
    "  --version       show the version and exit\n"
    "  --              end of the options: the next word is IMAGE\n"
    "\n"
    "Options come before IMAGE; every word after it belongs to the tail. Standard output is\n"
    "the display, standard input the keyboard.\n"
    "\n"
    "Exit status: 0 normal end; 1-19 the exit code of the program check that ended the run;\n"
    "125 a command-line error, or the image cannot be started; 126 the start-up self-check\n"
    "failed.\n";

int usageError(const std::string& message) {
  std::fprintf(stderr, "vmrun: %s\n%sTry 'vmrun --help' for more information.\n", message.c_str(),
               kUsage);
  return kUsageError;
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

// "--name VALUE" or "--name=VALUE" at argv[i]; advances i past the value.
bool optionValue(int argc, char** argv, int& i, std::string_view name, std::string& value,
                 bool& missing) {
  std::string_view a = argv[i];
  if (a == name) {
    if (i + 1 >= argc) {
      missing = true;
      return true;
    }
    value = argv[++i];
    return true;
  }
  if (a.size() > name.size() && a.substr(0, name.size()) == name && a[name.size()] == '=') {
    value = std::string(a.substr(name.size() + 1));
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  vm::RunOptions options;
  std::string printer;
  std::string directory = ".";
  int i = 1;
  for (; i < argc; ++i) {
    std::string_view a = argv[i];
    bool missing = false;
    if (a == "--") {
      ++i;
      break;
    }
    if (a == "--help") {
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (a == "--version") {
      std::printf("vmrun %s\n", VMRUN_VERSION);
      return 0;
    }
    if (optionValue(argc, argv, i, "--dir", directory, missing) ||
        optionValue(argc, argv, i, "--printer", printer, missing)) {
      if (missing) return usageError(std::string(a) + " needs a value");
      continue;
    }
    if (a.size() > 1 && a[0] == '-') return usageError("unknown option '" + std::string(a) + "'");
    break;
  }
  if (i >= argc) return usageError("no program image named");

  std::error_code ec;
  if (!std::filesystem::is_directory(directory, ec))
    return usageError("--dir " + directory + ": no such directory");
  options.directory = directory;
  options.printerFile = printer.empty() ? options.directory / vm::kDefaultPrinterFile
                                        : std::filesystem::path(printer);
  options.imageName = argv[i];
  options.tail.assign(argv + i + 1, argv + argc);

  std::vector<uint8_t> image;
  if (!readImage(argv[i], image)) {
    std::fprintf(stderr, "vmrun: cannot read %s: %s\n", argv[i], std::strerror(errno));
    return vm::kStatusNotStarted;
  }
  return vm::runProgram(options, image);
}
