// Sources vmasm must refuse or report safely: COPY names that are not member names, members
// found through -I folders, control bytes in messages, sources too large or with nothing to
// run, and a long chain of forward EQUs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "asm/assembler.h"
#include "asm/source_reader.h"

namespace {

namespace fs = std::filesystem;

// Feeds the assembler awkward sources and checks the diagnostics it returns. The fixture writes
// sources into a temporary folder and assembles them as files, for COPY members, include folders
// and the size limit; the message and EQU tests pass their text straight to the assembler. Either
// way the result is an Assembly, whose diagnostics errorsOf() joins into one text, a line each, to
// be searched or compared.
std::string errorsOf(const vmasm::Assembly& a) {
  std::string s;
  for (const auto& d : a.diagnostics.items) s += a.diagnostics.format(d) + "\n";
  return s;
}

// Each test builds the folder afresh and removes it at its end, so no member file is left for the
// next one. The process id in the name keeps test programs that run at the same time apart.
class AsmInput : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("vmasm-input-" + std::to_string(::getpid()));
  AsmInput() { fs::create_directories(dir / "lib"); }
  ~AsmInput() override { fs::remove_all(dir); }
  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // assembler opens the file.
  void file(const fs::path& p, const std::string& text) { std::ofstream(dir / p) << text; }
  // Each call overwrites main.asm. The lib folder is searched for members just when the caller
  // passes it in includes.
  vmasm::Assembly fromFile(const std::string& text, const vmasm::IncludeFolders& includes = {}) {
    file("main.asm", text);
    vmasm::Assembly a;
    vmasm::assembleFile((dir / "main.asm").string(), {}, a, includes);
    return a;
  }
};

TEST_F(AsmInput, CopyNamesAMemberBesideTheSourceOrInAnIncludeFolder) {
  file("lib/regs.asm", "R1 EQU 1\n");
  file("secret", "R1 EQU 1\n");
  struct Case {
    const char* copy;
    bool withInclude;
    const char* error;  // empty: assembles
  };
  // The member REGS is found as regs.asm. The files behind ../secret and lib/regs do exist, so
  // these cases show that the name itself is refused, not that a file is absent. TOOLONGNAME has
  // 11 characters, and 1REGS starts with a digit.
  const Case cases[] = {
      {"REGS", true, ""},
      {"REGS", false, "COPY member 'REGS' not found beside the source"},
      {"../secret", true, "is not a member name"},
      {"/etc/passwd", true, "is not a member name"},
      {"lib/regs", false, "is not a member name"},
      {"TOOLONGNAME", true, "is not a member name"},
      {"1REGS", true, "is not a member name"},
  };
  for (const Case& c : cases) {
    vmasm::IncludeFolders inc;
    if (c.withInclude) inc.push_back(dir / "lib");
    vmasm::Assembly a = fromFile(std::string(" COPY ") + c.copy + "\n LR R1,R1\n END\n", inc);
    // An empty text means the source must assemble. LR R1,R1 needs the R1 that the member defines,
    // so success also shows that the member was read.
    if (*c.error == 0) {
      EXPECT_TRUE(a.ok()) << c.copy << "\n" << errorsOf(a);
    } else {
      EXPECT_NE(errorsOf(a).find(c.error), std::string::npos) << c.copy << "\n" << errorsOf(a);
    }
  }
}

TEST_F(AsmInput, SourcesWithNothingToRunOrTooLargeAreRefused) {
  struct Case {
    const char* what;
    std::string text;
    const char* error;
  };
  // The last source is one byte over the limit. In the DSECT case there is an instruction, but a
  // dummy section puts nothing into the program.
  const Case cases[] = {
      {"empty", "", "nothing to run"},
      {"comments only", "* nothing\n END\n", "nothing to run"},
      {"data only", "X DC F'1'\n END\n", "nothing to run"},
      {"code in a dummy section only", "D DSECT\n LR 1,1\n END\n", "nothing to run"},
      {"over the size limit", std::string(vmasm::kMaxSourceBytes + 1, ' '), "larger than 4 MiB"},
  };
  for (const Case& c : cases) {
    vmasm::Assembly a = fromFile(c.text);
    EXPECT_FALSE(a.ok()) << c.what;
    EXPECT_NE(errorsOf(a).find(c.error), std::string::npos) << c.what << "\n" << errorsOf(a);
  }
  // A folder given as the source must end in a diagnostic like an unreadable file.
  vmasm::Assembly folder;
  vmasm::assembleFile((dir / "lib").string(), {}, folder);
  EXPECT_NE(errorsOf(folder).find("cannot read the source file"), std::string::npos);
}

// A length modifier of more digits than any length has: an error, and the symbol attributes
// read from it before the passes do not overflow (the sanitizer build would stop there).
TEST(AsmLimits, ALengthModifierTooLargeIsAnError) {
  for (const char* statement : {"X DC CL22222222222222222222'A'", "X DS XL99999999999999999999",
                                "X DC 2PL18446744073709551617'1'"}) {
    SCOPED_TRACE(statement);
    vmasm::Assembly a;
    vmasm::assemble("x.asm", std::string(statement) + "\n LR 1,1\n END\n", {}, a);
    EXPECT_FALSE(a.ok());
    EXPECT_NE(errorsOf(a).find("duplication factor or length too large"), std::string::npos)
        << errorsOf(a);
  }
}

TEST(AsmMessages, ASourceWithErrorsOnEveryLineIsReportedInPart) {
  std::string source;
  for (int i = 0; i < 1500; ++i) source += " LR 1,99\n";
  vmasm::Assembly a;
  vmasm::assemble("t.asm", source + " END\n", {}, a);
  // One more than the limit: the first 1000 messages are kept, and the extra item is the notice
  // that the rest are left out.
  ASSERT_EQ(a.diagnostics.items.size(), vmasm::kMaxDiagnostics + 1);
  EXPECT_EQ(a.diagnostics.items.back().message,
            "more than 1000 errors and warnings: the rest are not reported");
  EXPECT_FALSE(a.ok());
}

TEST(AsmMessages, ControlBytesFromTheSourceAreEscaped) {
  vmasm::Assembly a;
  vmasm::assemble("t.asm", " BR 14\n FR\x1b[2J\rOB\x7f 1\n END\n", {}, a);
  std::string e = errorsOf(a);
  EXPECT_EQ(e, "t.asm:2: error: unknown operation FR\\x1b[2J\\x0dOB\\x7f\n");
  // A NUL in an operation makes it no instruction.
  vmasm::assemble("t.asm", std::string(" BR 14\n LR\0 1,2\n END\n", 21), {}, a);
  EXPECT_EQ(errorsOf(a), "t.asm:2: error: unknown operation LR\\x00\n");
}

TEST(AsmEqu, AChainOfForwardReferencesResolvesInOrder) {
  // E0 EQU E1+1, ..., E(n-1) EQU En+1, En EQU 1: E0 = n + 1.
  const int n = 100000;
  std::string source;
  for (int i = 0; i < n; ++i)
    source.append("E")
        .append(std::to_string(i))
        .append(" EQU E")
        .append(std::to_string(i + 1))
        .append("+1\n");
  source.append("E").append(std::to_string(n)).append(" EQU 1\n BR 14\n END\n");
  vmasm::Assembly a;
  vmasm::assemble("chain.asm", source, {}, a);
  ASSERT_TRUE(a.ok()) << errorsOf(a).substr(0, 400);
  EXPECT_EQ(a.symbols.find("E0")->value.value, n + 1);
  // A value from the middle shows that each link was added once: 100000 - 50000 + 1 = 50001.
  EXPECT_EQ(a.symbols.find("E50000")->value.value, n - 50000 + 1);
}

}  // namespace
