// The debugger of the real binary on a pseudo-terminal: raw mode during the run, a key that
// interrupts a looping program, Escape, and the terminal's settings restored at the end; a
// terminal's escape sequences (arrow keys...) as one key, Ctrl-C at a prompt, the paced scroll
// stopped by a key, the prompt drawn again after a stop. Each waits for the text it expects.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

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
  // Reads the terminal until `text` has been seen or thirty seconds have passed.
  bool waitFor(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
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

  // Starts vmrun on the looping program with the terminal as its controlling terminal and
  // standard descriptors, and waits until the program runs: a key sent before that would break
  // in before the 370 program began, in the 8086 view.
  pid_t startLoop() {
    std::vector<uint8_t> loop = {
        0x47, 0xF0, 0x02, 0x00,  // 0200 BC 15,X'200': for ever
        0,    0,    0,    0,    0,    0,    0,    0,
        0,    0,    0,    0,    0x41, 0x20, 0x02, 0x1C,  // 0210 LA 2,X'21C' (the entry)
        0x0A, 0xD1,                                      // 0214 SVC 209: writes "go"
        0x47, 0xF0, 0x02, 0x00,                          // 0216 BC 15,X'200'
        0,    0,                                         // 021A
        'g',  'o',  '$',                                 // 021C
    };
    write("loop.img", vm::makeImage({.target = 0x0200, .entry = 0x0210}, loop));
    pid_t child = fork();
    if (child == 0) {
      alarm(60);
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, 0);
      dup2(slave, 1);
      dup2(slave, 2);
      if (chdir(dir.c_str()) != 0) _exit(110);
      execl(VMRUN_BINARY, VMRUN_BINARY, "loop.img", static_cast<char*>(nullptr));
      _exit(112);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!raw() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(raw());
    EXPECT_TRUE(waitFor("go"));
    return child;
  }
  void send(const std::string& keys) {
    ASSERT_EQ(::write(master, keys.data(), keys.size()), ssize_t(keys.size()));
  }
  // Escape, then the exit status; what is left on the terminal is read into `seen`.
  int escape(pid_t child) {
    send("\x1B");
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    // The run has ended: what it wrote is all in the terminal already.
    for (pollfd p{master, POLLIN, 0}; poll(&p, 1, 0) > 0;) {
      char buffer[512];
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      seen.append(buffer, size_t(n));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(DebuggerTerminal, AnEscapeSequenceIsOneKeyDuringARunAndAtEveryKindOfPrompt) {
  pid_t child = startLoop();
  send("\x1B[A");  // Up, during the run: the interrupt key, dropped
  ASSERT_TRUE(waitFor("INTERRUPT\r\n"));
  ASSERT_TRUE(waitFor("FOR HELP ENTER H\r\n+"));
  struct Case {
    const char* what;
    std::string keys, shows;
  } cases[] = {
      {"at the command prompt", "\x1B[B", "+ \r\nINVALID - ENTER H FOR HELP\r\n+"},
      {"at a hex entry", "D\x1B[C02\x1BOD00", "A=0200 \r\n 0200 47F00200"},
      {"at the find prompt", "F\x1B[3~IFL", "ENTER TRACE ID TO FIND=IFL \r\n FIND SET\r\n+"},
      {"at the type prompt", "A0200\x1B[5~A",
       "T(A-ADDR, E-DATA EQUAL, OR N-DATA NOT EQUAL)=A \r\n+"},
      {"at byte entry", "M3000\x1B[1;5A41\r",
       "ENTER HEX DATA FOLLOWED BY <ENTER>=41\r \r\n 3000 41"},
      {"at the register prompt", "Y\x1B[2~3", "ENTER 370 REGISTER 0-F=3 \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    send(c.keys);
    EXPECT_TRUE(waitFor(c.shows)) << seen;
    if (c.keys[0] == 'Y') {
      send("00000001");
      EXPECT_TRUE(waitFor("00000001 \r\n+"));
    }
  }
  EXPECT_EQ(escape(child), vm::status::kStoppedByUser);
  EXPECT_EQ(seen.find('\x1B'), std::string::npos);  // no control byte echoed
}

TEST_F(DebuggerTerminal, CtrlCAtAnEntryAbandonsItAndAtTheCommandPromptEndsTheRun) {
  pid_t child = startLoop();
  send("x");
  ASSERT_TRUE(waitFor("FOR HELP ENTER H\r\n+"));
  send("J02");
  ASSERT_TRUE(waitFor("ENTER JUMP ADDRESS XXXX=02"));
  send("\x03");  // the terminal sends SIGINT
  EXPECT_TRUE(waitFor("XXXX=02 \r\n+"));
  // The debugger still answers (H: its list is the same in either view, and the key may have
  // broken in before the 370 program began, in the 8086 view).
  send("H");
  EXPECT_TRUE(waitFor("<ESC>=EXIT TO MS-DOS\r\n+"));
  send("\x03");  // a second Ctrl-C, at the command prompt: the run ends, the process by SIGINT
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_EQ(seen.find('\x03'), std::string::npos);
}

TEST_F(DebuggerTerminal, TheScrollGoesOnUntilAKeyStopsItAndThatKeyIsDropped) {
  pid_t child = startLoop();
  send("x");
  ASSERT_TRUE(waitFor("FOR HELP ENTER H\r\n+"));
  send("D0200 ");
  ASSERT_TRUE(waitFor("+  \r\n 0200 "));
  EXPECT_TRUE(waitFor("\r\n 0220 "));  // it goes on by itself
  send("q");
  EXPECT_TRUE(waitFor("q+"));
  EXPECT_EQ(escape(child), vm::status::kStoppedByUser);
  EXPECT_EQ(seen.substr(seen.size() - 2), "q+");  // nothing written after the key
}

TEST_F(DebuggerTerminal, APromptIsDrawnAgainWhenTheRunGoesOnAfterAStop) {
  pid_t child = startLoop();
  send("x");
  ASSERT_TRUE(waitFor("FOR HELP ENTER H\r\n+"));
  send("J02");
  ASSERT_TRUE(waitFor("ENTER JUMP ADDRESS XXXX=02"));
  kill(child, SIGSTOP);
  kill(child, SIGCONT);
  EXPECT_TRUE(waitFor("\rENTER JUMP ADDRESS XXXX=02"));
  send("\x03");
  EXPECT_TRUE(waitFor("XXXX=02 \r\n+"));
  EXPECT_EQ(escape(child), vm::status::kStoppedByUser);
}

TEST_F(DebuggerTerminal, StepsTypedAheadAreEachTaken) {
  pid_t child = startLoop();
  send("x");
  ASSERT_TRUE(waitFor("FOR HELP ENTER H\r\n+"));
  send("SSS");
  EXPECT_TRUE(
      waitFor("+S \r\nTRACE  8086 A=800C ID=IFL   370 A=0200 OP=47F00200    \r\n"
              "+S \r\nTRACE  8086 A=800C ID=IFL   370 A=0200 OP=47F00200    \r\n"
              "+S \r\nTRACE  8086 A=800C ID=IFL   370 A=0200 OP=47F00200    \r\n+"));
  EXPECT_EQ(escape(child), vm::status::kStoppedByUser);
}

TEST_F(DebuggerTerminal, AKeyInterruptsALoopingProgramAndEscapeRestoresTheTerminal) {
  pid_t child = startLoop();
  send("x");
  EXPECT_TRUE(waitFor("INTERRUPT\r\n"));
  EXPECT_TRUE(waitFor("FOR HELP ENTER H\r\n+"));
  EXPECT_EQ(escape(child), vm::status::kStoppedByUser);
  EXPECT_FALSE(raw());
}

}  // namespace
}  // namespace vmtest
