// vmrun on a terminal, through a pseudo-terminal whose controlling process it is: the terminal
// is given back on every way the run can end (each signal that ends it, a lost display), what
// was printed before a signal reaches the printer file, a run in the background leaves the
// terminal alone and never stops for it, and vmrun's own messages start and end on a clean line
// while the terminal is raw.
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "e2e/process_fixture.h"
#include "machine/exit_status.h"
#include "machine/program_image.h"

namespace vmtest {
namespace {

namespace fs = std::filesystem;

// 0200 LA 2,X'050'; SVC 205 (prints "P"); LA 2,X'300'; SVC 209 (writes "ready"); then `rest`;
// the text at 0x0300.
std::vector<uint8_t> program(std::vector<uint8_t> rest) {
  std::vector<uint8_t> code = {0x41, 0x20, 0x00, 0x50, 0x0A, 0xCD,
                               0x41, 0x20, 0x03, 0x00, 0x0A, 0xD1};
  code.insert(code.end(), rest.begin(), rest.end());
  code.resize(0x100, 0);
  for (char c : std::string("ready$")) code.push_back(uint8_t(c));
  return vm::makeImage({.target = 0x0200, .entry = 0x0200}, code);
}
// Then waits for a key (SVC 208) and ends.
const std::vector<uint8_t> kWaitsForAKey = program({0x0A, 0xD0, 0x0A, 0x00});
// Then loops for ever: 020C BC 15,X'20C'.
const std::vector<uint8_t> kLoops = program({0x47, 0xF0, 0x02, 0x0C});

// Where a descriptor of the run goes.
enum class To { Terminal, File, BrokenPipe };

class TerminalRun : public ProcessTest {
 protected:
  int master = -1, slave = -1;
  termios before{};
  rlim_t fileSizeLimit = RLIM_INFINITY;  // for the files the run writes (limitFileSize)

  void SetUp() override {
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    ASSERT_TRUE(before.c_lflag & ICANON);
  }
  void TearDown() override {
    close(master);
    close(slave);
  }

  bool cooked() {
    termios t{};
    tcgetattr(slave, &t);
    return t.c_lflag == before.c_lflag && t.c_iflag == before.c_iflag &&
           t.c_oflag == before.c_oflag;
  }

  // Starts vmrun with `args` in a session of its own whose controlling terminal is the
  // pseudo-terminal; standard input is the terminal, standard output `out`, standard error
  // `err`. In the background (`background`), it runs in a process group of its own under a
  // session leader that waits for it and ends with its status, or with 99 when it stopped.
  pid_t start(const std::vector<std::string>& args, To out, To err, bool background = false) {
    int pipeEnds[2] = {-1, -1};
    if (out == To::BrokenPipe) {
      EXPECT_EQ(::pipe(pipeEnds), 0);
      ::close(pipeEnds[0]);
    }
    pid_t pid = ::fork();
    if (pid != 0) {
      if (pipeEnds[1] >= 0) ::close(pipeEnds[1]);
      return pid;
    }
    ::alarm(60);
    if (::chdir(dir.c_str()) != 0 || ::setsid() < 0 || ::ioctl(slave, TIOCSCTTY, 0) != 0)
      ::_exit(120);
    auto target = [&](To to, const char* file) {
      if (to == To::Terminal) return slave;
      if (to == To::BrokenPipe) return pipeEnds[1];
      return ::open((dir / file).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    };
    ::dup2(slave, 0);
    ::dup2(target(out, ".stdout"), 1);
    ::dup2(target(err, ".stderr"), 2);
    ::signal(SIGPIPE, SIG_DFL);
    if (fileSizeLimit != RLIM_INFINITY) limitFileSize(fileSizeLimit);
    if (background) {
      pid_t job = ::fork();
      if (job == 0) {
        ::setpgid(0, 0);  // not the terminal's foreground group
        exec(VMRUN_BINARY, args);
      }
      int status = 0;
      if (::waitpid(job, &status, WUNTRACED) != job) ::_exit(121);
      if (WIFSTOPPED(status)) {
        ::kill(job, SIGKILL);
        ::_exit(99);
      }
      ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 122);
    }
    exec(VMRUN_BINARY, args);
  }

  // What the terminal shows, until it shows `until` (or, with "", what is there now).
  std::string shown(const std::string& until = "") {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
      pollfd p = {master, POLLIN, 0};
      if (::poll(&p, 1, until.empty() ? 0 : 100) > 0) {
        char block[256];
        ssize_t n = ::read(master, block, sizeof block);
        if (n > 0) output_.append(block, size_t(n));
      } else if (until.empty()) {
        break;
      }
    } while (!until.empty() && output_.find(until) == std::string::npos &&
             std::chrono::steady_clock::now() < deadline);
    return output_;
  }

  // What the terminal shows once all of `expected` has arrived (or at a generous deadline),
  // with whatever else is there by then: for comparing the whole text. A child's output
  // reaches the master side some time after it was written, also after the child has ended.
  std::string shownWhole(const std::string& expected) {
    shown(expected);
    return shown();
  }

  // Waits until `file` exists: the run has printed.
  void awaitFile(const fs::path& file) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(file) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  std::string output_;
};

TEST_F(TerminalRun, EverySignalThatEndsTheRunGivesTheTerminalBackAndKeepsThePrint) {
  write("wait.img", kWaitsForAKey);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGABRT}) {
    SCOPED_TRACE(strsignal(sig));
    output_.clear();
    fs::remove(dir / "PRINTER.PRN");
    pid_t pid = start({"wait.img"}, To::Terminal, To::File);
    ASSERT_NE(shown("ready\n\r").find("ready\n\r"), std::string::npos) << output_;
    // Waiting for its key, in raw mode.
    termios raw{};
    tcgetattr(slave, &raw);
    EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO));
    ::kill(pid, sig);
    int status = 0;
    // The first SIGINT is a key for the debugger; a second before it is taken ends the run
    // (sent again until it has arrived: two sent at once may reach the process as one).
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (sig == SIGINT && std::chrono::steady_clock::now() < deadline &&
           ::waitpid(pid, &status, WNOHANG) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ::kill(pid, sig);
    }
    if (!WIFSIGNALED(status)) {
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    }
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_TRUE(cooked());
    EXPECT_EQ(slurp(dir / "PRINTER.PRN"), "P");
  }
}

TEST_F(TerminalRun, PrintedOutputReachesTheFileWhenASignalEndsARunWithoutATerminal) {
  // SIGINT breaks into the debugger, which finds no key to come (standard input is at its end)
  // and ends the run as Escape does; SIGTERM ends it at once.
  write("loop.img", kLoops);
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(sig));
    fs::remove(dir / "PRINTER.PRN");
    pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(dir.c_str()) != 0) ::_exit(120);
      int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      exec(VMRUN_BINARY, {"loop.img"});
    }
    awaitFile(dir / "PRINTER.PRN");  // created by the first character: still in the buffer
    ::kill(pid, sig);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (sig == SIGINT) {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), vm::status::kStoppedByUser);
    } else {
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(WTERMSIG(status), sig);
    }
    EXPECT_EQ(slurp(dir / "PRINTER.PRN"), "P");
  }
}

TEST_F(TerminalRun, ADisplayThatIsAFileKeepsWhatWasWrittenWhenASignalEndsTheRun) {
  // A file display gets full buffers; SIGTERM still leaves "ready" in it. The program writes
  // "ready" before it prints: once the printer file is there, "ready" has been written.
  // 0200 LA 2,X'300'; SVC 209; LA 2,X'050'; SVC 205; 020C BC 15,X'20C'; the text at 0x0300.
  std::vector<uint8_t> code = {0x41, 0x20, 0x03, 0x00, 0x0A, 0xD1, 0x41, 0x20,
                               0x00, 0x50, 0x0A, 0xCD, 0x47, 0xF0, 0x02, 0x0C};
  code.resize(0x100, 0);
  for (char c : std::string("ready$")) code.push_back(uint8_t(c));
  write("loop.img", vm::makeImage({.target = 0x0200, .entry = 0x0200}, code));
  pid_t pid = start({"loop.img"}, To::File, To::File);
  awaitFile(dir / "PRINTER.PRN");
  ::kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(slurp(dir / ".stdout"), "ready\n\r");
}

TEST_F(TerminalRun, ABrokenPipeEndsTheRunWithTheTerminalGivenBackOnACleanLine) {
  write("loop.img", kLoops);
  pid_t pid = start({"loop.img"}, To::BrokenPipe, To::Terminal);
  EXPECT_EQ(waitFor(pid), vm::status::kDisplayFailed);
  EXPECT_TRUE(cooked());
  const std::string message = "\rvmrun: cannot write the display: Broken pipe\r\n";
  EXPECT_EQ(shownWhole(message), message);
  EXPECT_EQ(slurp(dir / "PRINTER.PRN"), "P");
}

TEST_F(TerminalRun, MessagesInRawModeStartAndEndOnACleanLine) {
  std::vector<uint8_t> failsItsSelfCheck = program({0x0A, 0x00});
  failsItsSelfCheck[0] = 0x90;
  write("check.img", failsItsSelfCheck);
  pid_t pid = start({"check.img"}, To::Terminal, To::Terminal);
  EXPECT_EQ(waitFor(pid), vm::status::kSelfCheckFailed);
  std::string message =
      "F03 ECLDA\r\nvmrun: check.img failed the start-up self-check: its first instruction "
      "leads to 0x0100, not to the run-time at 0x8000\r\n";
  EXPECT_EQ(shownWhole(message), message);
  EXPECT_TRUE(cooked());

  // After a line end the message needs no new line: it starts at the left margin. The program
  // ends by itself: a key typed while it runs would be taken for an interrupt.
  output_.clear();
  write("print.img", program({0x0A, 0x00}));
  fileSizeLimit = 0;
  pid = start({"--printer", "full.txt", "print.img"}, To::Terminal, To::Terminal);
  EXPECT_EQ(waitFor(pid), vm::status::kPrinterFailed);
  message = "ready\n\r\rvmrun: cannot write printer file full.txt: File too large\r\n";
  EXPECT_EQ(shownWhole(message), message);
  EXPECT_TRUE(cooked());
}

TEST_F(TerminalRun, TheAssistPrintoutOnARawTerminalEndsItsLinesWithCrLf) {
  write("ret.img", program({0x07, 0xFE}));  // BR 14
  pid_t pid = start({"--profile", "assist", "ret.img"}, To::Terminal, To::Terminal);
  EXPECT_EQ(waitFor(pid), vm::status::kNormalEnd);
  shown("BY RETURN ***");
  std::string s = shown();  // and the rest of the line
  EXPECT_NE(s.find("0*** PROGRAM EXECUTION BEGINNING"), std::string::npos) << s;
  size_t end = s.find_first_not_of(' ', s.find("BY RETURN ***") + 13);
  ASSERT_NE(end, std::string::npos) << s;
  EXPECT_EQ(s.substr(end, 2), "\r\n");
  EXPECT_EQ(s.find(" \n0"), std::string::npos);  // no line feed without its return
  EXPECT_TRUE(cooked());
}

TEST_F(TerminalRun, ARunInTheBackgroundLeavesTheTerminalAloneAndReadsNoKeys) {
  write("wait.img", kWaitsForAKey);
  pid_t pid = start({"wait.img"}, To::File, To::File, /*background=*/true);
  // Stopped for the terminal, the run would end with 99; a key read would wait for ever.
  EXPECT_EQ(waitFor(pid), 0);
  EXPECT_TRUE(cooked());
  EXPECT_EQ(slurp(dir / ".stdout"), "ready\n\r");
  EXPECT_EQ(slurp(dir / ".stderr"), "");
  EXPECT_EQ(slurp(dir / "PRINTER.PRN"), "P");
}

}  // namespace
}  // namespace vmtest

namespace vmtest {
namespace {

// A run on a terminal whose print file went to the default drive ends with a line that says
// where it went and how many lines, as the display shows none of them; not when --file names
// the print file, with -q, or when the display is not a terminal.
TEST_F(TerminalRun, APrintFileTheDisplayDoesNotShowIsNamedAtTheEnd) {
  write("print.asm",
        "P        CSECT\n"
        "         USING P,15\n"
        "         XPRNT LINE,5\n"
        "         XPRNT LINE,5\n"
        "         BR    14\n"
        "LINE     DC    C' SEEN'\n"
        "         END   P\n");
  ASSERT_EQ(run(VMASM_BINARY, {"print.asm"}).status, 0);
  pid_t pid = start({"print.img"}, To::Terminal, To::Terminal);
  EXPECT_EQ(waitFor(pid), 0);
  EXPECT_EQ(shown("\r\n"), "\rvmrun: 2 lines written to ASSIST.PRN in the current directory\r\n");
  fs::create_directories(dir / "d");
  output_.clear();
  pid = start({"--dir", "d", "print.img"}, To::Terminal, To::Terminal);
  EXPECT_EQ(waitFor(pid), 0);
  EXPECT_EQ(shown("\r\n"), "\rvmrun: 2 lines written to ASSIST.PRN in d\r\n");
  const std::vector<std::string> silent[] = {
      {"-q", "print.img"}, {"--quiet", "print.img"}, {"--file", "ASSIST.PRN=out.txt", "print.img"}};
  for (const std::vector<std::string>& args : silent) {
    output_.clear();
    pid = start(args, To::Terminal, To::Terminal);
    EXPECT_EQ(waitFor(pid), 0) << args[0];
    EXPECT_EQ(shown(), "") << args[0];
  }
  pid = start({"print.img"}, To::File, To::File);
  EXPECT_EQ(waitFor(pid), 0);
  EXPECT_EQ(slurp(dir / ".stderr"), "");
  EXPECT_EQ(slurp(dir / "ASSIST.PRN").substr(0, 12), "SEEN\r\nSEEN\r\n");
}

}  // namespace
}  // namespace vmtest
