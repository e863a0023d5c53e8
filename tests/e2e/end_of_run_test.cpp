// However a run of the real vmrun ends (its program's end, a program check, a limit, SIGTERM,
// SIGHUP, SIGQUIT, SIGINT, the debugger's Escape or the end of its keys, a lost display), every
// line XPRNT completed is in ASSIST.PRN and every printer character in PRINTER.PRN; and vmasm
// --run keeps a job deck's cards under $TMPDIR and removes them however it ends. A signal is
// sent only once the program has said on the display that it has printed its first lines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "machine/exit_status.h"
#include "process_fixture.h"

namespace vmtest {
namespace {

namespace fs = std::filesystem;

// Prints 2000 numbered lines (XDECO, XPRNT) with a printer character after each, says READY on
// the display, then goes on as TAIL says from MORE.
std::string printingProgram(const std::string& tail) {
  return "PRT      CSECT\n"
         "         USING PRT,15\n"
         "         SR    3,3\n"
         "LOOP     BAL   11,PRINT\n"
         "         C     3,=F'2000'\n"
         "         BNE   LOOP\n"
         "         LA    2,READY\n"
         "         SVC   209\n"
         "MORE     BAL   11,PRINT\n" +
         tail +
         "PRINT    LA    3,1(0,3)\n"
         "         XDECO 3,LINE+1\n"
         "         XPRNT LINE,13\n"
         "         LA    2,C'P'\n"
         "         SVC   205\n"
         "         BR    11\n"
         "LINE     DC    CL13' '\n"
         "READY    DC    C'READY$'\n"
         "         LTORG\n"
         "         END   PRT\n";
}
constexpr const char* kEndless = "         B     MORE\n";
constexpr const char* kEndsAt4000 =
    "         C     3,=F'4000'\n"
    "         BNE   MORE\n"
    "         SVC   0\n";
// Loads LOOP.COM (JMP $) at 0x6000 and calls it: native code that never returns.
constexpr const char* kNativeForEver =
    "         LH    0,LOAD\n"
    "         LA    1,NAME\n"
    "         SVC   17\n"
    "         LH    15,LOAD\n"
    "         SVC   15\n"
    "         B     MORE\n"
    "LOAD     DC    H'24576'\n"
    "NAME     DC    C'LOOP.COM',X'00'\n";
constexpr const char* kChecksAt4000 =
    "         C     3,=F'4000'\n"
    "         BNE   MORE\n"
    "         DC    H'0'\n";

struct Child {
  pid_t pid = -1;
  int in = -1;   // the run's standard input, or -1 (closed: at its end)
  int out = -1;  // its standard output
};

class EndOfRun : public ProcessTest {
 protected:
  void assemble(const std::string& name, const std::string& source) {
    write(name + ".asm", source);
    Outcome o = vmasm({name + ".asm", "-o", name + ".img"});
    ASSERT_EQ(o.status, 0) << o.err;
  }

  // Starts `program` with `args` in the test's directory: standard input a pipe holding
  // `keys` (closed after them unless `keepInput`), standard output a pipe (its read end closed
  // at once when `loseDisplay`), standard error the file .stderr. `env`: NAME=VALUE to add.
  Child start(const std::string& program, const std::vector<std::string>& args,
              const std::string& keys = "", bool keepInput = false, bool loseDisplay = false,
              const std::string& env = "") {
    int in[2], out[2];
    EXPECT_EQ(::pipe(in), 0);
    EXPECT_EQ(::pipe(out), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
      ::alarm(60);
      if (::chdir(dir.c_str()) != 0) ::_exit(110);
      int err = ::open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::dup2(err, 2);
      for (int fd : {in[0], in[1], out[0], out[1], err}) ::close(fd);
      if (!env.empty()) ::putenv(const_cast<char*>(env.c_str()));
      exec(program, args);
    }
    ::close(in[0]);
    ::close(out[1]);
    if (loseDisplay) ::close(out[0]);
    if (!keys.empty()) {
      EXPECT_EQ(::write(in[1], keys.data(), keys.size()), ssize_t(keys.size()));
    }
    if (!keepInput) {
      ::close(in[1]);
      in[1] = -1;
    }
    return {pid, in[1], loseDisplay ? -1 : out[0]};
  }

  // Reads the display until `text` has appeared (true) or it ends; generous deadline.
  bool await(Child& c, const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (shown_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd p = {c.out, POLLIN, 0};
      if (::poll(&p, 1, 1000) <= 0) continue;
      char block[4096];
      ssize_t n = ::read(c.out, block, sizeof block);
      if (n <= 0) return false;
      shown_.append(block, size_t(n));
    }
    return true;
  }

  // Drains the display and waits for the end; the wait status.
  int finish(Child& c) {
    if (c.out >= 0) {
      char block[4096];
      while (::read(c.out, block, sizeof block) > 0) {
      }
      ::close(c.out);
    }
    if (c.in >= 0) ::close(c.in);
    int status = 0;
    EXPECT_EQ(::waitpid(c.pid, &status, 0), c.pid);
    return status;
  }

  // The lines of ASSIST.PRN as XDECO numbered them, checked complete and consecutive from 1;
  // their count, or -1 with the fault reported.
  long printedLines() {
    std::string p = slurp(dir / "ASSIST.PRN");
    while (!p.empty() && p.back() == '\x1A') p.pop_back();
    long k = 0;
    for (size_t at = 0; at < p.size(); at += 14) {
      char expected[32];
      std::snprintf(expected, sizeof expected, "%12ld\r\n", k + 1);
      if (p.compare(at, 14, expected) != 0) {
        ADD_FAILURE() << "line " << k + 1
                      << " is not complete: " << p.substr(at, std::min<size_t>(14, p.size() - at));
        return -1;
      }
      ++k;
    }
    return k;
  }
  // Every printer character of the lines printed: one after each XPRNT, or the last still due.
  void expectPrinterKept(long lines) {
    std::string printer = slurp(dir / "PRINTER.PRN");
    EXPECT_TRUE(long(printer.size()) == lines || long(printer.size()) + 1 == lines)
        << printer.size() << " printer characters for " << lines << " lines";
    EXPECT_EQ(printer.find_first_not_of(printer.substr(0, 1)), std::string::npos);
  }
  std::string errors() { return slurp(dir / ".stderr"); }

  std::string shown_;
};

TEST_F(EndOfRun, EveryWayARunEndsKeepsEveryCompletedLine) {
  assemble("endless", printingProgram(kEndless));
  assemble("ends", printingProgram(kEndsAt4000));
  assemble("checks", printingProgram(kChecksAt4000));
  assemble("native", printingProgram(kNativeForEver));
  write("LOOP.COM", std::string("\xEB\xFE"));
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int signal;           // sent once READY is shown; 0 none
    bool loseDisplay;     // standard output a pipe nobody reads
    int status;           // the exit status, or -1: ended by `signal`
    long lines;           // exactly so many lines; 0: at least 2000
    const char* message;  // on standard error, or empty
  } cases[] = {
      {"the program's end", {"ends.img"}, 0, false, vm::status::kNormalEnd, 4000, ""},
      {"a program check", {"checks.img"}, 0, false, vm::code::kOperation, 4000, ""},
      {"SIGTERM", {"endless.img"}, SIGTERM, false, -1, 0, ""},
      {"SIGHUP", {"endless.img"}, SIGHUP, false, -1, 0, ""},
      {"SIGQUIT", {"endless.img"}, SIGQUIT, false, -1, 0, ""},
      // The native routine is stopped between its slices of 8086 instructions.
      {"SIGTERM in native code", {"native.img"}, SIGTERM, false, -1, 0, ""},
      // The interrupt key: the debugger opens, finds no key to come and ends the run.
      {"SIGINT", {"endless.img"}, SIGINT, false, vm::status::kStoppedByUser, 0, ""},
      {"--max-instructions",
       {"--max-instructions", "60000", "endless.img"},
       0,
       false,
       vm::status::kLimitMet,
       0,
       "60000 instructions run (--max-instructions)"},
      {"--max-print-lines",
       {"--max-print-lines", "3000", "endless.img"},
       0,
       false,
       vm::status::kLimitMet,
       3000,
       "3000 print lines written (--max-print-lines)"},
      {"--max-seconds",
       {"--max-seconds", "0.2", "endless.img"},
       0,
       false,
       vm::status::kLimitMet,
       0,
       "0.2 seconds of processor time (--max-seconds)"},
      {"a lost display",
       {"ends.img"},
       0,
       true,
       vm::status::kDisplayFailed,
       0,
       "cannot write the display"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir / "ASSIST.PRN");
    fs::remove(dir / "PRINTER.PRN");
    shown_.clear();
    Child child = start(VMRUN_BINARY, c.args, "", false, c.loseDisplay);
    if (c.signal) {
      ASSERT_TRUE(await(child, "READY")) << shown_;
      ::kill(child.pid, c.signal);
    }
    int status = finish(child);
    if (c.status < 0) {
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), c.signal);
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), c.status) << errors();
    }
    long lines = printedLines();
    if (c.lines)
      EXPECT_EQ(lines, c.lines);
    else
      EXPECT_GE(lines, 2000);
    expectPrinterKept(lines);
    EXPECT_NE(errors().find(c.message), std::string::npos) << errors();
  }
}

// The debugger stopped by a find in an XPRNT, then ended by Escape or by the end of its keys:
// the XPRNT completes its line, and the dumps and lines before it are all in the print file.
TEST_F(EndOfRun, TheDebuggersEndInAnXprntKeepsThePrintFile) {
  assemble("dumps",
           "DMP      CSECT\n"
           "         USING DMP,15\n"
           "         XDUMP ,\n"
           "         XDUMP DMP,64\n"
           "         SR    3,3\n"
           "LOOP     LA    3,1(0,3)\n"
           "         XDECO 3,LINE+1\n"
           "         XPRNT LINE,13\n"
           "         C     3,=F'100'\n"
           "         BNE   LOOP\n"
           "         BR    14\n"
           "LINE     DC    CL13' '\n"
           "         LTORG\n"
           "         END   DMP\n");
  Outcome plain = vmrun({"dumps.img"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  std::string whole = slurp(dir / "ASSIST.PRN");
  size_t firstLine = whole.find("           1\r\n");
  ASSERT_NE(firstLine, std::string::npos) << whole;
  for (const char* keys : {"FXPRQ\x1B", "FXPRQ"}) {
    SCOPED_TRACE(keys);
    fs::remove(dir / "ASSIST.PRN");
    Outcome o = vmrun({"dumps.img", "T"}, keys);
    EXPECT_EQ(o.status, vm::status::kStoppedByUser) << o.err;
    std::string p = slurp(dir / "ASSIST.PRN");
    // Both dumps, then the first line, which the XPRNT stopped in completed.
    EXPECT_EQ(p.substr(0, firstLine + 14), whole.substr(0, firstLine + 14));
  }
}

// vmasm --run takes the same limits after its "--", and its message names it.
// The printer file and the port log, opened in either order, both keep what was written to them
// when a signal ends the run. (A further signal's write-out of both, from what was gathered, is
// the unit tests' FilePrinterTest: two signals sent at once arrive as one.)
TEST_F(EndOfRun, ASignalKeepsThePrinterFileAndThePortLog) {
  const std::string port =
      "         LA    1,X'80'\n"
      "         LA    0,X'41'\n"
      "         SVC   22\n";
  const std::string print =
      "         LA    2,C'P'\n"
      "         SVC   205\n";
  auto source = [](const std::string& first, const std::string& second) {
    return "PORTS    CSECT\n"
           "         USING PORTS,15\n" +
           first + second +
           "         LA    2,READY\n"
           "         SVC   209\n"
           "LOOP     B     LOOP\n"
           "READY    DC    C'READY$'\n"
           "         END   PORTS\n";
  };
  assemble("portfirst", source(port, print));
  assemble("printfirst", source(print, port));
  struct Case {
    const char* what;
    const char* image;
  } cases[] = {
      {"the port log opened first", "portfirst.img"},
      {"the printer opened first", "printfirst.img"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir / "PRINTER.PRN");
    fs::remove(dir / "PORTS.LOG");
    shown_.clear();
    Child child = start(VMRUN_BINARY, {"--port-log", "PORTS.LOG", c.image});
    ASSERT_TRUE(await(child, "READY")) << shown_;
    ::kill(child.pid, SIGTERM);
    int status = finish(child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(slurp(dir / "PRINTER.PRN"), "P");
    EXPECT_EQ(slurp(dir / "PORTS.LOG"), "OUT 0080 41\n");
  }
}

TEST_F(EndOfRun, VmasmRunMeetsItsLimitsAsVmrunDoes) {
  write("endless.asm", printingProgram(kEndless));
  Outcome o = vmasm({"--run", "endless.asm", "--", "--max-print-lines", "2500"});
  EXPECT_EQ(o.status, vm::status::kLimitMet);
  EXPECT_EQ(o.err.rfind("vmasm: limit met: 2500 print lines written (--max-print-lines)", 0), 0u)
      << o.err;
  EXPECT_EQ(printedLines(), 2500);
  o = vmasm({"--run", "endless.asm", "--", "--max-instructions", "0"});
  EXPECT_EQ(o.status, vm::status::kCommandLineError);
}

// A job deck's cards lie under $TMPDIR while the run goes on and are gone after it, also when a
// signal ends it.
TEST_F(EndOfRun, AJobDecksCardsLieUnderTmpdirAndGoWithTheRun) {
  fs::create_directories(dir / "tmp");
  std::string source = printingProgram(kEndless);
  write("deck.jcl",
        "//J JOB\n//S EXEC ASSIST\n//SYSIN DD *\n" + source + "/*\n//FT05F001 DD *\nCARD\n/*\n");
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    shown_.clear();
    Child child = start(VMASM_BINARY, {"--run", "deck.jcl"}, "", false, false,
                        "TMPDIR=" + (dir / "tmp").string());
    ASSERT_TRUE(await(child, "READY")) << shown_;
    std::vector<fs::path> during;
    for (const auto& e : fs::directory_iterator(dir / "tmp")) during.push_back(e.path());
    ASSERT_EQ(during.size(), 1u);
    EXPECT_EQ(during[0].filename().string().rfind("vmasm-cards-", 0), 0u);
    EXPECT_TRUE(fs::exists(during[0] / "ASSIST.DAT"));
    ::kill(child.pid, sig);
    int status = finish(child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
  }
}

}  // namespace
}  // namespace vmtest
