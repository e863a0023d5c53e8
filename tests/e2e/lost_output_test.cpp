// Output that cannot be written is not lost silently: a display that is closed, a pipe whose
// reader is gone (whatever the disposition of SIGPIPE) or a file that can take no more ends the
// run with status::kDisplayFailed, a printer file that cannot be written with
// status::kPrinterFailed; one message on standard error says which. A file that can take no
// more is one of the test's own past a file size limit.
#include <signal.h>

#include <initializer_list>

#include "e2e/process_fixture.h"
#include "machine/exit_status.h"
#include "machine/program_image.h"

namespace vmtest {
namespace {

enum class Display { Closed, BrokenPipe, File, Pipe };
enum class BrokenPipeSignal { Default, Ignored, Blocked };

class LostOutput : public ProcessTest {
 protected:
  // Runs vmrun with standard output as `display` and standard error to a pipe; every file the
  // run writes limited to `fileSizeLimit` bytes (limitFileSize).
  Outcome runWith(Display display, const std::vector<std::string>& args,
                  BrokenPipeSignal sigpipe = BrokenPipeSignal::Default,
                  rlim_t fileSizeLimit = RLIM_INFINITY) {
    std::filesystem::path out = dir / ".stdout";
    int pipeEnds[2] = {-1, -1}, err[2] = {-1, -1};
    EXPECT_EQ(::pipe(err), 0);
    if (display == Display::BrokenPipe || display == Display::Pipe) {
      EXPECT_EQ(::pipe(pipeEnds), 0);
    }
    if (display == Display::BrokenPipe) {
      ::close(pipeEnds[0]);  // nobody will read
      pipeEnds[0] = -1;
    }
    pid_t pid = ::fork();
    if (pid == 0) {
      ::alarm(60);
      if (::chdir(dir.c_str()) != 0) ::_exit(120);
      int null = ::open("/dev/null", O_RDONLY);
      if (null < 0) ::_exit(121);
      ::dup2(null, 0);
      ::dup2(err[1], 2);
      switch (display) {
        case Display::Closed: ::close(1); break;
        case Display::BrokenPipe:
        case Display::Pipe: ::dup2(pipeEnds[1], 1); break;
        case Display::File:
          ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
          break;
      }
      for (int fd : {null, err[0], err[1], pipeEnds[0], pipeEnds[1]})
        if (fd > 2) ::close(fd);
      struct sigaction a = {};
      a.sa_handler = sigpipe == BrokenPipeSignal::Ignored ? SIG_IGN : SIG_DFL;
      ::sigaction(SIGPIPE, &a, nullptr);
      sigset_t pipeSet;
      sigemptyset(&pipeSet);
      sigaddset(&pipeSet, SIGPIPE);
      ::sigprocmask(sigpipe == BrokenPipeSignal::Blocked ? SIG_BLOCK : SIG_UNBLOCK, &pipeSet,
                    nullptr);
      if (fileSizeLimit != RLIM_INFINITY) limitFileSize(fileSizeLimit);
      exec(VMRUN_BINARY, args);
    }
    if (pipeEnds[1] >= 0) ::close(pipeEnds[1]);
    ::close(err[1]);
    Outcome o;
    readToEnd(pipeEnds[0], err[0], o);
    o.status = waitFor(pid);
    if (display == Display::File) o.out = slurp(out);
    return o;
  }

  static std::string hello() {
    return (std::filesystem::path(VMRUN_BINARY).parent_path() / "examples" / "hello.img").string();
  }
};

TEST_F(LostOutput, ADisplayThatCannotBeWrittenEndsWithTheDisplayLostStatus) {
  struct Case {
    const char* what;
    Display display;
    BrokenPipeSignal sigpipe;
    rlim_t fileSizeLimit;
    const char* reason;
  } cases[] = {
      {"standard output closed", Display::Closed, BrokenPipeSignal::Default, RLIM_INFINITY,
       "Bad file descriptor"},
      {"a broken pipe", Display::BrokenPipe, BrokenPipeSignal::Default, RLIM_INFINITY,
       "Broken pipe"},
      {"a broken pipe, SIGPIPE ignored", Display::BrokenPipe, BrokenPipeSignal::Ignored,
       RLIM_INFINITY, "Broken pipe"},
      {"a broken pipe, SIGPIPE blocked", Display::BrokenPipe, BrokenPipeSignal::Blocked,
       RLIM_INFINITY, "Broken pipe"},
      {"a file with no room", Display::File, BrokenPipeSignal::Default, 0, "File too large"},
      {"a file that fills up", Display::File, BrokenPipeSignal::Default, 10, "File too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome o = runWith(c.display, {hello()}, c.sigpipe, c.fileSizeLimit);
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

TEST_F(LostOutput, APrinterThatCannotBeWrittenEndsWithThePrinterStatusAndTheProgramRunsToItsEnd) {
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
    rlim_t fileSizeLimit;
    int status;
    std::string err;
  } cases[] = {
      {"a printer file with no room",
       {"--printer", "full.txt", "print.img"},
       0,
       vm::status::kPrinterFailed,
       "vmrun: cannot write printer file full.txt: File too large\n"},
      {"a program check keeps its report on the display, the status is the printer's",
       {"--printer", "full.txt", "check.img"},
       0,
       vm::status::kPrinterFailed,
       "vmrun: program check 0C1 (operation) at 00020E\n"
       "vmrun: cannot write printer file full.txt: File too large\n"},
      {"a printer that works", {"--printer", "list.txt", "print.img"}, RLIM_INFINITY, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The display a pipe, which the file size limit does not cut short.
    Outcome o = runWith(Display::Pipe, c.args, BrokenPipeSignal::Default, c.fileSizeLimit);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.out.substr(0, 6), "done\n\r");
    EXPECT_EQ(o.err, c.err);
  }
  EXPECT_EQ(slurp(dir / "list.txt"), "P");
  EXPECT_EQ(slurp(dir / "full.txt"), "");
}

}  // namespace
}  // namespace vmtest
