// vmasm: assembles a System/370 assembler source into a program image for vmrun, with an
// optional listing, or assembles it in memory and runs it at once as vmrun would; or shows the
// program of an image as assembler statements.
#include <fcntl.h>
#include <malloc.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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
#include "asm/assist_listing.h"
#include "asm/disassembler.h"
#include "asm/image_writer.h"
#include "asm/job_deck.h"
#include "asm/listing.h"
#include "asm/statement_fields.h"
#include "host/ending_signals.h"
#include "host/file_printer.h"
#include "host/standard_descriptors.h"
#include "machine/exit_status.h"
#include "options/run_options.h"
#include "output_file.h"
#include "runtime/course_run.h"
#include "standard_run.h"
#include "status_help.h"

namespace {

// Errors in the source, or an output that could not be written.
constexpr int kFailure = 1;

constexpr const char* kUsage =
    "usage: vmasm [--ascii] [--debug] [--direct] [--profile assist [--error-limit N]]\n"
    "             [-I DIR]... SOURCE [-o IMAGE] [-l LISTING]\n"
    "       vmasm --run [--ascii] [--debug] [--direct] [-I DIR]... [-l LISTING] [-q]\n"
    "             [--profile assist [--printout FILE] [--printout-form text]\n"
    "             [--error-limit N]] SOURCE\n"
    "             [-- [--dir DIR] [--printer FILE] [--drive X=DIR]...\n"
    "             [--file NAME.EXT=PATH]... [--port-log FILE] [--max-instructions N]\n"
    "             [--max-seconds S] [--max-print-lines N] [-q] [TAIL...]]\n"
    "       vmasm --split DECK\n"
    "       vmasm --disassemble IMAGE\n";

constexpr const char* kHelp =
    "Assembles a System/370 assembler source into a program image for vmrun, or\n"
    "shows the program of an image as assembler statements.\n"
    "\n"
    "  SOURCE          the assembler source (fixed format, as HLASM reads it);\n"
    "                  - reads standard input\n"
    "  -o IMAGE        the image file (default: SOURCE with the extension .img);\n"
    "                  - is standard output\n"
    "  -l LISTING      write the listing to LISTING; - is standard output\n"
    "  -I DIR          look for COPY members in DIR too (after the source's\n"
    "                  folder), and for macros the source does not define\n"
    "                  (DIR/NAME.mac, NAME.MAC or NAME, ahead of the built-in macros)\n"
    "  --maclib DIR    the same as -I DIR\n"
    "  --sysparm TEXT  the value of &SYSPARM (at most 255 characters)\n"
    "  --split         write the source and the data cards of a job deck DECK as\n"
    "                  DECK.asm and DECK.dat beside it\n"
    "  --run           assemble in memory and run the image at once, as vmrun\n"
    "                  does; the words after -- are vmrun's options (--dir,\n"
    "                  --printer, --drive, --file, --port-log, -q) and the tail\n"
    "  -q, --quiet     under --run: no closing line about where the print file went\n"
    "  --profile assist  as ASSIST on a mainframe: storage the program does not set\n"
    "                  is X'F5' and a statement in error is zeros; with --run also\n"
    "                  its registers at start, System/360 alignment, and its\n"
    "                  printout (listing, run frame, XSNAP, completion dump) on\n"
    "                  standard output (docs/assist-profile.md)\n"
    "  --printout FILE the printout to FILE instead\n"
    "  --printout-form text  carriage control applied (blank lines, form feeds),\n"
    "                  not written\n"
    "  --error-limit N the program runs unless more than N errors are counted\n"
    "                  (default 0)\n"
    "  --ascii         C constants in ASCII, an untranslated console (header byte\n"
    "                  5 = 0); the default is EBCDIC (byte 5 = 1)\n"
    "  --debug         the debugger is active from the start (header byte 4 = 1)\n"
    "  --direct        base-displacement fields hold direct addresses (byte 3 = 1)\n"
    "  --disassemble   show the program of IMAGE as assembler statements: its\n"
    "                  header as comments, then address, object code and statement\n"
    "  -h, --help      show this help and exit\n"
    "  --version       show the version and exit\n"
    "\n"
    "A source may set the same options on a first line '*PROCESS ASCII,DEBUG'.\n"
    "A job deck (JCL with //SYSIN DD * and //FT05F001 DD *, or $JOB ... $ENTRY) is\n"
    "assembled from its source part; under --run its cards are XREAD's ASSIST.DAT.\n"
    "Errors and warnings go to standard error as SOURCE:LINE:COLUMN: error: text.\n"
    "\n"
    "Without --run:\n"
    "  0      assembled\n"
    "  1      errors in the source, or the image or the listing could not be\n"
    "         written (with --disassemble: read or decoded)\n"
    "  64     a command-line error, also an output over the source or another\n"
    "         output\n"
    "With --run, the status of the run (vmrun --help has its limits):\n";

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
  vmasm::MacroSettings macros;
  std::string source, image, listing;
  bool quiet = false;
  vm::RunOptions runOptions;
  bool assistProfile = false;
  std::string printout;
  bool printoutText = false;
  int errorLimit = 0;
};

constexpr std::string_view kStandardInput = "-";  // as the source: read from standard input

// The source's name in messages.
std::string sourceName(const std::string& source) {
  return source == kStandardInput ? "<stdin>" : source;
}

// Why one of the outputs would be written over the source or over another output (the same
// file, also through a link), or "".
std::string outputOverInput(const Arguments& args) {
  struct File {
    const char* what;
    std::string path;
  };
  if (args.image == vmapp::kStandardOutput && args.listing == vmapp::kStandardOutput)
    return "the image and the listing would both go to standard output (-)";
  std::vector<File> files;
  if (args.source != kStandardInput) files.push_back({"the source", args.source});
  if (!args.image.empty() && args.image != vmapp::kStandardOutput)
    files.push_back({"the image", args.image});
  if (!args.listing.empty() && args.listing != vmapp::kStandardOutput)
    files.push_back({"the listing", args.listing});
  if (args.run) files.push_back({"the printer file", vm::printerPath(args.runOptions).string()});
  if (!args.printout.empty()) files.push_back({"the printout", args.printout});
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
  // SOURCE_DATE_EPOCH fixes &SYSDATE, &SYSTIME and the others, for builds that repeat exactly.
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
    char* end = nullptr;
    long long seconds = std::strtoll(epoch, &end, 10);
    if (*epoch && end && !*end && seconds >= 0) args.macros.clock = seconds;
  }
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--help" || a == "-h") {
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
    } else if (a == "-q" || a == "--quiet") {
      args.quiet = true;
    } else if (a == "--disassemble") {
      args.disassemble = true;
    } else if (a == "--split") {
      args.split = true;
    } else if (a == "-I" || a == "--maclib") {
      if (i + 1 >= argc || !*argv[i + 1]) return usageError(std::string(a) + " needs a folder");
      args.includes.emplace_back(argv[++i]);
    } else if (a == "--sysparm") {
      if (i + 1 >= argc) return usageError("--sysparm needs a value");
      args.macros.sysparm = argv[++i];
      if (args.macros.sysparm.size() > 255)
        return usageError("--sysparm takes at most 255 characters");
    } else if (a == "-o" || a == "-l") {
      if (i + 1 >= argc) return usageError(std::string(a) + " needs a file name");
      if (argv[i + 1][0] == '\0') return usageError(std::string(a) + " has an empty value");
      (a == "-o" ? args.image : args.listing) = argv[++i];
    } else if (a == "--profile" || a == "--printout" || a == "--printout-form" ||
               a == "--error-limit") {
      if (i + 1 >= argc || !*argv[i + 1]) return usageError(std::string(a) + " needs a value");
      std::string v = argv[++i];
      if (a == "--profile") {
        if (v != "assist" && v != "pc") return usageError("--profile " + v + ": not assist or pc");
        args.assistProfile = v == "assist";
      } else if (a == "--printout") {
        args.printout = v;
      } else if (a == "--printout-form") {
        if (v != "text" && v != "records")
          return usageError("--printout-form " + v + ": not records or text");
        args.printoutText = v == "text";
      } else {
        char* end = nullptr;
        long n = std::strtol(v.c_str(), &end, 10);
        if (*end || n < 0 || n > 99999) return usageError("--error-limit " + v + ": not 0-99999");
        args.errorLimit = int(n);
      }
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
  if (args.source == kStandardInput && args.split)
    return usageError("--split writes beside the job deck: name a file, not -");
  if (args.source == kStandardInput && !args.run && !args.disassemble && args.image.empty())
    return usageError("a source read from standard input (-) needs -o IMAGE, or --run");
  if (args.runOptions.assistProfile) args.assistProfile = true;
  args.options.programWithErrors = args.assistProfile;
  args.options.references = !args.listing.empty();  // for the listing's cross reference only
  if ((!args.printout.empty() || args.printoutText) && !args.run)
    return usageError("--printout and --printout-form belong to --run --profile assist");
  if ((!args.printout.empty() || args.printoutText || args.errorLimit) && !args.assistProfile)
    return usageError("--printout, --printout-form and --error-limit belong to --profile assist");
  if (args.assistProfile) {
    args.runOptions.assistProfile = true;
    if (!args.printout.empty()) args.runOptions.printoutFile = args.printout;
    args.runOptions.printoutText = args.printoutText;
  }
  args.runOptions.command = "vmasm";
  args.runOptions.quiet = args.runOptions.quiet || args.quiet;
  args.runOptions.imageName = args.source;
  if (args.run && !args.image.empty()) return usageError("-o and --run exclude each other");
  if (!args.run && !args.disassemble && args.image.empty())
    args.image = std::filesystem::path(args.source).replace_extension(".img").string();
  if (std::string clash = outputOverInput(args); !clash.empty()) return usageError(clash);
  return 0;
}

// Reads at most `limit` bytes of the file `path` ("-": standard input) into `text`. Returns 0,
// or the errno of the failure (EISDIR for a folder).
int readInput(const std::string& path, std::string& text, size_t limit) {
  int fd = path == kStandardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st;
  bool known = ::fstat(fd, &st) == 0;
  int error = known && S_ISDIR(st.st_mode) ? EISDIR : 0;
  text.clear();
  if (known && S_ISREG(st.st_mode) && st.st_size > 0)  // one block, not grown as it is read
    text.reserve(std::min(size_t(st.st_size), limit) + 1);
  char buffer[65536];
  while (error == 0 && text.size() < limit) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    text.append(buffer, size_t(n));
  }
  if (text.size() > limit) text.resize(limit);
  if (fd != STDIN_FILENO) ::close(fd);
  return error;
}

// Writes an output file; on failure says why, with the file removed.
bool writeOutput(const char* what, const std::string& path, std::string_view bytes) {
  // The errno value comes back as the result, so the message uses that and not errno itself, which
  // the closing and unlinking inside may have changed since.
  int error = vmapp::writeOutputFile(path, bytes);
  if (error != 0)
    std::fprintf(stderr, "vmasm: cannot write %s %s: %s\n", what, path.c_str(),
                 std::strerror(error));
  return error == 0;
}

int disassemble(const std::string& path) {
  std::string bytes;
  if (int error = readInput(path, bytes, 0x10000)) {  // more than any image: refused
    std::fprintf(stderr, "vmasm: cannot read the image %s: %s\n", sourceName(path).c_str(),
                 std::strerror(error));
    return kFailure;
  }
  std::vector<uint8_t> image(bytes.begin(), bytes.end());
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
  if (int error = readInput(path, text, vmasm::kMaxSourceBytes + 1)) {
    std::fprintf(stderr, "vmasm: cannot read the job deck %s: %s\n", path.c_str(),
                 std::strerror(error));
    return kFailure;
  }
  if (text.size() > vmasm::kMaxSourceBytes) {
    std::fprintf(stderr, "vmasm: the job deck %s is larger than %zu MiB\n", path.c_str(),
                 vmasm::kMaxSourceBytes >> 20);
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

// The statements that take storage in the program, for the line of a program check: where each
// lies, its number as the listing gives it (ASSIST's listing numbers the literals too), and its
// operation and operands. Constants and areas are there for a program that runs into its data.
std::vector<vm::ListedStatement> listedStatements(const vmasm::Assembly& a, int skipped,
                                                  bool assistNumbers) {
  std::vector<vm::ListedStatement> out;
  vmasm::AssistNumbers numbers = vmasm::assistStatementNumbers(a, skipped);
  for (size_t i = 0; i < a.statements.size(); ++i) {
    const vmasm::StatementResult& r = a.results[i];
    if (r.section < 0 || r.length <= 0 || a.statements[i].comment) continue;
    if (a.symbols.sections[size_t(r.section)].dummy) continue;
    vmasm::StatementFields f = a.fields[i].fields(a.statements[i].text);
    if (f.operation == "CNOP" || f.operation == "ORG" || f.operation == "EQU") continue;
    if (r.object.empty() && !r.failed && f.operation != "DS") continue;
    out.push_back({uint16_t(a.symbols.sections[size_t(r.section)].origin + r.location),
                   uint16_t(r.length), assistNumbers ? numbers.statement[i] : int(i) + 1 - skipped,
                   f.operation + (f.operands.empty() ? "" : " " + f.operands)});
  }
  return out;
}

// The printout of a source whose execution is deleted: the listing alone. False when it could
// not be written.
bool printListingAlone(const Arguments& args, const vmasm::AssistListing& listing) {
  struct StandardOutput : vm::Printer {
    void print(uint8_t c) override { std::fputc(c, stdout); }
  } standardOutput;
  std::unique_ptr<vm::FilePrinter> file;
  vm::CourseRun c;
  c.out = &standardOutput;
  if (!args.printout.empty()) {
    file = std::make_unique<vm::FilePrinter>(args.printout, "vmasm");
    c.out = file.get();
  }
  c.textForm = args.printoutText;
  for (const vmasm::PrintRecord& r : listing.records) vm::printCourseLine(c, r.control, r.text);
  c.out->flush();
  return std::fflush(stdout) == 0 && !(file && file->failed());
}

// What main leaves for the end of the process to take back (reachable from a static pointer,
// so that a leak checker does not count it).
struct Kept {
  vmasm::Assembly assembly;
  vmasm::JobDeck deck;
  std::string text;
};

}  // namespace

int main(int argc, char** argv) {
#ifdef __GLIBC__
  // The statement tables of a large source grow to megabytes: from the heap, and kept there
  // once freed, a table that grows reuses the storage freed before it instead of mapping and
  // faulting in fresh pages.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
  vm::holdStandardDescriptors();
  Arguments args;
  if (int rc = parseArguments(argc, argv, args)) return rc;
  if (args.disassemble) return disassemble(args.source);
  if (args.split) return splitDeck(args.source);
  // Under --run, what stops the run before it starts (errors in the source, a listing that
  // cannot be written) has a status of its own, apart from the program checks.
  const int sourceFailure = args.run ? vm::status::kSourceErrors : kFailure;

  auto began = std::chrono::steady_clock::now();
  // The assembly, the deck and the source text are left to the end of the process, not freed
  // one block at a time as it returns: a large source holds hundreds of thousands of them.
  // Every output is written and closed (and its failure reported) before main returns.
  static auto* kept = new Kept;
  vmasm::Assembly& assembly = kept->assembly;
  vmasm::JobDeck& deck = kept->deck;
  std::string& text = kept->text;
  if (int error = readInput(args.source, text, vmasm::kMaxSourceBytes + 1)) {
    std::fprintf(stderr, "%s: error: cannot read the source file: %s\n",
                 sourceName(args.source).c_str(),
                 error == EISDIR ? "it is a directory" : std::strerror(error));
    return sourceFailure;
  }
  if (text.size() <= vmasm::kMaxSourceBytes) deck = vmasm::splitJobDeck(text);
  if (deck.isDeck && deck.source.empty()) {
    std::fprintf(stderr,
                 "%s: error: a job deck with no source: no card follows a //SYSIN DD * (or DD "
                 "DATA) or a $JOB card\n",
                 sourceName(args.source).c_str());
    return sourceFailure;
  }
  if (deck.isDeck) {
    for (const std::string& p : deck.problems)
      std::fprintf(stderr, "vmasm: %s: PARM option %s\n", sourceName(args.source).c_str(),
                   p.c_str());
    // Messages name the deck's file and its lines.
    vmasm::assemble(sourceName(args.source), deck.numberedSource, args.options, assembly,
                    args.includes, args.macros);
  } else {
    // The text read above, not read again.
    vmasm::assembleProgram(sourceName(args.source), text, args.options, assembly, args.includes,
                           args.macros);
  }
  for (const vmasm::Diagnostic& d : assembly.diagnostics.items)
    std::fprintf(stderr, "%s\n", assembly.diagnostics.format(d).c_str());

  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

  if (!args.listing.empty() &&
      !writeOutput("the listing", args.listing, vmasm::formatListing(assembly)))
    return sourceFailure;
  // A job deck's cards ahead of its source are comments of the assembly: ASSIST lists and
  // numbers the source alone.
  int skipped = 0;
  while (deck.isDeck && skipped < int(assembly.statements.size()) &&
         assembly.statements[size_t(skipped)].line < deck.sourceLine)
    ++skipped;
  if (args.assistProfile) {
    vmasm::AssistListingOptions lo;
    lo.banner = "*** vmasm " VMRUN_VERSION
                " --profile assist: the listing and run in the layout of ASSIST 4.0 ***";
    lo.parm = deck.parm;
    lo.errorLimit = args.errorLimit;
    lo.seconds = seconds;
    lo.skipStatements = skipped;
    vmasm::AssistListing listing = vmasm::formatAssistListing(assembly, lo);
    if (!listing.run && !args.run) return sourceFailure;  // the errors are on standard error
    if (!listing.run) return printListingAlone(args, listing) ? sourceFailure : kFailure;
    for (const vmasm::PrintRecord& r : listing.records)
      args.runOptions.printoutListing.emplace_back(r.control, r.text);
    vmasm::clearStatementsInError(assembly);
    // What the program does not set starts as X'F5', as ASSIST leaves it.
    std::vector<bool> set = vmasm::bytesSet(assembly);
    for (size_t k = 0; k < assembly.program.size(); ++k)
      if (!set[k]) assembly.program[k] = 0xF5;
  } else if (!assembly.ok()) {
    return sourceFailure;
  }
  // The statements a program check names: for a run only.
  if (args.run)
    args.runOptions.statements = listedStatements(assembly, skipped, args.assistProfile);

  std::vector<uint8_t> image = vmasm::programImage(assembly);
  if (args.run) {
    std::fflush(stderr);
    if (!deck.isDeck) return vm::runOnStandardHost(image, args.runOptions);
    // The cards go to XREAD from a private folder, mapped as the default drive's ASSIST.DAT; the
    // user's ASSIST.DAT stays as it is. The folder goes however the process ends.
    if (!makeCardFolder()) {
      std::fprintf(stderr, "vmasm: cannot make a temporary folder for the job deck's cards: %s\n",
                   std::strerror(errno));
      return kFailure;
    }
    vm::atEndingSignal(removeCardFolder);
    if (int error = vmapp::writeOutputFile(gCardFile, deck.cards)) {
      std::fprintf(stderr, "vmasm: cannot write the job deck's cards to %s: %s\n", gCardFile,
                   std::strerror(error));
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
