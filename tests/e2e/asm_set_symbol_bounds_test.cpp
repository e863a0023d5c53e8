// The bounds on a source's SET symbols, through the vmasm command: a subscript beyond the
// declared dimension is an error, and sources that would fill the storage with SET symbols
// end with an error and a small peak memory (measured on the child process).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "e2e/asm_process.h"

namespace {

struct Measured {
  int status = -1;
  long peakKiB = 0;  // the child's largest resident set
};

class AsmSetSymbolBounds : public asmtest::AsmProcessTest {
 protected:
  // Assembles `name` with vmasm, its error output to `name`.err; the peak memory measured.
  Measured assembleMeasured(const std::string& name) {
    std::string source = (dir / name).string();
    std::string err = source + ".err";
    pid_t pid = ::fork();
    if (pid == 0) {
      ::alarm(60);
      FILE* f = std::freopen(err.c_str(), "w", stderr);
      if (!f) ::_exit(111);
      exec(VMASM_BINARY, {source, "-o", source + ".img"});
    }
    Measured m;
    int wstatus = 0;
    struct rusage usage {};
    if (::wait4(pid, &wstatus, 0, &usage) == pid && WIFEXITED(wstatus))
      m.status = WEXITSTATUS(wstatus);
    m.peakKiB = usage.ru_maxrss;
    errors = slurp(err);
    return m;
  }
  std::string errors;
};

// A loop of open code that sets `count` elements of &C, each `copies` times 32 characters.
std::string fillingLoop(int count, int copies) {
  return "         LCLC  &C(" + std::to_string(count) +
         ")\n"
         "         LCLA  &I\n"
         "         ACTR  100000\n"
         "&K       SETC  (" +
         std::to_string(copies) +
         ")'ABCDEFGHIJKLMNOPQRSTUVWXYZ012345'\n"
         "&I       SETA  1\n"
         ".L       AIF   (&I GT " +
         std::to_string(count) +
         ").E\n"
         "&C(&I)   SETC  '&K'\n"
         "&I       SETA  &I+1\n"
         "         AGO   .L\n"
         ".E       ANOP\n"
         "         BR    14\n"
         "         END\n";
}

TEST_F(AsmSetSymbolBounds, HostileSourcesEndWithAnErrorInLittleMemory) {
  struct Case {
    const char* what;
    std::string source;
    const char* message;
  };
  const Case cases[] = {
      {"one element far up in a vast dimension",
       "         LCLA  &A(2000000000)\n&A(1999999999) SETA 1\n         BR 14\n         END\n",
       "hostile.asm:2: error: SET symbols would take more than 32 MiB of storage"},
      {"20,000 character elements of 32 KB", fillingLoop(20000, 1024),
       "hostile.asm:7: error: SET symbols would take more than 32 MiB of storage"},
      {"a subscript beyond the dimension",
       "         LCLA  &A(2000000000)\n&A(2000000001) SETA 1\n         BR 14\n         END\n",
       "hostile.asm:2: error: subscript 2000000001 of &A beyond its dimension 2000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write("hostile.asm", c.source);
    Measured m = assembleMeasured("hostile.asm");
    EXPECT_EQ(m.status, 1) << errors;
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    EXPECT_EQ(errors.find("more than 1000 errors"), std::string::npos) << "the error repeats";
    // The sanitizers' shadow memory and quarantine of freed blocks make the figure meaningless.
    if (!asmtest::kSanitized) {
      EXPECT_LT(m.peakKiB, 100 * 1024);
    }
  }
}

TEST_F(AsmSetSymbolBounds, SubscriptsWithinTheDimensionAndWithinTheBoundAssemble) {
  // 1,000 elements of 1 KB each: well inside the bound.
  write("fits.asm", fillingLoop(1000, 32));
  Measured m = assembleMeasured("fits.asm");
  EXPECT_EQ(m.status, 0) << errors;
  EXPECT_EQ(errors, "");
}

}  // namespace
