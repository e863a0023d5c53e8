// Runs the real vmrun binary for the end-to-end tests: arguments, bytes for standard input,
// and what came back (standard output and error, the exit status). Images are written into a
// temporary directory of the test's own.
#pragma once

#include <fcntl.h>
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

class VmrunTest : public ::testing::Test {
 protected:
  std::filesystem::path dir;

  VmrunTest() {
    dir = std::filesystem::temp_directory_path() /
          ("vmrun-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    std::filesystem::create_directories(dir);
  }
  ~VmrunTest() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  static int& counter() {
    static int n = 0;
    return n;
  }

  std::filesystem::path write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::filesystem::path p = dir / name;
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return p;
  }

  std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Runs vmrun with `args` in the test's directory; standard input is `input`, from a file.
  Outcome vmrun(const std::vector<std::string>& args, const std::string& input = "") {
    std::filesystem::path in = dir / ".stdin", out = dir / ".stdout", err = dir / ".stderr";
    std::ofstream(in, std::ios::binary) << input;
    pid_t pid = ::fork();
    if (pid == 0) {
      ::alarm(60);  // a run that hangs is ended (the alarm survives exec)
      if (::chdir(dir.c_str()) != 0) ::_exit(120);
      int fd0 = ::open(in.c_str(), O_RDONLY);
      int fd1 = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int fd2 = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd0 < 0 || fd1 < 0 || fd2 < 0) ::_exit(121);
      ::dup2(fd0, 0);
      ::dup2(fd1, 1);
      ::dup2(fd2, 2);
      std::vector<char*> argv;
      std::string program = VMRUN_BINARY;
      argv.push_back(program.data());
      std::vector<std::string> copies(args);
      for (std::string& a : copies) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(122);
    }
    Outcome o;
    int wstatus = 0;
    if (pid > 0 && ::waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus))
      o.status = WEXITSTATUS(wstatus);
    o.out = slurp(out);
    o.err = slurp(err);
    return o;
  }
};

}  // namespace vmtest
