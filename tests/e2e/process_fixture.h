// Runs the real vmrun and vmasm binaries for the end-to-end tests, in a temporary directory of
// the test's own: arguments and bytes for standard input in; standard output and error and the
// exit status out.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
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

  Outcome vmrun(const std::vector<std::string>& args, const std::string& input = "") {
    return run(VMRUN_BINARY, args, input);
  }
  Outcome vmasm(const std::vector<std::string>& args) { return run(VMASM_BINARY, args); }
};

}  // namespace vmtest
