// The bounds on what macro expansion keeps, through the vmasm command run under an address-space
// limit: a macro that calls itself twice (its MEND lost), or one that generates long statements,
// ends with one error inside the limit, listing included; large sources of the size vmasm is
// built for still assemble.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "e2e/asm_process.h"

namespace {

constexpr rlim_t kAddressSpace = 200u << 20;

class AsmExpansionBounds : public asmtest::AsmProcessTest {
 protected:
  void SetUp() override {
    asmtest::AsmProcessTest::SetUp();
    if (asmtest::kSanitized)
      GTEST_SKIP() << "the sanitizers' shadow memory needs more address space";
  }
  // Assembles `name` with a listing, under the address-space limit; its error output to
  // `errors`. Returns the exit status, or -1 when it did not exit (killed, aborted).
  int assembleLimited(const std::string& name) {
    std::string source = (dir / name).string();
    std::string err = source + ".err";
    pid_t pid = ::fork();
    if (pid == 0) {
      ::alarm(60);
      struct rlimit limit = {kAddressSpace, kAddressSpace};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(112);
      FILE* f = std::freopen(err.c_str(), "w", stderr);
      if (!f) ::_exit(111);
      exec(VMASM_BINARY, {source, "-o", source + ".img", "-l", source + ".lst"});
    }
    int wstatus = 0;
    int status = -1;
    if (::waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) status = WEXITSTATUS(wstatus);
    errors = slurp(err);
    return status;
  }
  std::string errors;
};

// A macro that calls itself twice, as when the AIF that would end it is lost: 2^100 calls but
// for the bounds on calls and statements.
const char* const kFanOut =
    "         MACRO\n"
    "&L       TWICE &R,&V\n"
    "&L       A     &R,=F'&V'\n"
    "         LA    &R,4(,&R)\n"
    "         TWICE &R,&V\n"
    "         LR    &R,&R              a remark on the generated statement\n"
    "         TWICE &R,&V\n"
    "         ST    &R,0(,&R)\n"
    "         MEND\n"
    "P        CSECT\n"
    "         USING P,15\n"
    "         TWICE 3,7\n"
    "         BR    14\n"
    "         END\n";

// Every call generates a comment of 10,000 characters and calls itself twice.
const char* const kLongStatements =
    "&C       SETC  (1000)'ABCDEFGHIJ'\n"
    "         MACRO\n"
    "         TWICE &P\n"
    "         MNOTE *,'&P'\n"
    "         TWICE &P\n"
    "         TWICE &P\n"
    "         MEND\n"
    "P        CSECT\n"
    "         TWICE &C\n"
    "         BR    14\n"
    "         END\n";

TEST_F(AsmExpansionBounds, RunawayExpansionsEndWithAnErrorInsideTheLimit) {
  struct Case {
    const char* what;
    const char* source;
    const char* message;
  };
  const Case cases[] = {
      {"a macro calling itself twice", kFanOut, "error: macro calls nested more than 100 deep"},
      {"long generated statements", kLongStatements,
       "error: more than 16 MiB of generated statements"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write("hostile.asm", c.source);
    EXPECT_EQ(assembleLimited("hostile.asm"), 1) << errors.substr(0, 2000);
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors.substr(0, 2000);
  }
}

TEST_F(AsmExpansionBounds, LargeSourcesStillAssembleInsideTheLimit) {
  // 50,000 written statements: EQUs, a few instructions, constants and areas.
  std::string written = "P        CSECT\n         USING P,15\n";
  for (int k = 0; k < 10000; ++k) {
    std::string n = std::to_string(k);
    written += "A" + n + "       EQU   " + n + "\n";
    written += "B" + n + "       EQU   A" + n + "*2+1\n";
    written += "C" + n + "       EQU   B" + n + "-A" + n + "\n";
    written += k % 10 ? " DS 0H\n" : " LA 1,4(,1)\n";
    written += k % 10 ? " ORG *\n" : " DC H'" + n + "'\n";
  }
  write("written.asm", written + "         BR    14\n         END\n");
  EXPECT_EQ(assembleLimited("written.asm"), 0) << errors.substr(0, 2000);
  EXPECT_EQ(errors, "");

  // 5,000 macro calls generating 20,000 statements.
  std::string calls =
      "         MACRO\n"
      "&L       STEP  &R,&V\n"
      "V&SYSNDX EQU   &V\n"
      "&L       LR    &R,&R\n"
      "         AR    &R,&R\n"
      "         DS    0H\n"
      "         MEND\n"
      "P        CSECT\n"
      "         USING P,15\n";
  for (int k = 0; k < 5000; ++k)
    calls += "         STEP  " + std::to_string(k % 15 + 1) + "," + std::to_string(k) + "\n";
  write("calls.asm", calls + "         BR    14\n         END\n");
  EXPECT_EQ(assembleLimited("calls.asm"), 0) << errors.substr(0, 2000);
  EXPECT_EQ(errors, "");
}

}  // namespace
