// vmasm: assembles a System/370 assembler source into a program image for vmrun, with an
// optional listing, or assembles it in memory and runs it at once as vmrun would; or shows the
// program of an image as assembler statements.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "asm/assembler.h"
#include "asm/disassembler.h"
#include "asm/image_writer.h"
#include "asm/job_deck.h"
#include "asm/listing.h"
#include "host/ending_signals.h"
#include "host/standard_descriptors.h"
#include "output_file.h"
#include "runtime/exit_status.h"
#include "runtime/run_options.h"
#include "standard_run.h"
#include "status_help.h"

namespace {

// Errors in the source, or an output that could not be written.
constexpr int kFailure = 1;

constexpr const char* kUsage =
    "usage: vmasm [--ascii] [--debug] [--direct] [-I DIR]... SOURCE [-o IMAGE] [-l LISTING]\n"
    "       vmasm --run [--ascii] [--debug] [--direct] [-I DIR]... [-l LISTING] SOURCE\n"
    "             [-- [--dir DIR] [--printer FILE] [--drive X=DIR]... [--file NAME.EXT=PATH]...\n"
    "                 [--port-log FILE] [TAIL...]]\n"
    "       vmasm --split DECK\n"
    "       vmasm --disassemble IMAGE\n";

constexpr const char* kHelp =
    "Assembles a System/370 assembler source into a program image for vmrun, or shows the\n"
    "program of an image as assembler statements.\n"
    "\n"
    "  SOURCE          the assembler source (fixed format, as HLASM reads it)\n"
    "  -o IMAGE        the image file (default: SOURCE with the extension .img)\n"
    "  -l LISTING      write the listing to LISTING\n"
    "  -I DIR          look for COPY members in DIR too (after the source's folder)\n"
    "  --split         write the source and the data cards of a job deck DECK as\n"
    "                  DECK.asm and DECK.dat beside it\n"
    "  --run           assemble in memory and run the image at once, as vmrun does; the\n"
    "                  words after -- are vmrun's options and the command tail\n"
    "  --ascii         C constants in ASCII and an untranslated console (header byte 5 = 0);\n"
    "                  the default is EBCDIC (byte 5 = 1)\n"
    "  --debug         the debugger is active from the start (header byte 4 = 1)\n"
    "  --direct        base-displacement fields hold direct addresses (header byte 3 = 1)\n"
    "  --disassemble   show the program of IMAGE as assembler statements on standard\n"
    "                  output: its header as comments, then address, object code and\n"
    "                  statement of each instruction where start-up places it\n"
    "  --help          show this help and exit\n"
    "  --version       show the version and exit\n"
    "\n"
    "A source may set the same options on a first line '*PROCESS ASCII,DEBUG,DIRECT'.\n"
    "A job deck (JCL with //SYSIN DD * and //FT05F001 DD *, or $JOB ... $ENTRY) is\n"
    "assembled from its source part; under --run its cards are XREAD's ASSIST.DAT.\n"
    "Errors and warnings go to standard error as SOURCE:LINE: error: message.\n"
    "\n"
    "Without --run: status 0 assembled; 1 errors in the source, or the image or the\n"
    "listing could not be written (with --disassemble: read or decoded); 64 a\n"
    "command-line error, also an output that would overwrite the source or another\n"
    "output. With --run, the status of the run (vmrun --help has its limits):\n";

// The folder of a job deck's cards under $TMPDIR (else /tmp), and its one file; kept in fixed
// storage so that an ending signal's cleanup can remove them.
char gCardFolder[4096];
char gCardFile[4096 + 16];

bool makeCardFolder() {
  const char* base = std::getenv("TMPDIR");
  if (!base || !*base) base = "/tmp";
  int n = std::snprintf(gCardFolder, sizeof gCardFolder, "%s/vmasm-cards-XXXXXX", base);
  if (n < 0 || size_t(n) >= sizeof gCardFolder || !::mkdtemp(gCardFolder)) {
    gCardFolder[0] = 0;
    return false;
  }
  std::snprintf(gCardFile, sizeof gCardFile, "%s/ASSIST.DAT", gCardFolder);
  return true;
}

// Async-signal-safe: unlink and rmdir only.
void removeCardFolder() {
  if (!gCardFolder[0]) return;
  ::unlink(gCardFile);
  ::rmdir(gCardFolder);
}

int usageError(const std::string& message) {
  std::fprintf(stderr, "vmasm: %s\n%sTry 'vmasm --help' for more information.\n", message.c_str(),
               kUsage);
  return vm::status::kCommandLineError;
}

struct Arguments {
  vmasm::AssemblyOptions options;
  bool run = false;
  bool disassemble = false;  // `source` names an image
  bool split = false;        // `source` names a job deck to split
  vmasm::IncludeFolders includes;
  std::string source, image, listing;
  vm::RunOptions runOptions;
};

// Why one of the outputs would be written over the source or over another output (the same
// file, also through a link), or "".
std::string outputOverInput(const Arguments& args) {
  struct File {
    const char* what;
    std::string path;
  };
  std::vector<File> files = {{"the source", args.source}};
  if (!args.image.empty()) files.push_back({"the image", args.image});
  if (!args.listing.empty()) files.push_back({"the listing", args.listing});
  if (args.run) files.push_back({"the printer file", vm::printerPath(args.runOptions).string()});
  for (size_t later = 1; later < files.size(); ++later)
    for (size_t earlier = 0; earlier < later; ++earlier) {
      std::error_code ec;
      if (std::filesystem::equivalent(files[later].path, files[earlier].path, ec))
        return std::string(files[later].what) + " " + files[later].path + " would overwrite " +
               files[earlier].what + " " + files[earlier].path;
    }
  return "";
}

int parseArguments(int argc, char** argv, Arguments& args) {
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--help") {
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      std::fputs(vmapp::exitStatusList().c_str(), stdout);
      std::exit(0);
    }
    if (a == "--version") {
      std::printf("vmasm %s\n", VMRUN_VERSION);
      std::exit(0);
    }
    if (a == "--ascii") {
      args.options.ascii = true;
    } else if (a == "--debug") {
      args.options.debug = true;
    } else if (a == "--direct") {
      args.options.direct = true;
    } else if (a == "--run") {
      args.run = true;
    } else if (a == "--disassemble") {
      args.disassemble = true;
    } else if (a == "--split") {
      args.split = true;
    } else if (a == "-I") {
      if (i + 1 >= argc || !*argv[i + 1]) return usageError("-I needs a folder");
      args.includes.emplace_back(argv[++i]);
    } else if (a == "-o" || a == "-l") {
      if (i + 1 >= argc) return usageError(std::string(a) + " needs a file name");
      if (argv[i + 1][0] == '\0') return usageError(std::string(a) + " has an empty value");
      (a == "-o" ? args.image : args.listing) = argv[++i];
    } else if (a == "--") {
      if (!args.run) return usageError("'--' passes vmrun options and belongs to --run");
      // The words after it are vmrun's options and the tail; the image is the source's.
      std::vector<std::string> words(argv + i + 1, argv + argc);
      vm::ParsedRunOptions parsed = vm::parseRunOptions(words, {.image = false, .flags = {}});
      if (!parsed.error.empty()) return usageError(parsed.error);
      args.runOptions = parsed.options;
      break;
    } else if (a.size() > 1 && a[0] == '-') {
      return usageError("unknown option '" + std::string(a) + "'");
    } else if (args.source.empty()) {
      args.source = std::string(a);
    } else {
      return usageError("more than one source named ('" + args.source + "', '" + std::string(a) +
                        "')");
    }
  }
  const vmasm::AssemblyOptions& o = args.options;
  if (args.disassemble &&
      (args.run || !args.image.empty() || !args.listing.empty() || o.ascii || o.debug || o.direct))
    return usageError("--disassemble takes an image and no other option");
  if (args.split && (args.run || args.disassemble || !args.image.empty() || !args.listing.empty() ||
                     o.ascii || o.debug || o.direct))
    return usageError("--split takes a job deck and no other option");
  if (args.source.empty())
    return usageError(args.disassemble ? "no image named"
                      : args.split     ? "no job deck named"
                                       : "no source named");
  args.runOptions.command = "vmasm";
  args.runOptions.imageName = args.source;
  if (args.run && !args.image.empty()) return usageError("-o and --run exclude each other");
  if (!args.run && !args.disassemble && args.image.empty())
    args.image = std::filesystem::path(args.source).replace_extension(".img").string();
  if (std::string clash = outputOverInput(args); !clash.empty()) return usageError(clash);
  return 0;
}

// Writes an output file; on failure says why, with the file removed.
bool writeOutput(const char* what, const std::string& path, std::string_view bytes) {
  int error = vmapp::writeOutputFile(path, bytes);
  if (error != 0)
    std::fprintf(stderr, "vmasm: cannot write %s %s: %s\n", what, path.c_str(),
                 std::strerror(error));
  return error == 0;
}

int disassemble(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), {});
  if (!in && !in.eof()) {
    std::fprintf(stderr, "vmasm: cannot read the image %s\n", path.c_str());
    return kFailure;
  }
  std::string text, error;
  if (!vmasm::disassembleImage(image, text, error)) {
    std::fprintf(stderr, "vmasm: %s: %s\n", path.c_str(), error.c_str());
    return kFailure;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : kFailure;
}

// Writes the two parts of a job deck beside it.
int splitDeck(const std::string& path) {
  std::string text;
  if (!vmasm::readSourceFile(path, text) || text.size() > vmasm::kMaxSourceBytes) {
    std::fprintf(stderr, "vmasm: cannot read the job deck %s\n", path.c_str());
    return kFailure;
  }
  vmasm::JobDeck deck = vmasm::splitJobDeck(text);
  if (!deck.isDeck || deck.source.empty()) {
    std::fprintf(stderr, "vmasm: %s is not a job deck (no //SYSIN DD * or $JOB card)\n",
                 path.c_str());
    return kFailure;
  }
  std::filesystem::path p(path);
  std::string source = std::filesystem::path(p).replace_extension(".asm").string();
  std::string cards = std::filesystem::path(p).replace_extension(".dat").string();
  for (const std::string& out : {source, cards}) {
    if (std::filesystem::exists(out)) {
      std::fprintf(stderr, "vmasm: %s exists; not overwritten\n", out.c_str());
      return kFailure;
    }
  }
  if (!writeOutput("the source", source, deck.source) ||
      !writeOutput("the cards", cards, deck.cards))
    return kFailure;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  vm::holdStandardDescriptors();
  Arguments args;
  if (int rc = parseArguments(argc, argv, args)) return rc;
  if (args.disassemble) return disassemble(args.source);
  if (args.split) return splitDeck(args.source);
  // Under --run, what stops the run before it starts (errors in the source, a listing that
  // cannot be written) has a status of its own, apart from the program checks.
  const int sourceFailure = args.run ? vm::status::kSourceErrors : kFailure;

  std::error_code ec;
  if (std::filesystem::is_directory(args.source, ec)) {
    std::fprintf(stderr, "%s: error: cannot read the source file: it is a directory\n",
                 args.source.c_str());
    return sourceFailure;
  }
  vmasm::Assembly assembly;
  vmasm::JobDeck deck;
  {
    std::string text;
    if (vmasm::readSourceFile(args.source, text) && text.size() <= vmasm::kMaxSourceBytes)
      deck = vmasm::splitJobDeck(text);
  }
  if (deck.isDeck) {
    for (const std::string& p : deck.problems)
      std::fprintf(stderr, "vmasm: %s: PARM option %s\n", args.source.c_str(), p.c_str());
    // Messages name the deck's file and its lines.
    vmasm::assemble(args.source, deck.numberedSource, args.options, assembly, args.includes);
  } else {
    vmasm::assembleFile(args.source, args.options, assembly, args.includes);
  }
  for (const vmasm::Diagnostic& d : assembly.diagnostics.items)
    std::fprintf(stderr, "%s\n", assembly.diagnostics.format(d).c_str());

  if (!args.listing.empty() &&
      !writeOutput("the listing", args.listing, vmasm::formatListing(assembly)))
    return sourceFailure;
  if (!assembly.ok()) return sourceFailure;

  std::vector<uint8_t> image = vmasm::programImage(assembly);
  if (args.run) {
    std::fflush(stderr);
    if (!deck.isDeck) return vm::runOnStandardHost(image, args.runOptions);
    // The cards go to XREAD from a private folder, mapped as the default drive's ASSIST.DAT; the
    // user's ASSIST.DAT stays as it is. The folder goes however the process ends.
    if (!makeCardFolder()) {
      std::fprintf(stderr, "vmasm: cannot make a temporary folder for the job deck's cards\n");
      return kFailure;
    }
    vm::atEndingSignal(removeCardFolder);
    if (vmapp::writeOutputFile(gCardFile, deck.cards) != 0) {
      std::fprintf(stderr, "vmasm: cannot write the job deck's cards to %s\n", gCardFile);
      removeCardFolder();
      return kFailure;
    }
    args.runOptions.files.emplace_back("ASSIST.DAT", std::filesystem::path(gCardFile));
    int status = vm::runOnStandardHost(image, args.runOptions);
    vm::removeEndingCleanup(removeCardFolder);
    removeCardFolder();
    return status;
  }
  if (!writeOutput("the image", args.image,
                   std::string_view(reinterpret_cast<const char*>(image.data()), image.size())))
    return kFailure;
  return 0;
}
