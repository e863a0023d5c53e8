// The host classes of a vmrun run: the standard console over redirected input and over a
// terminal (a pseudo-terminal here) in raw mode, restored however the process ends; its
// buffered output; the printer file; the host clock.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "host/file_printer.h"
#include "host/host_clock.h"
#include "host/standard_console.h"
#include "machine/dos_calls.h"
#include "machine_fixture.h"

namespace vmtest {
namespace {

// Everything readable on `fd` within `ms` milliseconds of quiet.
std::string drain(int fd, int ms = 50) {
  std::string got;
  char block[8192];
  pollfd p = {fd, POLLIN, 0};
  while (poll(&p, 1, ms) > 0) {
    ssize_t n = read(fd, block, sizeof block);
    if (n <= 0) break;
    got.append(block, size_t(n));
  }
  return got;
}

struct Pipe {
  int read = -1, write = -1;
  Pipe() {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    read = fds[0];
    write = fds[1];
  }
  ~Pipe() {
    closeRead();
    closeWrite();
  }
  void closeRead() {
    if (read >= 0) close(read);
    read = -1;
  }
  void closeWrite() {
    if (write >= 0) close(write);
    write = -1;
  }
  void put(const std::string& bytes) {
    EXPECT_EQ(::write(write, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
};

TEST(StandardConsole, RedirectedInputGivesItsBytesThenControlZ) {
  Pipe in, out;
  in.put(std::string("a\r\n\x7F\x00", 5));
  in.closeWrite();
  vm::StandardConsole console(in.read, out.write);
  EXPECT_FALSE(console.interactive());
  EXPECT_FALSE(console.keyWaiting());  // bytes are there, but redirected input never waits
  std::string keys;
  for (int i = 0; i < 7; ++i) keys.push_back(char(console.readKey()));
  EXPECT_EQ(keys, std::string("a\r\n\x7F\x00\x1A\x1A", 7));
  EXPECT_FALSE(console.keyWaiting());
}

TEST(StandardConsole, OutputIsBufferedUntilALineFeedAReadOrAFlush) {
  Pipe in, out;
  in.closeWrite();
  {
    vm::StandardConsole console(in.read, out.write);
    for (char c : std::string("ab\rc")) console.write(uint8_t(c));
    EXPECT_EQ(drain(out.read, 0), "");
    console.write('\n');
    EXPECT_EQ(drain(out.read), "ab\rc\n");

    console.write('p');
    console.readKey();
    EXPECT_EQ(drain(out.read), "p");

    console.write('q');
    console.flush();
    EXPECT_EQ(drain(out.read), "q");

    std::string block(5000, 'x');
    for (char c : block) console.write(uint8_t(c));
    EXPECT_EQ(drain(out.read).size(), 4096u);  // a full buffer goes out
    console.write('y');
  }
  EXPECT_EQ(drain(out.read), std::string(5000 - 4096, 'x') + "y");  // and the rest at the end
}

TEST(StandardConsole, ThePromptIsShownWhenTheProgramAsksForAKey) {
  Pipe in, out;
  vm::StandardConsole console(in.read, out.write);
  vm::Host host{&console, nullptr, nullptr, nullptr};
  std::unique_ptr<vm::Machine> m = vm::newMachine(&host);
  vm::dosGate(*m, vm::dos::kWriteChar, '?');
  EXPECT_EQ(drain(out.read, 0), "");
  EXPECT_EQ(vm::dosGate(*m, vm::dos::kConsoleStatus, 0), 0);
  EXPECT_EQ(drain(out.read), "?");
}

// A display that cannot be written is recorded with its reason, and nothing more is written to
// it: the bytes after the failure do not reach a reader that comes back.
TEST(StandardConsole, ADisplayThatCannotBeWrittenIsRecordedOnce) {
  struct Case {
    const char* what;
    bool closeReader;  // else the display descriptor itself is closed
    int error;
  } cases[] = {{"a broken pipe", true, EPIPE}, {"a closed descriptor", false, EBADF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pipe in, out;
    in.closeWrite();
    int display = out.write;
    if (c.closeReader) {
      out.closeRead();
    } else {
      out.closeWrite();
    }
    vm::StandardConsole console(in.read, display);
    EXPECT_EQ(console.displayFailed(), !c.closeReader);  // a closed one is known at once
    console.write('a');
    console.flush();
    EXPECT_TRUE(console.displayFailed());
    EXPECT_EQ(console.displayError(), c.error);
    if (!c.closeReader) {
      // The closed descriptor is held by /dev/null, so no file opened later takes its place.
      EXPECT_NE(fcntl(display, F_GETFD), -1);
      close(display);
    }
  }
}

// A display that someone set nonblocking is waited for when it is full, not taken for lost.
TEST(StandardConsole, AFullNonblockingDisplayIsWaitedFor) {
  Pipe in, out;
  in.closeWrite();
  vm::StandardConsole console(in.read, out.write);
  ASSERT_EQ(fcntl(out.write, F_SETFL, fcntl(out.write, F_GETFL) | O_NONBLOCK), 0);
  std::string fill(1 << 16, 'f');
  size_t filled = 0;
  for (ssize_t n; (n = ::write(out.write, fill.data(), fill.size())) > 0;) filled += size_t(n);
  console.write('z');
  // The reader comes a little later, so that the console finds the display full. However late
  // it comes, the console's byte must wait for it.
  std::string got;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    while (got.size() < filled) {  // what was there before: the console's byte waits behind it
      char block[4096];
      ssize_t n = read(out.read, block, std::min(sizeof block, filled - got.size()));
      if (n <= 0) break;
      got.append(block, size_t(n));
    }
  });
  console.flush();
  reader.join();
  EXPECT_FALSE(console.displayFailed());
  EXPECT_EQ(drain(out.read), "z");
}

class Terminal : public ::testing::Test {
 protected:
  int master = -1, slave = -1;
  void SetUp() override {
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios t;
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    ASSERT_TRUE(t.c_lflag & ICANON);
  }
  void TearDown() override {
    close(master);
    close(slave);
  }
  termios mode() {
    termios t{};
    tcgetattr(slave, &t);
    return t;
  }
  bool cooked() {
    termios t = mode();
    return (t.c_lflag & ICANON) && (t.c_lflag & ECHO) && (t.c_iflag & ICRNL);
  }
};

TEST_F(Terminal, RawForTheConsolesLifetime) {
  {
    vm::StandardConsole console(slave, slave);
    EXPECT_TRUE(console.interactive());
    termios t = mode();
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO));
    EXPECT_FALSE(t.c_iflag & ICRNL);
    EXPECT_FALSE(t.c_oflag & OPOST);
  }
  EXPECT_TRUE(cooked());
}

TEST_F(Terminal, KeysArriveOneAtATimeWithEnterAsCrAndBackspaceAs08) {
  vm::StandardConsole console(slave, slave);
  EXPECT_FALSE(console.keyWaiting());
  ASSERT_EQ(write(master, "x\r\x7F", 3), 3);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!console.keyWaiting() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(console.keyWaiting());
  EXPECT_EQ(console.peekKey(), 'x');
  EXPECT_EQ(console.readKey(), 'x');
  EXPECT_EQ(console.readKey(), 0x0D);
  EXPECT_EQ(console.readKey(), 0x08);
  EXPECT_FALSE(console.keyWaiting());
  EXPECT_EQ(drain(master), "");  // no host echo

  for (char c : std::string("a\nb\r\n")) console.write(uint8_t(c));
  EXPECT_EQ(drain(master), "a\nb\r\n");  // exactly the bytes written
}

// The terminal is given back when the process ends in other ways than the console's end.
TEST_F(Terminal, RestoredWhenTheProcessEndsOrIsKilled) {
  struct Case {
    const char* what;
    int signal;  // 0: exit() with the console still open
  } cases[] = {{"exit", 0},          {"SIGINT", SIGINT},   {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP},
               {"SIGUSR1", SIGUSR1}, {"SIGALRM", SIGALRM}, {"abort", SIGABRT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto* console = new vm::StandardConsole(slave, slave);  // never destroyed
      console->write('!');
      if (!console->interactive()) _exit(3);
      if (c.signal == SIGABRT) std::abort();
      if (c.signal == SIGINT) {
        // The first SIGINT is a key for the run (Ctrl-C); a second before it is read ends it.
        raise(SIGINT);
        if (!console->keyWaiting() || console->readKey() != 0x03) _exit(4);
        raise(SIGINT);
      }
      if (c.signal) raise(c.signal);
      std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (c.signal) {
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(WTERMSIG(status), c.signal);
    } else {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_EQ(drain(master), "!");  // pending output is written at exit
    }
    EXPECT_TRUE(cooked());
    drain(master);
  }
}

class FilePrinterTest : public MachineTest {};

TEST_F(FilePrinterTest, TheFileIsCreatedByTheFirstCharacter) {
  std::filesystem::path path = dir / "PRINTER.PRN";
  {
    vm::FilePrinter p(path);
    p.flush();
    EXPECT_FALSE(std::filesystem::exists(path));
    for (int c : {0x6F, 0x6B, 0x0D, 0x0A, 0x00, 0xFF}) p.print(uint8_t(c));  // "ok" CR LF
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), std::string("ok\r\n\x00\xFF", 6));
}

TEST_F(FilePrinterTest, AFileThatCannotBeCreatedIsReportedOnce) {
  vm::FilePrinter p(dir / "no-such-directory" / "PRINTER.PRN");
  testing::internal::CaptureStderr();
  p.print('a');
  p.print('b');
  p.flush();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("no-such-directory"), std::string::npos) << err;
  EXPECT_EQ(err.find("no-such-directory"), err.rfind("no-such-directory"));
  EXPECT_TRUE(p.failed());
}

// Runs `body` in a child process whose standard error is a pipe; its exit status (or -1 when
// it did not exit) and what it wrote there. `fileSizeLimit`, when given, is the child's
// RLIMIT_FSIZE (SIGXFSZ ignored): a write past it fails with EFBIG, on the test's own files.
template <typename Body>
std::pair<int, std::string> inChild(Body body, rlim_t fileSizeLimit = RLIM_INFINITY) {
  int err[2];
  if (pipe(err) != 0) return {-2, ""};
  pid_t pid = fork();
  if (pid == 0) {
    alarm(60);
    dup2(err[1], 2);
    close(err[0]);
    close(err[1]);
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit = {fileSizeLimit, fileSizeLimit};
    if (fileSizeLimit != RLIM_INFINITY && setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(99);
    _exit(body());
  }
  close(err[1]);
  std::string text;
  char block[4096];
  for (ssize_t n; (n = read(err[0], block, sizeof block)) > 0;) text.append(block, size_t(n));
  close(err[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  if (WIFSIGNALED(wstatus)) return {-WTERMSIG(wstatus), text};
  return {WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1, text};
}

TEST_F(FilePrinterTest, AFileThatCannotBeWrittenIsReportedOnceWithTheReason) {
  std::filesystem::path path = dir / "PRINTER.PRN";
  // Past a file size limit of 100 bytes: the first flush writes nothing of the buffer's 200.
  auto [status, err] = inChild(
      [&] {
        vm::FilePrinter p(path, "vmasm");
        for (int i = 0; i < 200; ++i) p.print('a');
        if (p.failed()) return 1;  // still in the buffer
        p.flush();
        if (!p.failed()) return 2;
        std::string longer(10000, 'x');  // more than a buffer: would fail again on its own
        for (char c : longer) p.print(uint8_t(c));
        p.flush();
        return 0;
      },
      100);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(err, "vmasm: cannot write printer file " + path.string() + ": File too large\n");
}

TEST_F(FilePrinterTest, AnEndingSignalWritesOutEveryOpenPrinter) {
  // A run's printer file and its port log, both holding buffered output, and a third printer
  // opened and closed before: the signal writes out the two still open.
  std::filesystem::path printer = dir / "PRINTER.PRN", log = dir / "PORTS.LOG",
                        gone = dir / "GONE.PRN";
  auto [status, err] = inChild([&] {
    vm::FilePrinter p(printer), l(log);
    p.print('P');
    l.print('L');
    l.print('\n');
    {
      vm::FilePrinter g(gone);
      g.print('G');
    }
    p.print('Q');
    raise(SIGTERM);
    return 1;  // not reached: SIGTERM ends the process after the write-out
  });
  EXPECT_EQ(status, -SIGTERM) << err;
  std::ifstream a(printer), b(log), c(gone);
  std::string printed, logged, closed;
  std::getline(a, printed);
  std::getline(b, logged);
  std::getline(c, closed);
  EXPECT_EQ(printed, "PQ");
  EXPECT_EQ(logged, "L");
  EXPECT_EQ(closed, "G");
}

TEST(HostClock, ReadsTheLocalTime) {
  // The same clock as the host's: time() may lag it by a tick.
  timespec before, after;
  clock_gettime(CLOCK_REALTIME, &before);
  vm::DateTime t = vm::HostClock().now();
  clock_gettime(CLOCK_REALTIME, &after);
  std::tm local;
  bool matched = false;
  for (const timespec& when : {before, after}) {
    localtime_r(&when.tv_sec, &local);
    matched |= t.year == local.tm_year + 1900 && t.month == local.tm_mon + 1 &&
               t.day == local.tm_mday && t.weekday == local.tm_wday && t.hour == local.tm_hour &&
               t.minute == local.tm_min && t.second == local.tm_sec;
  }
  EXPECT_TRUE(matched);
  EXPECT_LT(t.hundredths, 100);
}

}  // namespace
}  // namespace vmtest
