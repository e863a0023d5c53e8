// Runs the real vmrun and vmasm binaries for the end-to-end tests, in a temporary directory of
// the test's own: arguments and bytes for standard input in; standard output and error and the
// exit status out.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vmtest {

struct Outcome {
  int status = -1;  // exit status, or -1 when the process did not exit normally
  std::string out;
  std::string err;
};

class ProcessTest : public ::testing::Test {
 protected:
  std::filesystem::path dir;
  // Run the programs as a user without the superuser's rights (nobody) when the tests run as
  // the superuser, who may write where no one else may.
  bool ordinaryUser = false;

  ProcessTest() {
    dir = std::filesystem::temp_directory_path() /
          ("vmrun-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    std::filesystem::create_directories(dir);
  }
  ~ProcessTest() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  static int& counter() {
    static int n = 0;
    return n;
  }

  std::filesystem::path write(const std::string& name, const std::vector<uint8_t>& bytes) {
    return write(name, std::string(bytes.begin(), bytes.end()));
  }
  std::filesystem::path write(const std::string& name, const std::string& text) {
    std::filesystem::path p = dir / name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }

  static std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // In a child process: becomes `program` with `args`; the file open as `binary` when one is
  // given (its argv[0] still `program`).
  [[noreturn]] static void exec(const std::string& program, const std::vector<std::string>& args,
                                int binary = -1) {
    std::vector<char*> argv;
    std::string p = program;
    argv.push_back(p.data());
    std::vector<std::string> copies(args);
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (binary >= 0)
      ::fexecve(binary, argv.data(), environ);
    else
      ::execv(p.c_str(), argv.data());
    ::_exit(112);
  }

  // The exit status of child `pid`, or -1 when it did not exit normally.
  static int waitFor(pid_t pid) {
    int wstatus = 0;
    if (pid > 0 && ::waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus))
      return WEXITSTATUS(wstatus);
    return -1;
  }

  // Runs `program` with `args` in the test's directory; standard input is `input`, from a file.
  Outcome run(const std::string& program, const std::vector<std::string>& args,
              const std::string& input = "") {
    std::filesystem::path in = dir / ".stdin", out = dir / ".stdout", err = dir / ".stderr";
    std::ofstream(in, std::ios::binary) << input;
    pid_t pid = ::fork();
    if (pid == 0) {
      ::alarm(60);  // a run that hangs is ended (the alarm survives exec)
      if (::chdir(dir.c_str()) != 0) ::_exit(110);
      int fd0 = ::open(in.c_str(), O_RDONLY);
      int fd1 = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int fd2 = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd0 < 0 || fd1 < 0 || fd2 < 0) ::_exit(111);
      ::dup2(fd0, 0);
      ::dup2(fd1, 1);
      ::dup2(fd2, 2);
      if (ordinaryUser && ::geteuid() == 0) {
        // The binary is opened first and run through its descriptor: the checkout may lie
        // where nobody cannot reach (a home folder of mode 0700).
        int binary = ::open(program.c_str(), O_RDONLY | O_CLOEXEC);
        if (binary < 0 || ::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 ||
            ::setuid(65534) != 0)
          ::_exit(113);
        exec(program, args, binary);
      }
      exec(program, args);
    }
    Outcome o;
    o.status = waitFor(pid);
    o.out = slurp(out);
    o.err = slurp(err);
    for (const auto& p : {in, out, err}) std::filesystem::remove(p);
    return o;
  }

  // In a child process: from now on a write that takes a file past `bytes` fails with EFBIG
  // ("File too large") instead of raising SIGXFSZ. The way the tests make a write fail: on
  // their own files, never on a device or a file of the system.
  static void limitFileSize(rlim_t bytes) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {bytes, bytes};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(114);
  }

  // Reads the pipes `out` and `err` (either may be -1) to their ends, into o.out and o.err, and
  // closes them.
  static void readToEnd(int out, int err, Outcome& o) {
    pollfd ends[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    std::string* into[2] = {&o.out, &o.err};
    for (int open = (out >= 0) + (err >= 0); open > 0;) {
      if (::poll(ends, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      for (int i = 0; i < 2; ++i) {
        if (ends[i].fd < 0 || !ends[i].revents) continue;
        char block[4096];
        ssize_t n = ::read(ends[i].fd, block, sizeof block);
        if (n > 0) {
          into[i]->append(block, size_t(n));
          continue;
        }
        if (n < 0 && errno == EINTR) continue;
        ::close(ends[i].fd);
        ends[i].fd = -1;
        --open;
      }
    }
  }

  // Runs `program` as run does, but with standard output and error as pipes and every file it
  // writes limited to `fileSizeLimit` bytes (limitFileSize).
  Outcome runWithFileSizeLimit(const std::string& program, const std::vector<std::string>& args,
                               rlim_t fileSizeLimit, const std::string& input = "") {
    std::filesystem::path in = dir / ".stdin";
    std::ofstream(in, std::ios::binary) << input;
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
    pid_t pid = ::fork();
    if (pid == 0) {
      ::alarm(60);
      if (::chdir(dir.c_str()) != 0) ::_exit(110);
      int fd0 = ::open(in.c_str(), O_RDONLY);
      if (fd0 < 0) ::_exit(111);
      ::dup2(fd0, 0);
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      for (int fd : {fd0, out[0], out[1], err[0], err[1]}) ::close(fd);
      limitFileSize(fileSizeLimit);
      exec(program, args);
    }
    ::close(out[1]);
    ::close(err[1]);
    Outcome o;
    readToEnd(out[0], err[0], o);
    o.status = waitFor(pid);
    std::filesystem::remove(in);
    return o;
  }

  Outcome vmrun(const std::vector<std::string>& args, const std::string& input = "") {
    return run(VMRUN_BINARY, args, input);
  }
  Outcome vmasm(const std::vector<std::string>& args) { return run(VMASM_BINARY, args); }
};

}  // namespace vmtest
