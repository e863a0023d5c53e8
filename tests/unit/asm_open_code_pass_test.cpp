// Open code with nothing for the macro processor to do is handed to the passes as the reader
// gave it. Each source here is expanded both ways, passed through where the processor finds it
// plain and carried out statement by statement, and the two results (statements, messages and
// file names) must be the same; a source that must be expanded must also come out changed.
// Around macro calls, plain open-code statements are emitted without being taken apart as
// model statements: what the macros see of them, and a macro bearing an instruction's name,
// are checked against the statements they generate.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "asm/macro_processor.h"
#include "asm/source_reader.h"

namespace {

using vmasm::Diagnostics;
using vmasm::SourceStatement;

// One statement as text, every field of it.
std::string shown(const SourceStatement& st) {
  std::string s =
      std::to_string(st.file) + ":" + std::to_string(st.line) + " [" + std::string(st.text) + "]";
  for (std::string_view l : st.lines) s += " |" + std::string(l);
  s += " c" + std::to_string(st.comment) + " l" + std::to_string(st.copyLevel) + " g" +
       std::to_string(st.generated) + " o" + std::to_string(st.listedOnly) + " " + st.context.str();
  return s;
}

std::string shown(const std::vector<SourceStatement>& statements, const Diagnostics& d) {
  std::string s;
  for (const SourceStatement& st : statements) s += shown(st) + "\n";
  for (const auto& item : d.items) s += d.format(item) + "\n";
  for (const std::string& f : d.files) s += "file " + f + "\n";
  return s;
}

class AsmOpenCodePass : public ::testing::Test {
 protected:
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vmasm-pass-" + std::to_string(::getpid()));
  AsmOpenCodePass() {
    std::filesystem::create_directories(dir / "maclib");
    file("regs.asm", "R1       EQU   1\nR2       EQU   2\n");
    file("calls.asm", "         YREGS\n");
    file("maclib/ZAPIT.mac", "         MACRO\n         ZAPIT\n         LR    0,0\n         MEND\n");
  }
  ~AsmOpenCodePass() override { std::filesystem::remove_all(dir); }
  void file(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }

  // The source read and expanded, passed through when it may be (`pass`) or carried out.
  std::string expanded(const std::string& source, bool pass, std::string* read = nullptr) {
    Diagnostics d;
    vmasm::ProcessOptions o;
    std::vector<SourceStatement> openCode =
        vmasm::readProgram((dir / "main.asm").string(), source, d, o);
    if (read) *read = shown(openCode, d);
    vmasm::MacroEnvironment environment{{dir / "maclib"}, "main.asm", "PARM", 0, pass};
    return shown(vmasm::expandMacros(std::move(openCode), d, environment), d);
  }
};

TEST_F(AsmOpenCodePass, PassingOpenCodeThroughChangesNothing) {
  struct Case {
    const char* what;
    std::string source;
    bool expands;  // the processor has work to do: the result differs from open code
  };
  const Case cases[] = {
      {"instructions, directives and comments",
       "*PROCESS DEBUG\nP        CSECT\n* a comment\n.* another\n         LR    1,2\n"
       "X        DC    C'A,B'       remarks\n         USING P,15\n         END\n",
       false},
      {"a COPY member of plain statements", "         COPY  REGS\n         LR    R1,R2\n", false},
      {"continued operands",
       "         DC    F'1',                                                   X\n"
       "               F'2'\n",
       false},
      {"no END: its warning stays", "         LR    1,2\n", false},
      {"only comments", "* one\n* two\n", false},
      {"a built-in macro", "P        CSECT\n         YREGS\n         END\n", true},
      {"a built-in macro in lower case", "P        CSECT\n         yregs\n         END\n", true},
      {"a library folder's macro", "         LR    1,2\n         ZAPIT\n         END\n", true},
      {"an unknown operation", "         LR    1,2\n         NOSUCH 1\n         END\n", true},
      {"a macro defined in the source",
       "         MACRO\n         TWO\n         LR    2,2\n         MEND\n         TWO\n"
       "         END\n",
       true},
      {"a COPY member calling a macro", "         COPY  CALLS\n         END\n", true},
      {"open-code AIF backward",
       "         LCLA  &N\n.TOP     ANOP\n&N       SETA  &N+1\n         LR    1,2\n"
       "         AIF   (&N LT 3).TOP\n         END\n",
       true},
      {"open-code AGO forward over plain statements",
       "         AGO   .SKIP\n         LR    1,2\n.SKIP    ANOP\n         END\n", true},
      {"&SYSPARM in open code", "         DC    C'&SYSPARM'\n         END\n", true},
      {"a sequence symbol on a plain statement", ".HERE    LR    1,2\n         END\n", true},
      {"an attribute asked in open code",
       "A        DC    F'1'\n         AIF   (T'A EQ 'F').OK\n         LR    1,2\n.OK      ANOP\n"
       "         END\n",
       true},
      {"OPSYN", "LOAD     OPSYN LR\n         LOAD  1,2\n         END\n", true},
      {"MNOTE in open code", "         MNOTE 4,'look'\n         END\n", true},
      {"AINSERT in open code", "         AINSERT ' LR 3,3',BACK\n         END\n", true},
      {"a statement with no operation", "LABEL\n         END\n", true},
  };
  for (const Case& c : cases) {
    std::string read;
    std::string passed = expanded(c.source, true, &read);
    std::string carried = expanded(c.source, false);
    EXPECT_EQ(passed, carried) << c.what;
    if (c.expands) {
      EXPECT_NE(carried, read) << c.what;
    }
  }
}

// The texts of the generated statements the passes take, and the errors, one a line.
std::string generatedAndErrors(const std::string& source) {
  vmasm::Assembly a;
  vmasm::assemble("t.asm", source, {}, a);
  std::string s;
  for (const SourceStatement& st : a.statements)
    if (st.generated && !st.listedOnly) s += std::string(st.text) + "\n";
  for (const auto& d : a.diagnostics.items)
    if (d.severity == vmasm::Severity::kError) s += d.message + "\n";
  return s;
}

TEST(AsmOpenCodePlain, MacrosSeeThePlainStatementsAroundTheirCalls) {
  const std::string sect =
      "         MACRO\n         SEC\n         DC    C'&SYSECT &SYSSTYP'\n         MEND\n";
  const struct {
    const char* what;
    std::string source;
    const char* expected;
  } cases[] = {
      {"&SYSECT and &SYSSTYP after CSECT", sect + "SUB      CSECT\n         SEC\n         END\n",
       "         DC    C'SUB CSECT'\n"},
      {"after START, then DSECT",
       sect + "ST       START 0\n         SEC\nD        DSECT\n         SEC\n         END\n",
       "         DC    C'ST CSECT'\n         DC    C'D DSECT'\n"},
      {"a macro bearing an instruction's name",
       "         MACRO\n         LR    &A,&B\n         DC    C'&A&B'\n         MEND\nP        "
       "CSECT\n"
       "         LR    1,2\n         BR    14\n         END\n",
       "         DC    C'12'\n"},
      {"an instruction OPSYN removed",
       "         MACRO\n         NOP1\n         BR    14\n         MEND\nLR       OPSYN\nP        "
       "CSECT\n         NOP1\n         LR    1,2\n         END\n",
       "         BR    14\noperation LR was removed by OPSYN\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(generatedAndErrors(c.source), c.expected) << c.what;
}

}  // namespace
