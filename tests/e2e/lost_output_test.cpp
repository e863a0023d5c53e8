// Output that cannot be written is not lost silently: a display that is closed, a pipe whose
// reader is gone (whatever the disposition of SIGPIPE) or a full device ends the run with
// status::kDisplayFailed, a printer file that cannot be written with status::kPrinterFailed; one
// message on standard error says which.
#include <signal.h>

#include <initializer_list>

#include "e2e/process_fixture.h"
#include "runtime/exit_status.h"
#include "runtime/program_image.h"

namespace vmtest {
namespace {

enum class Display { Closed, BrokenPipe, Full, File };
enum class BrokenPipeSignal { Default, Ignored, Blocked };

class LostOutput : public ProcessTest {
 protected:
  // Runs vmrun with standard output as `display` and standard error to a file.
  Outcome runWith(Display display, const std::vector<std::string>& args,
                  BrokenPipeSignal sigpipe = BrokenPipeSignal::Default) {
    std::filesystem::path out = dir / ".stdout", err = dir / ".stderr";
    int pipeEnds[2] = {-1, -1};
    if (display == Display::BrokenPipe) {
      EXPECT_EQ(::pipe(pipeEnds), 0);
      ::close(pipeEnds[0]);  // nobody will read
    }
    pid_t pid = ::fork();
    if (pid == 0) {
      ::alarm(60);
      if (::chdir(dir.c_str()) != 0) ::_exit(120);
      int null = ::open("/dev/null", O_RDONLY);
      int fd2 = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (null < 0 || fd2 < 0) ::_exit(121);
      ::dup2(null, 0);
      ::dup2(fd2, 2);
      switch (display) {
        case Display::Closed: ::close(1); break;
        case Display::BrokenPipe: ::dup2(pipeEnds[1], 1); break;
        case Display::Full: ::dup2(::open("/dev/full", O_WRONLY), 1); break;
        case Display::File:
          ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
          break;
      }
      struct sigaction a = {};
      a.sa_handler = sigpipe == BrokenPipeSignal::Ignored ? SIG_IGN : SIG_DFL;
      ::sigaction(SIGPIPE, &a, nullptr);
      sigset_t pipeSet;
      sigemptyset(&pipeSet);
      sigaddset(&pipeSet, SIGPIPE);
      ::sigprocmask(sigpipe == BrokenPipeSignal::Blocked ? SIG_BLOCK : SIG_UNBLOCK, &pipeSet,
                    nullptr);
      exec(VMRUN_BINARY, args);
    }
    if (pipeEnds[1] >= 0) ::close(pipeEnds[1]);
    Outcome o;
    o.status = waitFor(pid);
    if (display == Display::File) o.out = slurp(out);
    o.err = slurp(err);
    return o;
  }

  static std::string hello() {
    return (std::filesystem::path(VMRUN_BINARY).parent_path() / "examples" / "hello.img").string();
  }
};

TEST_F(LostOutput, ADisplayThatCannotBeWrittenGives124) {
  struct Case {
    const char* what;
    Display display;
    BrokenPipeSignal sigpipe;
    const char* reason;
  } cases[] = {
      {"standard output closed", Display::Closed, BrokenPipeSignal::Default, "Bad file descriptor"},
      {"a broken pipe", Display::BrokenPipe, BrokenPipeSignal::Default, "Broken pipe"},
      {"a broken pipe, SIGPIPE ignored", Display::BrokenPipe, BrokenPipeSignal::Ignored,
       "Broken pipe"},
      {"a broken pipe, SIGPIPE blocked", Display::BrokenPipe, BrokenPipeSignal::Blocked,
       "Broken pipe"},
      {"a full device", Display::Full, BrokenPipeSignal::Default, "No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome o = runWith(c.display, {hello()}, c.sigpipe);
    EXPECT_EQ(o.status, vm::status::kDisplayFailed);
    EXPECT_EQ(o.err, std::string("vmrun: cannot write the display: ") + c.reason + "\n");
    // A closed display is not handed to a file the run opens later.
    EXPECT_FALSE(std::filesystem::exists(dir / "PRINTER.PRN"));
  }
  Outcome o = runWith(Display::File, {hello()});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "Hello from System/370!\n\r");
  EXPECT_EQ(o.err, "");
}

TEST_F(LostOutput, APrinterThatCannotBeWrittenGives123AndTheProgramRunsToItsEnd) {
  // 0200 LA 2,X'050'; SVC 205 (prints "P"); LA 2,X'300'; SVC 209 (writes "done"); then the
  // last instruction: SVC 0, or an operation exception.
  auto program = [](uint8_t last) {
    std::vector<uint8_t> code = {0x41, 0x20, 0x00, 0x50, 0x0A, 0xCD, 0x41,
                                 0x20, 0x03, 0x00, 0x0A, 0xD1, last, 0x00};
    code.resize(0x100, 0);
    for (char c : std::string("done$")) code.push_back(uint8_t(c));
    return vm::makeImage({.target = 0x0200, .entry = 0x0200}, code);
  };
  write("print.img", program(0x0A));
  write("check.img", program(0x00));
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {"a full printer device",
       {"--printer", "/dev/full", "print.img"},
       vm::status::kPrinterFailed,
       "vmrun: cannot write printer file /dev/full: No space left on device\n"},
      {"a program check keeps its report on the display, the status is the printer's",
       {"--printer", "/dev/full", "check.img"},
       vm::status::kPrinterFailed,
       "vmrun: program check 0C1 (operation) at 00020E\n"
       "vmrun: cannot write printer file /dev/full: No space left on device\n"},
      {"a printer that works", {"--printer", "list.txt", "print.img"}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome o = runWith(Display::File, c.args);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.out.substr(0, 6), "done\n\r");
    EXPECT_EQ(o.err, c.err);
  }
  EXPECT_EQ(slurp(dir / "list.txt"), "P");
}

}  // namespace
}  // namespace vmtest
