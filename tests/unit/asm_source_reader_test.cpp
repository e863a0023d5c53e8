// Fixed-format source reading: continuation in column 72, sequence columns, tabs, comments,
// COPY members, END and *PROCESS.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "asm/source_reader.h"
#include "asm/statement_fields.h"

namespace {

using vmasm::Diagnostics;
using vmasm::SourceStatement;

// A card: `body` in columns 1-71, `cont` in column 72, a sequence number in 73-80.
std::string card(const std::string& body, char cont = ' ', const std::string& seq = "SEQ00010") {
  std::string s = body;
  // resize both pads and cuts, so the continuation character lands in column 72 whatever the
  // length of `body`. With the default eight-character sequence number a card is exactly 80
  // columns.
  s.resize(71, ' ');
  return s + cont + seq;
}

std::vector<SourceStatement> read(const std::string& text, Diagnostics& d) {
  // The name becomes entry 0 of d.files, matching the 0 passed to splitStatements, so callers hand
  // in a fresh Diagnostics.
  d.files.push_back("t.asm");
  return vmasm::splitStatements(text, 0, d);
}

TEST(AsmSourceReader, ContinuationJoinsTheOperandFieldInColumn16) {
  struct Case {
    const char* what;
    std::string text;
    std::string operands;
  };
  // Continuation text starts after fifteen blanks, in column 16. In the string case the first body
  // is 17 characters up to the opening quote plus 54 letters, which is exactly 71, so card() adds
  // no blank that would end up inside the string.
  const Case cases[] = {
      {"comma before the remarks",
       card("         DC    F'1',              first value", 'X') + "\n" +
           card("               F'2'               second value") + "\n",
       "F'1',F'2'"},
      {"three lines",
       card("         DC    F'1',", 'X') + "\n" + card("               F'2',", 'X') + "\n" +
           card("               F'3'") + "\n",
       "F'1',F'2',F'3'"},
      {"a string running through column 71",
       card("         DC    C'" + std::string(54, 'A'), 'X') + "\n" + card("               BC'") +
           "\n",
       "C'" + std::string(54, 'A') + "BC'"},
      {"remarks continued: no operand follows",
       card("         LR    1,2                remarks that go", 'X') + "\n" +
           card("               on and on") + "\n",
       "1,2"},
  };
  for (const Case& c : cases) {
    Diagnostics d;
    auto st = read(c.text, d);
    ASSERT_EQ(st.size(), 1u) << c.what;
    EXPECT_EQ(vmasm::splitFields(st[0].text).operands, c.operands) << c.what;
    // A card and its line feed take 81 characters, so the quotient is the number of cards: 243 /
    // 81 = 3 for the three-line case. The joined statement must keep each of its source lines.
    EXPECT_EQ(st[0].lines.size(), c.text.size() / 81) << c.what;
    EXPECT_TRUE(d.items.empty()) << c.what;
  }
}

TEST(AsmSourceReader, SequenceColumnsTabsAndCommentsAreNotStatementText) {
  Diagnostics d;
  auto st = read(card("LABEL    LR    1,2") + "\n" + "\tLR\t3,4\t\tremark\n" +
                     "* a comment\n.* another\n\n" + "         BR    14\r\n",
                 d);
  // Six source lines give six statements, because comment lines and the empty line are kept and
  // flagged rather than dropped.
  ASSERT_EQ(st.size(), 6u);
  auto f0 = vmasm::splitFields(st[0].text);
  EXPECT_EQ(f0.name, "LABEL");
  EXPECT_EQ(f0.operands, "1,2");
  EXPECT_EQ(st[0].text.find("SEQ"), std::string::npos);
  auto f1 = vmasm::splitFields(st[1].text);
  // The leading tab counts as blank space, so LR is the operation and not a name.
  EXPECT_EQ(f1.name, "");
  EXPECT_EQ(f1.operation, "LR");
  EXPECT_EQ(f1.operands, "3,4");
  EXPECT_TRUE(st[2].comment);
  EXPECT_TRUE(st[3].comment);
  EXPECT_TRUE(st[4].comment);
  EXPECT_EQ(vmasm::splitFields(st[5].text).operands, "14");
  // Lines are numbered from 1, and comments and the empty line count too. The operand checked
  // above is "14" without the carriage return of its CR LF.
  EXPECT_EQ(st[5].line, 6);
}

TEST(AsmSourceReader, BadContinuationsAreReported) {
  Diagnostics d;
  // The X in column 4 of the second card stands ahead of column 16, where a continuation must be
  // blank. The warning names the continuation line, 2, not the line where the statement began.
  read(card("         DC    F'1',", 'X') + "\n" + card("   X           F'2'") + "\n", d);
  ASSERT_EQ(d.items.size(), 1u);
  EXPECT_EQ(d.items[0].severity, vmasm::Severity::kWarning);
  EXPECT_EQ(d.items[0].line, 2);

  Diagnostics e;
  // Column 72 announces a continuation but the text ends there, which is an error and not just a
  // warning.
  read(card("         DC    F'1',", 'X') + "\n", e);
  ASSERT_EQ(e.items.size(), 1u);
  EXPECT_EQ(e.items[0].severity, vmasm::Severity::kError);
  EXPECT_NE(e.items[0].message.find("continuation line missing"), std::string::npos);
}

TEST(AsmStatementFields, QuotesProtectBlanksAndCommasButLengthAttributesAreNoQuotes) {
  // If the apostrophe of L'B opened a string, that string would run to the quote of =C' and hide
  // the comma between the two operands. The quote after C does open one, so the comma and blank in
  // 'A, B' separate nothing.
  auto f = vmasm::splitFields("X  MVC  A(L'B),=C'A, B' remark");
  EXPECT_EQ(f.operands, "A(L'B),=C'A, B'");
  auto ops = vmasm::splitOperands(f.operands);
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0], "A(L'B)");
  EXPECT_EQ(ops[1], "=C'A, B'");
  // The comma inside the parentheses does not split, and the blank inside the quotes does not end
  // the field, which leaves two operands.
  EXPECT_EQ(vmasm::splitOperands("0(8,1),CL8'A B'").size(), 2u);
  // Inside a string two apostrophes stand for one, so the fourth quote closes the string and the
  // blank after it starts the remark.
  EXPECT_EQ(vmasm::splitFields(" CLI 0(1),C'''' quote").operands, "0(1),C''''");
}

class AsmReadProgram : public ::testing::Test {
 protected:
  // The process id keeps test processes running at the same time out of each other's directory.
  // Tests within one process reuse the name, which works because the destructor removes the
  // directory after each test.
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vmasm-reader-" + std::to_string(::getpid()));
  AsmReadProgram() { std::filesystem::create_directories(dir); }
  ~AsmReadProgram() override { std::filesystem::remove_all(dir); }
  // The temporary stream is destroyed at the end of the statement, so the member is flushed and
  // closed before program() reads it.
  void file(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
  std::vector<SourceStatement> program(const std::string& text, Diagnostics& d,
                                       vmasm::ProcessOptions& o) {
    // main.asm is never written: its text is passed in, and the path serves to find COPY members
    // in the same directory.
    return vmasm::readProgram((dir / "main.asm").string(), text, d, o);
  }
};

TEST_F(AsmReadProgram, CopyReadsTheMemberBesideTheSourceAndEndStopsReading) {
  file("regs.asm", "R1       EQU   1\nR2       EQU   2\n");
  Diagnostics d;
  vmasm::ProcessOptions o;
  auto st = program(" COPY REGS\n LR R1,R2\n END\n LR 9,9\n", d, o);
  // The LR 9,9 after END would be a sixth statement if reading went on.
  ASSERT_EQ(st.size(), 5u);  // COPY, two member lines, LR, END
  EXPECT_EQ(st[1].copyLevel, 1);
  EXPECT_EQ(vmasm::splitFields(st[2].text).name, "R2");
  // The line number counts within the member, so it has to be read together with the file index
  // checked next.
  EXPECT_EQ(st[2].line, 2);
  EXPECT_EQ(d.files.at(st[2].file), (dir / "regs.asm").string());
  EXPECT_EQ(st[3].copyLevel, 0);
  EXPECT_TRUE(d.items.empty());
}

TEST_F(AsmReadProgram, MissingAndRecursiveMembersAndAMissingEndAreReported) {
  file("self.asm", " COPY SELF\n");
  Diagnostics d;
  vmasm::ProcessOptions o;
  program(" COPY NOSUCH\n COPY SELF\n", d, o);
  // A missing member does not stop the reading, so the recursion after it is reported as well. The
  // recursion yields one message however deep it went, and the missing END comes last.
  ASSERT_EQ(d.items.size(), 3u);
  EXPECT_NE(d.items[0].message.find("'NOSUCH' not found"), std::string::npos);
  EXPECT_NE(d.items[1].message.find("nested too deeply"), std::string::npos);
  EXPECT_EQ(d.items[2].message, "END statement missing");
  EXPECT_EQ(d.items[2].severity, vmasm::Severity::kWarning);
}

// A file's continuation faults come ahead of what its statements find (a member's faults and
// errors, a COPY error), also those of the lines after END.
TEST_F(AsmReadProgram, ContinuationFaultsComeFirstInTheirFile) {
  file("mem.asm", card(" DC F'1',", 'X') + "\n" + card("X              F'2'") + "\n COPY NONE\n");
  Diagnostics d;
  vmasm::ProcessOptions o;
  program(" COPY NOSUCH\n COPY MEM\n" + card(" DC F'1',", 'X') + "\n" + card("X   F'2'") +
              "\n END\n" + card(" DC F'3',", 'X') + "\n",
          d, o);
  std::string found;
  for (const auto& item : d.items)
    found += d.files.at(size_t(item.file)).substr(dir.string().size() + 1) + ":" +
             std::to_string(item.line) + " " + item.message.substr(0, 30) + "\n";
  EXPECT_EQ(found,
            "main.asm:4 continuation line does not sta\n"
            "main.asm:6 continuation line missing at t\n"
            "main.asm:1 COPY member 'NOSUCH' not found\n"
            "mem.asm:2 continuation line does not sta\n"
            "mem.asm:3 COPY member 'NONE' not found b\n");
}

TEST_F(AsmReadProgram, ProcessLineSetsOptionsOnlyAheadOfTheFirstStatement) {
  Diagnostics d;
  vmasm::ProcessOptions o;
  program("*PROCESS ASCII,DIRECT,BOGUS\n LR 1,2\n*PROCESS DEBUG\n END\n", d, o);
  EXPECT_TRUE(o.ascii);
  EXPECT_TRUE(o.direct);
  // DEBUG follows LR and is ignored without a message, which is why the only diagnostic below is
  // the one for BOGUS.
  EXPECT_FALSE(o.debug);
  ASSERT_EQ(d.items.size(), 1u);
  EXPECT_NE(d.items[0].message.find("'BOGUS'"), std::string::npos);
}

}  // namespace
