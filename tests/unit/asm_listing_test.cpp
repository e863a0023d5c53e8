// The listing: statement lines with location, object code and operand addresses, errors under
// their statement, literal pools, the listing controls, and the cross-reference.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "asm/listing.h"

namespace {

// Assembles short sources and checks the text of their listings. listingLines() takes a source
// through the assembler and formatListing() and splits the result into lines; the tests then look
// up whole lines with find(), or search for part of a statement and check the lines around it.
// Columns are part of what is checked, so a change in the layout shows up here. dump() turns the
// lines back into one text for searches and failure messages.
std::vector<std::string> listingLines(const std::string& source) {
  vmasm::Assembly a;
  vmasm::assemble("list.asm", source, {}, a);
  std::vector<std::string> lines;
  std::istringstream in(vmasm::formatListing(a));
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The index of the first line that is exactly `text`, or -1.
int find(const std::vector<std::string>& lines, const std::string& text) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == text) return int(i);
  return -1;
}

std::string dump(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

TEST(AsmListing, StatementsShowLocationObjectCodeAndOperandAddresses) {
  auto lines = listingLines(
      "PROG     CSECT\n"
      "         USING PROG,12\n"
      "TEN      EQU   10\n"
      "         MVC   OUT,=C'AB'\n"
      "         L     3,TEN(4)\n"
      "OUT      DC    CL2'XY',F'1'\n"
      "         END\n");
  // PROG starts at 0x200 with register 12 as its base, so OUT at 0x20A becomes C00A and the
  // literal at 0x210 becomes C010. TEN is absolute and gets no base register: 5834000A has index
  // 4, base 0 and displacement 10. The pool's two bytes end at 0x212, the end shown for the
  // section.
  const char* expected[] = {
      "000200                  00200 00212     1 PROG     CSECT",
      "                          R:C 00200     2          USING PROG,12",
      "                           0000000A     3 TEN      EQU   10",
      "000200 D201 C00A C010   0020A 00210     4          MVC   OUT,=C'AB'",
      "000206 5834 000A              0000A     5          L     3,TEN(4)",
      "00020A E7E800000001                     6 OUT      DC    CL2'XY',F'1'",
      "                                        7          END",
      "000210 C1C2                                              =C'AB'",
  };
  int at = -1;
  for (const char* e : expected) {
    int i = find(lines, e);
    EXPECT_GT(i, at) << "missing or out of order: " << e << "\n" << dump(lines);
    // A missing line sets this back to -1, so the lines after it are still checked and do not all
    // fail because of it.
    at = i;
  }
}

TEST(AsmListing, ErrorsAreFlaggedUnderTheirStatement) {
  auto lines = listingLines(" USING *,12\n L 1,NOWHERE\n LR 1,2\n END\n");
  int stmt = -1;
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find("L 1,NOWHERE") != std::string::npos) stmt = int(i);
  ASSERT_GE(stmt, 0) << dump(lines);
  EXPECT_EQ(lines[stmt + 1], "** ERROR: undefined symbol NOWHERE");
  EXPECT_NE(lines[stmt + 2].find("LR 1,2"), std::string::npos);
  // The 2 is the number of the statement in error, not a count: just one statement is wrong here.
  EXPECT_GE(find(lines, "Statements flagged: 2"), 0) << dump(lines);
}

TEST(AsmListing, CrossReferenceGivesLengthValueDefinitionAndReferences) {
  auto lines = listingLines(
      "PROG     CSECT\n"
      "         USING PROG,12\n"
      "         MVC   FIELD,FIELD+1\n"
      "         LA    1,FIELD\n"
      "FIELD    DS    CL12\n"
      "         END\n");
  // FIELD follows a 6-byte MVC and a 4-byte LA, hence 0x200 + 10 = 0x20A. Statement 3 names it
  // twice but appears once among the references.
  EXPECT_GE(find(lines, "FIELD         12  0000020A  R      5  3 4"), 0) << dump(lines);
  EXPECT_GE(find(lines, "PROG           1  00000200  R      1  2"), 0) << dump(lines);
}

// An assembly made without references (vmasm without a listing) takes each EQU's value from
// the first pass: every statement line is the same as with them, a duplicate EQU showing its
// own value; only the cross reference lacks the statements that name a symbol.
TEST(AsmListing, WithoutReferencesTheStatementLinesAreTheSame) {
  const std::string source =
      "PROG     CSECT\n"
      "         USING PROG,12\n"
      "LATER    EQU   AFTER-PROG+2\n"  // a forward reference, settled after the first pass
      "HERE     EQU   *,4\n"
      "TWICE    EQU   1\n"
      "TWICE    EQU   2\n"  // a duplicate: its own value is listed
      "         LA    1,LATER\n"
      "AFTER    DS    F\n"
      "AREA     DSECT\n"
      "FLD      DS    H\n"
      "OFF      EQU   FLD+1\n"
      "         END\n";
  auto listing = [&](bool references) {
    vmasm::Assembly a;
    vmasm::AssemblyOptions options;
    options.references = references;
    vmasm::assemble("list.asm", source, options, a);
    std::string text = vmasm::formatListing(a);
    return text;
  };
  std::string with = listing(true), without = listing(false);
  const std::string crossReference = "Ordinary Symbol and Literal Cross Reference";
  ASSERT_NE(with.find(crossReference), std::string::npos) << with;
  ASSERT_NE(with.find("00000002     6 TWICE    EQU   2"), std::string::npos) << with;
  EXPECT_EQ(without.substr(0, without.find(crossReference)),
            with.substr(0, with.find(crossReference)));
}

TEST(AsmListing, ListingControls) {
  auto lines = listingLines(
      "         TITLE 'FIRST PART'\n"
      "         LR    1,2\n"
      "         PRINT OFF\n"
      "         LR    3,4\n"
      "         PRINT ON,DATA\n"
      "         DC    XL10'1'\n"
      "         EJECT\n"
      "         SPACE 2\n"
      "         LR    5,6\n"
      "         END\n");
  EXPECT_EQ(lines[0].substr(0, 10), "FIRST PART");
  EXPECT_EQ(lines[0].substr(lines[0].size() - 9), "Page    1");
  std::string text = dump(lines);
  EXPECT_EQ(text.find("LR    3,4"), std::string::npos);  // not listed under PRINT OFF
  EXPECT_EQ(text.find("TITLE"), std::string::npos);
  // Statements that are not listed still count and still assemble: the DC is number 6, and its
  // location 0x204 includes the LR under PRINT OFF. The statement's line has room for 8 of the 10
  // bytes.
  int dc = find(lines, "000204 0000000000000000                 6          DC    XL10'1'");
  ASSERT_GE(dc, 0) << text;
  EXPECT_EQ(lines[dc + 1], "00020C 0001");  // PRINT DATA: the rest of the constant
  // EJECT: the next statement starts page 2 after the heading, then SPACE's two blank lines.
  int lr = -1;
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find("LR    5,6") != std::string::npos) lr = int(i);
  ASSERT_GE(lr, 4);
  // The form feed is the first character of the heading line itself, so the page number is read
  // from the end of the same line.
  EXPECT_EQ(lines[lr - 5].substr(0, 1), "\f");
  EXPECT_EQ(lines[lr - 5].substr(lines[lr - 5].size() - 9), "Page    2");
  EXPECT_EQ(lines[lr - 1], "");
  EXPECT_EQ(lines[lr - 2], "");
}

TEST(AsmListing, ContinuationLinesAreListedUnderTheirStatement) {
  std::string first = "         DC    F'1',";
  // Padding to 71 characters puts the X in column 72, where a nonblank character continues the
  // statement. The next line resumes in column 16.
  first.resize(71, ' ');
  auto lines = listingLines(first + "X\n               F'2'\n         END\n");
  int dc = -1;
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find("DC    F'1',") != std::string::npos) dc = int(i);
  ASSERT_GE(dc, 0) << dump(lines);
  // The object code of both constants stands beside the first line, though the second constant is
  // written on the continuation line.
  EXPECT_EQ(lines[dc].substr(0, 23), "000200 0000000100000002");
  // The 42 blanks are the width of the location, object code, address and statement number
  // columns, so the source text lines up with that of other statements.
  EXPECT_EQ(lines[dc + 1], std::string(42, ' ') + "               F'2'");
}

}  // namespace

namespace {

// The summary counts in words that agree with the count: "1 error", "2 errors", "0 warnings".
TEST(AsmListing, TheSummaryCountsInTheSingularForOne) {
  struct Case {
    const char* source;
    const char* summary;
  };
  const Case cases[] = {
      {" FROB\n BR 14\n", "3 statements, 1 error, 0 warnings"},
      {" FROB\n ZORK\n BR 14\n", "4 statements, 2 errors, 0 warnings"},
      {"K DC PL2'12345'\n BR 14\n", "3 statements, 0 errors, 1 warning"},
      {" BR 14\n", "2 statements, 0 errors, 0 warnings"},
  };
  for (const Case& c : cases) {
    auto lines = listingLines(std::string(c.source) + " END\n");
    EXPECT_GE(find(lines, c.summary), 0) << c.summary << "\n" << dump(lines);
  }
}

}  // namespace
