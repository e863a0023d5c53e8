// The debugger of the real binary on a pseudo-terminal: raw mode during the run, a key that
// interrupts a looping program, Escape, and the terminal's settings restored at the end.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "e2e/process_fixture.h"
#include "runtime/exit_status.h"
#include "runtime/program_image.h"

namespace vmtest {
namespace {

class DebuggerTerminal : public ProcessTest {
 protected:
  int master = -1, slave = -1;
  std::string seen;  // what vmrun wrote on the terminal

  void SetUp() override {
    ProcessTest::SetUp();
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  }
  void TearDown() override {
    close(master);
    close(slave);
    ProcessTest::TearDown();
  }
  bool raw() {
    termios t{};
    tcgetattr(slave, &t);
    return !(t.c_lflag & (ICANON | ECHO));
  }
  // Reads the terminal until `text` has been seen or five seconds have passed.
  bool waitFor(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (seen.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) {
        char buffer[512];
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0) seen.append(buffer, size_t(n));
      }
    }
    return seen.find(text) != std::string::npos;
  }
};

TEST_F(DebuggerTerminal, AKeyInterruptsALoopingProgramAndEscapeRestoresTheTerminal) {
  std::vector<uint8_t> loop = {0x47, 0xF0, 0x02, 0x00};  // BC 15,X'200': for ever
  write("loop.img", vm::makeImage({.target = 0x0200, .entry = 0x0200}, loop));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    if (chdir(dir.c_str()) != 0) _exit(110);
    execl(VMRUN_BINARY, VMRUN_BINARY, "loop.img", static_cast<char*>(nullptr));
    _exit(112);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!raw() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(raw());
  ASSERT_EQ(::write(master, "x", 1), 1);
  EXPECT_TRUE(waitFor("INTERRUPT\r\n"));
  EXPECT_TRUE(waitFor("FOR HELP ENTER H\r\n+"));
  ASSERT_EQ(::write(master, "\x1B", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), vm::status::kStoppedByUser);
  EXPECT_FALSE(raw());
}

}  // namespace
}  // namespace vmtest
