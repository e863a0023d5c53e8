// The run options as vmrun and vmasm --run take them: the words they accept and what they make
// of them, the default printer file, and every refusal with its message. Paths are made in a
// temporary directory of the test's own; "@" in a case stands for it.
#include "options/run_options.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The flags reach the parser only in the vmrun layout. parse() gives the vmasm layout an empty
// span, which is why "--help" there comes back as an unknown option and not as a flag.
constexpr std::string_view kVmrunFlags[] = {"--help", "--version"};

// GoogleTest builds a new fixture object for each test, so the tree is made before each test and
// removed after it. "@/drive" and "@/PRINTS" are directories and "@/file" is a regular file;
// "@/nowhere" must stay uncreated, since the refusals for missing directories depend on it.
class RunOptionsTest : public ::testing::Test {
 protected:
  fs::path dir;

  RunOptionsTest() {
    // The process id keeps test processes that run at the same time out of each other's tree.
    // Tests within one process share the name, and the destructor clears it between them.
    dir = fs::temp_directory_path() / ("vmrun-options-" + std::to_string(::getpid()));
    fs::create_directories(dir / "drive");
    fs::create_directories(dir / "PRINTS");
    std::ofstream(dir / "file") << "not a directory";
  }
  ~RunOptionsTest() override {
    // With an error_code, remove_all reports a failed deletion through `ec` instead of throwing;
    // an exception leaving a destructor would end the whole test program.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  std::string at(std::string s) const {
    // Replaces every mark, not just the first: "--printer @/nowhere/p.prn: no such directory
    // @/nowhere" holds two. Each search starts again from the front, which relies on the
    // directory's own path holding no "@".
    for (size_t p; (p = s.find('@')) != std::string::npos;) s.replace(p, 1, dir.string());
    return s;
  }
  // Parses `words` with "@" replaced, laid out as vmrun's command line (`vmrun`: the image,
  // then the tail; --help and --version) or as the words after vmasm --run's "--".
  vm::ParsedRunOptions parse(bool vmrun, const std::vector<std::string>& words) const {
    std::vector<std::string> replaced;
    for (const std::string& w : words) replaced.push_back(at(w));
    return vm::parseRunOptions(replaced,
                               {.image = vmrun,
                                .flags = vmrun ? std::span<const std::string_view>(kVmrunFlags)
                                               : std::span<const std::string_view>()});
  }
};

// What a command makes of its words when it accepts them.
struct Accepted {
  const char* what;
  bool image;  // the vmrun layout (IMAGE, then the tail; --help and --version) or vmasm's
  std::vector<std::string> words;
  std::string flag;
  // The two paths go through at() before the comparison; `imageName` and `tail` are compared as
  // written here, so "@" stands for nothing in them.
  std::string directory, printer, imageName;  // printer: printerPath() of the options
  std::vector<std::string> tail;
};

// The layouts differ in what the first word that is not an option means. With an image it becomes
// `imageName` and the rest is the tail, as in "p.img IN OUT"; without one it already belongs to
// the tail, as "T" does in "--dir @/drive T --dir". From that word on nothing is read as an
// option, so the second "--dir" needs no value.
TEST_F(RunOptionsTest, AcceptedWords) {
  const Accepted cases[] = {
      {"the image alone", true, {"p.img"}, "", ".", "./PRINTER.PRN", "p.img", {}},
      {"the default printer follows --dir",
       true,
       {"--dir", "@/drive", "p.img", "IN", "OUT"},
       "",
       "@/drive",
       "@/drive/PRINTER.PRN",
       "p.img",
       {"IN", "OUT"}},
      {"the = forms",
       true,
       {"--dir=@/drive", "--printer=@/list.txt", "p.img"},
       "",
       "@/drive",
       "@/list.txt",
       "p.img",
       {}},
      {"a named printer is not moved by --dir",
       true,
       {"--printer", "list.txt", "--dir", "@/drive", "p.img"},
       "",
       "@/drive",
       "list.txt",
       "p.img",
       {}},
      {"the last of a repeated option counts",
       true,
       {"--dir", "@/drive", "--dir", "@", "p.img"},
       "",
       "@",
       "@/PRINTER.PRN",
       "p.img",
       {}},
      {"options end at the image",
       true,
       {"p.img", "--dir", "nowhere", "--help"},
       "",
       ".",
       "./PRINTER.PRN",
       "p.img",
       {"--dir", "nowhere", "--help"}},
      {"-- ends the options",
       true,
       {"--", "-p.img", "-v"},
       "",
       ".",
       "./PRINTER.PRN",
       "-p.img",
       {"-v"}},
      {"a lone - is a word", true, {"-", "x"}, "", ".", "./PRINTER.PRN", "-", {"x"}},
      {"an existing printer file",
       true,
       {"--printer", "@/file", "p.img"},
       "",
       ".",
       "@/file",
       "p.img",
       {}},
      {"--help stops the parse",
       true,
       {"--help", "--frob"},
       "--help",
       ".",
       "./PRINTER.PRN",
       "",
       {}},
      {"--version after an option",
       true,
       {"--dir", "@/drive", "--version"},
       "--version",
       "@/drive",
       "@/drive/PRINTER.PRN",
       "",
       {}},
      {"vmasm: no words", false, {}, "", ".", "./PRINTER.PRN", "", {}},
      {"vmasm: the options, then the tail",
       false,
       {"--dir", "@/drive", "T", "--dir"},
       "",
       "@/drive",
       "@/drive/PRINTER.PRN",
       "",
       {"T", "--dir"}},
      {"vmasm: -- before a tail word that looks like an option",
       false,
       {"--", "--dir"},
       "",
       ".",
       "./PRINTER.PRN",
       "",
       {"--dir"}},
  };
  for (const Accepted& c : cases) {
    SCOPED_TRACE(c.what);
    vm::ParsedRunOptions r = parse(c.image, c.words);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.flag, c.flag);
    if (!c.flag.empty()) continue;  // nothing after the flag is read
    EXPECT_EQ(r.options.directory, fs::path(at(c.directory)));
    // printerPath() puts PRINTER.PRN under the directory when no printer was named, so "--dir
    // @/drive" gives "@/drive/PRINTER.PRN"; a named one such as "list.txt" comes back unchanged.
    // Paths are compared element by element without asking the disk, so "./PRINTER.PRN" and
    // "PRINTER.PRN" would count as different.
    EXPECT_EQ(vm::printerPath(r.options), fs::path(at(c.printer)));
    EXPECT_EQ(r.options.imageName, c.imageName);
    EXPECT_EQ(r.options.tail, c.tail);
  }
}

struct Refused {
  const char* what;
  bool image;
  std::vector<std::string> words;
  std::string error;  // exactly
};

// The log's path gets the directory check that the printer's path gets, with its own option name
// at the head of the message. One table holds both outcomes: `error` decides which, and `portLog`
// is looked at only when no error is expected.
TEST_F(RunOptionsTest, ThePortLogIsCheckedAsThePrinterIs) {
  struct Case {
    const char* what;
    std::vector<std::string> words;
    std::string portLog, error;
  } cases[] = {
      {"none named", {"p.img"}, "", ""},
      {"named", {"--port-log", "@/ports.log", "p.img"}, "@/ports.log", ""},
      {"the = form", {"--port-log=@/ports.log", "p.img"}, "@/ports.log", ""},
      {"its directory is missing",
       {"--port-log", "@/nowhere/p.log", "p.img"},
       "",
       "--port-log @/nowhere/p.log: no such directory @/nowhere"},
      {"without its value", {"--port-log"}, "", "--port-log needs a value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vm::ParsedRunOptions r = parse(true, c.words);
    EXPECT_EQ(r.error, at(c.error));
    if (c.error.empty()) {
      EXPECT_EQ(r.options.portLogFile, fs::path(at(c.portLog)));
    }
  }
}

TEST_F(RunOptionsTest, DrivesAndMappedFilesAreRepeatable) {
  // In "--drive=D=@" the first "=" ends the option's name and the second parts the letter from the
  // directory. Lower case is folded: "c" is stored as 'C' and "assist.dat" as "ASSIST.DAT".
  // Neither cards.txt nor x exists; a mapped file needs only an existing directory to be accepted.
  vm::ParsedRunOptions r = parse(true, {"--drive", "c=@/drive", "--drive=D=@", "--file",
                                        "assist.dat=@/cards.txt", "--file=X=@/x", "p.img"});
  ASSERT_EQ(r.error, "");
  // ASSERT stops the test on a wrong count, as indexing a shorter vector below would be undefined.
  // The entries keep the order of the command line.
  ASSERT_EQ(r.options.drives.size(), 2u);
  EXPECT_EQ(r.options.drives[0].first, 'C');
  EXPECT_EQ(r.options.drives[0].second, fs::path(at("@/drive")));
  EXPECT_EQ(r.options.drives[1].first, 'D');
  ASSERT_EQ(r.options.files.size(), 2u);
  EXPECT_EQ(r.options.files[0].first, "ASSIST.DAT");
  EXPECT_EQ(r.options.files[0].second, fs::path(at("@/cards.txt")));
  EXPECT_EQ(r.options.files[1].first, "X");
  EXPECT_EQ(r.options.imageName, "p.img");
}

TEST_F(RunOptionsTest, RefusedWordsSayWhy) {
  const Refused cases[] = {
      {"no image", true, {}, "no program image named"},
      {"only options", true, {"--dir", "@"}, "no program image named"},
      {"--dir without its value", true, {"--dir"}, "--dir needs a value"},
      {"--printer without its value", false, {"--printer"}, "--printer needs a value"},
      {"--printer= empty", true, {"--printer=", "p.img"}, "--printer has an empty value"},
      {"--dir= empty", false, {"--dir="}, "--dir has an empty value"},
      {"--dir with an empty word", true, {"--dir", "", "p.img"}, "--dir has an empty value"},
      {"--printer with an empty word", false, {"--printer", ""}, "--printer has an empty value"},
      {"an unknown option", true, {"--frob", "p.img"}, "unknown option '--frob'"},
      {"a name that only begins like an option",
       true,
       {"--directory=x", "p.img"},
       "unknown option '--directory=x'"},
      {"vmasm has no --help among the run options", false, {"--help"}, "unknown option '--help'"},
      {"a profile of no known name",
       true,
       {"--profile", "mvs", "p.img"},
       "--profile mvs: not assist or pc"},
      {"a printout without the profile",
       true,
       {"--printout", "@/out.txt", "p.img"},
       "--printout belongs to --profile assist"},
      {"a printout form of no known name",
       false,
       {"--profile", "assist", "--printout-form=pdf"},
       "--printout-form pdf: not records or text"},
      {"a printout form without the profile",
       true,
       {"--printout-form", "text", "p.img"},
       "--printout-form belongs to --profile assist"},
      {"a printout in a missing directory",
       true,
       {"--profile", "assist", "--printout", "@/nowhere/out.txt", "p.img"},
       "--printout @/nowhere/out.txt: no such directory @/nowhere"},
      {"a missing --dir",
       true,
       {"--dir", "@/nowhere", "p.img"},
       "--dir @/nowhere: no such directory"},
      {"--dir names a file", false, {"--dir=@/file"}, "--dir @/file: no such directory"},
      {"the printer's directory is missing",
       true,
       {"--printer", "@/nowhere/p.prn", "p.img"},
       "--printer @/nowhere/p.prn: no such directory @/nowhere"},
      {"a relative printer path whose directory is missing",
       false,
       {"--printer=nowhere-vmrun-test/p.prn"},
       "--printer nowhere-vmrun-test/p.prn: no such directory nowhere-vmrun-test"},
      {"the printer's directory is a file",
       true,
       {"--printer", "@/file/p.prn", "p.img"},
       "--printer @/file/p.prn: no such directory @/file"},
      {"the printer is a directory",
       false,
       {"--printer", "@/PRINTS"},
       "--printer @/PRINTS: is a directory"},
      {"a printer path is checked even when --dir is not given first",
       true,
       {"--printer", "@/nowhere/p.prn", "--dir", "@/drive", "p.img"},
       "--printer @/nowhere/p.prn: no such directory @/nowhere"},
      {"--drive A: is --dir",
       true,
       {"--drive", "A=@/drive", "p.img"},
       "--drive A=@/drive: not LETTER=DIRECTORY with a letter B-Z"},
      {"--drive without =",
       true,
       {"--drive", "C@/drive", "p.img"},
       "--drive C@/drive: not LETTER=DIRECTORY with a letter B-Z"},
      {"--drive to a missing directory",
       false,
       {"--drive=c=@/nowhere"},
       "--drive C=@/nowhere: no such directory"},
      {"--file with a name MS-DOS refuses",
       true,
       {"--file", "A:B.DAT=@/file", "p.img"},
       "--file A:B.DAT=@/file: not NAME.EXT=PATH with an MS-DOS file name"},
      {"--file with a name too long",
       false,
       {"--file=LONGERNAME.DAT=@/file"},
       "--file LONGERNAME.DAT=@/file: not NAME.EXT=PATH with an MS-DOS file name"},
      {"--file with two dots",
       false,
       {"--file=A.B.C=@/file"},
       "--file A.B.C=@/file: not NAME.EXT=PATH with an MS-DOS file name"},
      {"--file without a path",
       false,
       {"--file=A.DAT="},
       "--file A.DAT=: not NAME.EXT=PATH with an MS-DOS file name"},
      {"--file in a missing directory",
       false,
       {"--file=A.DAT=@/nowhere/a"},
       "--file A.DAT=@/nowhere/a: not a file in an existing directory"},
      {"--file naming a directory",
       false,
       {"--file=A.DAT=@/drive"},
       "--file A.DAT=@/drive: not a file in an existing directory"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.what);
    vm::ParsedRunOptions r = parse(c.image, c.words);
    EXPECT_EQ(r.error, at(c.error));
    EXPECT_EQ(r.flag, "");
  }
}

// The parser's refusal, as a user without the superuser's right to write anywhere gets it: the
// superuser runs it in a child process that has given the right up.
std::string refusalForAnOrdinaryUser(const std::vector<std::string>& words) {
  auto parse = [&] {
    return vm::parseRunOptions(words, {.image = true, .flags = kVmrunFlags}).error;
  };
  // An ordinary user already meets the permission checks. The superuser may write whatever the
  // mode bits say, so only that case needs the child process.
  if (::geteuid() != 0) return parse();
  int out[2];
  if (::pipe(out) != 0) return "(no pipe)";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    // The group goes first: once setuid has given up the superuser's rights, changing the group
    // would be refused. The child leaves through _exit, so it runs neither the remaining tests nor
    // the fixture's destructor, which would delete the tree under the parent.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
    std::string error = parse();
    ssize_t n = ::write(out[1], error.data(), error.size());
    ::_exit(n == ssize_t(error.size()) ? 0 : 1);
  }
  ::close(out[1]);
  std::string error;
  char block[256];
  // read returns 0 once no write end is open, so the parent's own copy has to be closed first or
  // this loop would wait forever. Reading comes before waitpid so that the child cannot get stuck
  // on a full pipe.
  for (ssize_t n; (n = ::read(out[0], block, sizeof block)) > 0;) error.append(block, size_t(n));
  ::close(out[0]);
  int status = 0;
  // A child that failed before writing leaves `error` empty, which would read as an acceptance;
  // the exit status tells the two apart.
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "(the child failed)";
  return error;
}

TEST_F(RunOptionsTest, APrinterPathThatCannotBeCreatedIsRefused) {
  const fs::perms everyone = fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all;
  fs::create_directories(dir / "locked");
  // Created while the directory is still writable; after the lock below an ordinary user could not
  // add it.
  std::ofstream(dir / "locked" / "old.prn") << "";
  fs::permissions(
      dir / "locked" / "old.prn",
      everyone & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
  // Readable and searchable by everyone, writable by no one but the superuser.
  fs::permissions(dir / "locked", everyone & ~(fs::perms::owner_write | fs::perms::group_write |
                                               fs::perms::others_write));
  std::ofstream(dir / "readonly.prn") << "";
  fs::permissions(dir / "readonly.prn",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  struct Case {
    std::string path, fault;
  } cases[] = {
      {"@/locked/p.prn", "the directory @/locked is not writable"},
      {"@/readonly.prn", "the file is not writable"},
      {"@/locked/old.prn", ""},  // written in place: its directory is not asked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(refusalForAnOrdinaryUser({"--printer", at(c.path), "p.img"}),
              c.fault.empty() ? "" : at("--printer " + c.path + ": " + c.fault));
  }
  // Deleting a directory's entries needs write permission on it. Without this step the fixture's
  // destructor could not remove old.prn for an ordinary user, and the tree would stay behind.
  // readonly.prn needs no such step, as the directory's permissions decide about deletion, not the
  // file's.
  fs::permissions(dir / "locked", fs::perms::owner_all);
}

}  // namespace

namespace {

// The limits: none by default, a count or a number of seconds as given, and every value that is
// not one refused by its option's name.
TEST_F(RunOptionsTest, LimitsTakeCountsAndSecondsAndRefuseAnythingElse) {
  EXPECT_EQ(parse(true, {"p.img"}).options.limits.instructions, 0u);
  struct Case {
    std::vector<std::string> words;
    uint64_t instructions, milliseconds, printRecords;
  } accepted[] = {
      {{"--max-instructions", "1"}, 1, 0, 0},
      {{"--max-instructions=18446744073"}, 18446744073u, 0, 0},
      {{"--max-seconds", "2"}, 0, 2000, 0},
      {{"--max-seconds=0.25"}, 0, 250, 0},
      {{"--max-seconds", "0.001"}, 0, 1, 0},
      {{"--max-seconds", "1000000"}, 0, 1000000000, 0},
      {{"--max-print-lines", "500", "--max-instructions", "7"}, 7, 0, 500},
  };
  for (const Case& c : accepted) {
    SCOPED_TRACE(c.words[0]);
    std::vector<std::string> words = c.words;
    words.push_back("p.img");
    vm::ParsedRunOptions r = parse(true, words);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.options.limits.instructions, c.instructions);
    EXPECT_EQ(r.options.limits.cpuMilliseconds, c.milliseconds);
    EXPECT_EQ(r.options.limits.printRecords, c.printRecords);
  }
  struct Bad {
    const char* option;
    const char* value;
  } refused[] = {
      {"--max-instructions", "0"},
      {"--max-instructions", "-5"},
      {"--max-instructions", "1.5"},
      {"--max-instructions", "12x"},
      {"--max-instructions", "99999999999999999999"},
      {"--max-print-lines", "0"},
      {"--max-print-lines", "+3"},
      {"--max-seconds", "0"},
      {"--max-seconds", "0.0001"},
      {"--max-seconds", "1e3"},
      {"--max-seconds", "-1"},
      {"--max-seconds", ".5"},
      {"--max-seconds", "5."},
      {"--max-seconds", "1000001"},
  };
  for (const Bad& b : refused) {
    SCOPED_TRACE(std::string(b.option) + " " + b.value);
    for (bool vmrun : {true, false}) {
      vm::ParsedRunOptions r = parse(vmrun, {b.option, b.value, "p.img"});
      EXPECT_EQ(r.error.rfind(std::string(b.option) + " " + b.value + ": not ", 0), 0u) << r.error;
    }
  }
}

}  // namespace
