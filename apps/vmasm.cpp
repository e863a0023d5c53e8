// vmasm: assembles a System/370 assembler source into a program image for vmrun, with an
// optional listing, or assembles it in memory and runs it at once as vmrun would; or shows the
// program of an image as assembler statements.
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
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
#include "host/file_mapping.h"
#include "host/posix_file_system.h"
#include "runtime/exit_status.h"
#include "runtime/run_options.h"
#include "standard_run.h"

namespace {

// Errors in the source, or an output that could not be written.
constexpr int kFailure = 1;

constexpr const char* kUsage =
    "usage: vmasm [--ascii] [--debug] [--direct] [-I DIR]... SOURCE [-o IMAGE] [-l LISTING]\n"
    "       vmasm --run [--ascii] [--debug] [--direct] [-I DIR]... [-l LISTING] SOURCE\n"
    "             [-- [--dir DIR] [--printer FILE] [TAIL...]]\n"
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
    "Exit status: 0 assembled (with --run: vmrun's status: 0 normal end, 1-19 the program\n"
    "check that ended the run, 122-124 an internal error, lost printer output, a lost display,\n"
    "125 image refused, 126 self-check failed); 1 errors in the\n"
    "source, or the image could not be written (with --disassemble: read or decoded);\n"
    "125 a command-line error.\n";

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

int parseArguments(int argc, char** argv, Arguments& args) {
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--help") {
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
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
  return 0;
}

bool writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return bool(out);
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
  if (!writeText(source, deck.source) || !writeText(cards, deck.cards)) {
    std::fprintf(stderr, "vmasm: cannot write %s and %s\n", source.c_str(), cards.c_str());
    return kFailure;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  if (int rc = parseArguments(argc, argv, args)) return rc;
  if (args.disassemble) return disassemble(args.source);
  if (args.split) return splitDeck(args.source);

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

  if (!args.listing.empty() && !writeText(args.listing, vmasm::formatListing(assembly))) {
    std::fprintf(stderr, "vmasm: cannot write the listing %s\n", args.listing.c_str());
    return kFailure;
  }
  if (!assembly.ok()) return kFailure;

  if (args.run) {
    std::fflush(stderr);
    if (!deck.isDeck) return vm::runOnStandardHost(vmasm::programImage(assembly), args.runOptions);
    // The cards go to XREAD from a private folder; the user's ASSIST.DAT stays as it is.
    char pattern[] = "/tmp/vmasm-cards-XXXXXX";
    if (!::mkdtemp(pattern) || !writeText(std::string(pattern) + "/ASSIST.DAT", deck.cards)) {
      std::fprintf(stderr, "vmasm: cannot write the job deck's cards to a temporary file\n");
      return kFailure;
    }
    std::unique_ptr<vm::PosixFileSystem> cards;
    std::unique_ptr<vm::FileMapping> mapping;
    int status = vm::runOnStandardHost(
        vmasm::programImage(assembly), args.runOptions, [&](vm::FileSystem& drive) {
          cards = std::make_unique<vm::PosixFileSystem>(pattern);
          mapping = std::make_unique<vm::FileMapping>(drive, *cards, "ASSIST.DAT");
          return static_cast<vm::FileSystem*>(mapping.get());
        });
    mapping.reset();
    cards.reset();
    std::error_code ec;
    std::filesystem::remove_all(pattern, ec);
    return status;
  }

  std::string image = args.image;
  if (image.empty()) image = std::filesystem::path(args.source).replace_extension(".img").string();
  if (!vmasm::writeImage(assembly, image)) {
    std::fprintf(stderr, "vmasm: cannot write the image %s\n", image.c_str());
    return kFailure;
  }
  return 0;
}
