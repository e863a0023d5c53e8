// Runs the real vmasm (and vmrun) binaries for the assembler's end-to-end tests, in a temporary
// directory of the test's own: arguments in, standard output and error and the exit status out.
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

namespace asmtest {

struct Outcome {
  int status = -1;  // exit status, or -1 when the process did not exit normally
  std::string out;
  std::string err;
};

class AsmProcessTest : public ::testing::Test {
 protected:
  std::filesystem::path dir;

  AsmProcessTest() {
    dir = std::filesystem::temp_directory_path() /
          ("vmasm-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    std::filesystem::create_directories(dir);
  }
  ~AsmProcessTest() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  static int& counter() {
    static int n = 0;
    return n;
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

  // Runs `program` with `args` in the test's directory, standard input empty.
  Outcome run(const std::string& program, const std::vector<std::string>& args) {
    std::filesystem::path out = dir / ".stdout", err = dir / ".stderr";
    pid_t pid = ::fork();
    if (pid == 0) {
      ::alarm(60);  // a run that hangs is ended (the alarm survives exec)
      if (::chdir(dir.c_str()) != 0) ::_exit(120);
      int fd0 = ::open("/dev/null", O_RDONLY);
      int fd1 = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int fd2 = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd0 < 0 || fd1 < 0 || fd2 < 0) ::_exit(121);
      ::dup2(fd0, 0);
      ::dup2(fd1, 1);
      ::dup2(fd2, 2);
      std::vector<char*> argv;
      std::string p = program;
      argv.push_back(p.data());
      std::vector<std::string> copies(args);
      for (std::string& a : copies) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(p.c_str(), argv.data());
      ::_exit(122);
    }
    Outcome o;
    int wstatus = 0;
    if (pid > 0 && ::waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus))
      o.status = WEXITSTATUS(wstatus);
    o.out = slurp(out);
    o.err = slurp(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return o;
  }

  Outcome vmasm(const std::vector<std::string>& args) { return run(VMASM_BINARY, args); }
  Outcome vmrun(const std::vector<std::string>& args) { return run(VMRUN_BINARY, args); }
};

// Text as the examples' expected output holds it: carriage returns dropped, and the padding of
// the last 128-byte block of a file written through the file services (0x1A) cut off.
inline std::string asText(std::string s) {
  size_t end = s.find('\x1A');
  if (end != std::string::npos) s.resize(end);
  std::erase(s, '\r');
  return s;
}

}  // namespace asmtest
