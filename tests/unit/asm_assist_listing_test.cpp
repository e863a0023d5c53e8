// The listing in ASSIST's layout: statement and literal lines column by column with addresses
// relative to the program, the diagnostic and MNOTE lines, the summary's counts, the error
// limit that decides whether the program runs, pages, and the bytes a program leaves unset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asm/assembler.h"
#include "asm/assist_listing.h"

namespace {

vmasm::Assembly assembled(const std::string& source) {
  vmasm::Assembly a;
  vmasm::assemble("course.asm", source, {.programWithErrors = true}, a);
  return a;
}

vmasm::AssistListing listed(const vmasm::Assembly& a, int errorLimit = 0) {
  vmasm::AssistListingOptions o;
  o.banner = "BANNER";
  o.errorLimit = errorLimit;
  return vmasm::formatAssistListing(a, o);
}

// The index of the first record whose text starts with `prefix`, or -1.
int find(const vmasm::AssistListing& l, const std::string& prefix, int from = 0) {
  for (size_t i = size_t(from); i < l.records.size(); ++i)
    if (l.records[i].text.rfind(prefix, 0) == 0) return int(i);
  return -1;
}

std::string dump(const vmasm::AssistListing& l) {
  std::string s;
  for (const vmasm::PrintRecord& r : l.records) s += std::string(1, r.control) + r.text + "\n";
  return s;
}

TEST(AsmAssistListing, StatementLinesInAssistsColumns) {
  vmasm::Assembly a = assembled(
      "PROG     CSECT\n"
      "         USING PROG,12\n"
      "TEN      EQU   10\n"
      "         MVC   OUT,=C'AB'\n"
      "         L     3,4(14)\n"
      "         LA    5,12\n"
      "OUT      DC    CL2'XY',F'1',CL9'LONGER'\n"
      "AREA     DS    F\n"
      "         END\n");
  ASSERT_TRUE(a.ok());
  vmasm::AssistListing l = listed(a);
  const char* expected[] = {
      "000000                                1 PROG     CSECT",
      "000000                                2          USING PROG,12",
      "00000A                                3 TEN      EQU   10",
      "000000 D201 C00E C028 0000E 00028     4          MVC   OUT,=C'AB'",
      "000006 583E 0004            00004     5          L     3,4(14)",
      "00000A 4150 000C            0000C     6          LA    5,12",
      "00000E E7E800000001D3D6               7 OUT      DC    CL2'XY',F'1',CL9'LONGER'",
      "000020                                8 AREA     DS    F",
      "                                      9          END",
      "000028 C1C2                          10                =C'AB'",
  };
  int at = -1;
  for (const char* e : expected) {
    int i = find(l, e);
    EXPECT_GT(i, at) << "missing or out of order: " << e << "\n" << dump(l);
    if (i >= 0) {
      EXPECT_EQ(l.records[size_t(i)].text, e);  // nothing after the card
    }
    at = i;
  }
  // The first page: banner, PARM line (blank), heading and column header.
  ASSERT_GT(l.records.size(), 4u);
  EXPECT_EQ(l.records[0].control, '1');
  EXPECT_EQ(l.records[1].text, "");
  EXPECT_EQ(l.records[2].text.substr(111), "PAGE    1");
  EXPECT_EQ(l.records[3].text, "  LOC  OBJECT CODE    ADDR1 ADDR2  STMT   SOURCE STATEMENT");
  EXPECT_EQ(find(l, "***  NO   STATEMENTS FLAGGED -  NO   WARNINGS,  NO   ERRORS"),
            int(l.records.size()) - 3);
  EXPECT_TRUE(l.run);
}

TEST(AsmAssistListing, DiagnosticsTheirCountsAndTheErrorLimit) {
  struct Case {
    const char* what;
    const char* source;
    const char* line;     // the diagnostic line's start
    int marker;           // the print column of '$' in the marker field, 0: none
    const char* summary;  // the summary line
    int limit;
    bool run;
  } cases[] = {
      {"an address no USING covers: AS100, execution deleted", "P CSECT\n L 1,D\nD DC F'1'\n END\n",
       "----->AS100 ADDRESSIBILITY ERROR", 46,
       "***     1 STATEMENTS FLAGGED -  NO   WARNINGS,     1 ERRORS", 0, false},
      {"the same under a limit of 1: the program runs", "P CSECT\n L 1,D\nD DC F'1'\n END\n",
       "----->AS100 ADDRESSIBILITY ERROR", 46,
       "***     1 STATEMENTS FLAGGED -  NO   WARNINGS,     1 ERRORS", 1, true},
      {"DROP of a register not in use: AS003, a warning, the marker under the register",
       "P CSECT\n USING *,12\n DROP 11\n BR 14\n END\n", "----->AS003 W-REGISTER NOT USED", 48,
       "***     1 STATEMENTS FLAGGED -     1 WARNINGS,  NO   ERRORS", 0, true},
      {"the DROP's marker under the operand that names the register",
       "P CSECT\nR3 EQU 3\n USING *,12\n DROP 12,R3\n BR 14\n END\n",
       "----->AS003 W-REGISTER NOT USED", 51,
       "***     1 STATEMENTS FLAGGED -     1 WARNINGS,  NO   ERRORS", 0, true},
      {"the marker in the operand field, not under the same letter in the operation",
       "P CSECT\n LA 2,A\nA DC F'1'\n END\n", "----->AS100 ADDRESSIBILITY ERROR", 47,
       "***     1 STATEMENTS FLAGGED -  NO   WARNINGS,     1 ERRORS", 0, false},
      {"a macro-time conversion error: AS224, not counted, the program runs",
       " MACRO\n M &N\n AIF (&N GT 5).X\n.X MEND\nP CSECT\n M ABC\n BR 14\n END\n",
       "----->AS224 INVALID CONVERSION, CHAR TO ARITH: STMT/MACRO     3/M       -->", 0,
       "***  NO   STATEMENTS FLAGGED -  NO   WARNINGS,  NO   ERRORS", 0, true},
      {"an MNOTE without a severity shows 1", "P CSECT\n MNOTE 'SAID'\n BR 14\n END\n",
       "----->AS***MNOTE***    1,SAID", 0,
       "***  NO   STATEMENTS FLAGGED -  NO   WARNINGS,  NO   ERRORS", 0, true},
      {"an MNOTE of severity 0 is listed too", "P CSECT\n MNOTE 0,'IT''S'\n BR 14\n END\n",
       "----->AS***MNOTE***    0,IT'S", 0,
       "***  NO   STATEMENTS FLAGGED -  NO   WARNINGS,  NO   ERRORS", 0, true},
      {"a literal's marker under the literal's last character",
       "P CSECT\n L 1,=F'2'\n BR 14\n END\n", "----->AS100 ADDRESSIBILITY ERROR", 50,
       "***     1 STATEMENTS FLAGGED -  NO   WARNINGS,     1 ERRORS", 0, false},
      {"an MNOTE is listed in its place and not counted",
       " MACRO\n M\n MNOTE 8,'BAD'\n MEND\nP CSECT\n M\n BR 14\n END\n",
       "----->AS***MNOTE***    8,BAD", 0,
       "***  NO   STATEMENTS FLAGGED -  NO   WARNINGS,  NO   ERRORS", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vmasm::AssistListing l = listed(assembled(c.source), c.limit);
    int i = find(l, c.line);
    ASSERT_GE(i, 0) << dump(l);
    const std::string& t = l.records[size_t(i)].text;
    EXPECT_EQ(t.substr(113), "<-ERROR");
    if (c.marker) {
      EXPECT_EQ(t[size_t(c.marker - 1)], '$') << t;
      EXPECT_EQ(t.substr(40, 5), "-----");
    }
    EXPECT_GE(find(l, c.summary), 0) << dump(l);
    EXPECT_EQ(l.run, c.run);
    int deleted = find(l,
                       "***** NUMBER OF ERRORS EXCEEDS LIMIT OF  NO   ERRORS - PROGRAM "
                       "EXECUTION DELETED *****");
    EXPECT_EQ(deleted >= 0, !c.run);
  }
}

TEST(AsmAssistListing, PagesHoldFiftyTwoThenFiftySevenBodyLines) {
  std::string source = "P CSECT\n";
  for (int i = 0; i < 120; ++i) source += " BR 14\n";
  source += " END\n";
  vmasm::AssistListing l = listed(assembled(source));
  int second = find(l, std::string(111, ' ') + "PAGE    2");
  int third = find(l, std::string(111, ' ') + "PAGE    3");
  ASSERT_GE(second, 0);
  EXPECT_EQ(second, 4 + 52);  // banner, PARM, heading, column header, 52 body lines
  EXPECT_EQ(l.records[size_t(second)].control, '1');
  EXPECT_EQ(third, second + 2 + 57);
}

TEST(AsmAssistListing, AnIssuedMnoteTakesThePlaceOfItsStatement) {
  vmasm::AssistListing l =
      listed(assembled(" MACRO\n M\n MNOTE 4,'SAID'\n MEND\nP CSECT\n M\n BR 14\n END\n"));
  // The definition lists its MNOTE line; the expansion's MNOTE (statement 7) is its message.
  EXPECT_GE(find(l, std::string(38, ' ') + "3  MNOTE 4,'SAID'"), 0) << dump(l);
  int call = find(l, std::string(38, ' ') + "6  M");
  ASSERT_GE(call, 0) << dump(l);
  EXPECT_EQ(l.records[size_t(call) + 1].text.substr(0, 29), "----->AS***MNOTE***    4,SAID");
  EXPECT_EQ(l.records[size_t(call) + 2].text.substr(0, 46),
            "000000 07FE" + std::string(27, ' ') + "8  BR 14");
}

TEST(AsmAssistListing, EachLiteralTakesAStatementNumber) {
  vmasm::Assembly a = assembled(
      "P CSECT\n"
      " USING P,15\n"
      " L 1,=F'1'\n"
      " LH 2,=H'2'\n"
      " LTORG\n"
      " L 3,=F'3'\n"
      " END\n");
  ASSERT_TRUE(a.ok());
  vmasm::AssistListing l = listed(a);
  const char* expected[] = {
      "                                      5  LTORG",
      "000008 00000001                       6                =F'1'",
      "00000C 0002                           7                =H'2'",
      "00000E 5830 F018            00018     8  L 3,=F'3'",
      "                                      9  END",
      "000018 00000003                      10                =F'3'",
  };
  int at = find(l, expected[0]);
  ASSERT_GE(at, 0) << dump(l);
  for (const char* e : expected) EXPECT_EQ(l.records[size_t(at++)].text, e) << dump(l);
  // The statement count behind the summary's figures: the last number + 1, 64 bytes each.
  EXPECT_GE(find(l, "*** DYNAMIC CORE AREA USED:  LOW:     704 HIGH:"), 0) << dump(l);
}

TEST(AsmAssistListing, AConversionErrorIsListedWhereItsStatementWasProcessed) {
  vmasm::AssistListing l = listed(assembled(
      " MACRO\n M &N\n AIF (&N GT 5).X\n LR 1,1\n.X MEND\nP CSECT\n M ABC\n BR 14\n END\n"));
  int call = find(l, std::string(38, ' ') + "7  M ABC");
  ASSERT_GE(call, 0) << dump(l);
  // The error line in place of the AIF, which takes no number; then the expansion goes on.
  EXPECT_EQ(l.records[size_t(call) + 1].text,
            "----->AS224 INVALID CONVERSION, CHAR TO ARITH: STMT/MACRO     3/M       -->" +
                std::string(38, ' ') + "<-ERROR");
  EXPECT_EQ(l.records[size_t(call) + 2].text.substr(0, 47),
            "000000 1811                           8+ LR 1,1");
  EXPECT_EQ(l.records[size_t(call) + 3].text.substr(0, 46),
            "000002 07FE                           9  BR 14");
}

TEST(AsmAssistListing, ADummySectionAndAnEquateShowTheirOwnValues) {
  // Relative to the program: an equate of a program address. A dummy section's locations and
  // the addresses in it count from 0 as they are.
  vmasm::Assembly a = assembled(
      "P CSECT\n"
      " USING P,15\n"
      " USING REC,5\n"
      " MVC F1,F2\n"
      "HERE EQU *+2\n"
      " BR 14\n"
      "REC DSECT\n"
      "F1 DS F\n"
      "F2 DS F\n"
      " END\n");
  ASSERT_TRUE(a.ok());
  vmasm::AssistListing l = listed(a);
  const char* expected[] = {
      "000000 D203 5000 5004 00000 00004     4  MVC F1,F2",
      "000008                                5 HERE EQU *+2",
      "000000                                7 REC DSECT",
      "000004                                9 F2 DS F",
  };
  for (const char* e : expected) EXPECT_GE(find(l, e), 0) << e << "\n" << dump(l);
}

TEST(AsmAssistListing, AddressFieldsOfTheXInstructions) {
  struct Case {
    const char* statement;
    const char* line;  // the statement's line up to STMT
  } cases[] = {
      {" XDUMP", "000000 E204 0000 0000 00000           3"},
      {" XDUMP AREA,8", "000000 E204 F008 0008 00008           3"},
      {" XPRNT AREA,8", "000000 E201 F008 0008 00008           3"},
      {" XDECO 1,AREA", "000000 5210 F008            00008     3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    vmasm::Assembly a = assembled(std::string("P CSECT\n USING P,15\n") + c.statement +
                                  "\n DS 0D\nAREA DS D\n END\n");
    ASSERT_TRUE(a.ok());
    vmasm::AssistListing l = listed(a);
    EXPECT_GE(find(l, std::string(c.line) + " " + c.statement), 0) << dump(l);
  }
}

TEST(AsmAssistListing, ListingControlsTakeANumberAndPrintNothing) {
  vmasm::AssistListing l =
      listed(assembled(" MACRO\n M\n LR 1,2\n MEND\n"
                       "P CSECT\n M\n PRINT NOGEN\n M\n EJECT\n SPACE 2\n BR 14\n END\n"));
  int second = find(l, std::string(111, ' ') + "PAGE    2");
  ASSERT_GE(second, 0) << dump(l);
  EXPECT_EQ(l.records[size_t(second) + 2].text, "");  // SPACE 2: two blank records
  EXPECT_EQ(l.records[size_t(second) + 3].text, "");
  EXPECT_EQ(l.records[size_t(second) + 4].text.substr(0, 46),
            "000004 07FE                          13  BR 14");
  // The first call's LR is listed with its '+'; after PRINT NOGEN the second's is not.
  int generated = 0;
  for (const vmasm::PrintRecord& r : l.records)
    if (r.text.size() > 40 && r.text[39] == '+') ++generated;
  EXPECT_EQ(generated, 1) << dump(l);
  EXPECT_EQ(find(l, " PRINT"), -1);
}

TEST(AsmAssistListing, AStatementInErrorIsAssembledAsZeros) {
  vmasm::Assembly a = assembled("P CSECT\n BR 14\n L 1,D\nD DC F'1'\n END\n");
  vmasm::clearStatementsInError(a);
  // BR 14; the L as zeros; the gap before D; D.
  ASSERT_EQ(a.program.size(), 12u);
  EXPECT_EQ(a.program, (std::vector<uint8_t>{0x07, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
  vmasm::AssistListing l = listed(a);
  EXPECT_GE(find(l, "000002 0000 0000            00000     3  L 1,D"), 0) << dump(l);
}

TEST(AsmAssistListing, DsAreasAndAlignmentGapsAreLeftUnset) {
  vmasm::Assembly a = assembled(
      "P CSECT\n"
      " USING P,15\n"
      " BR 14\n"
      "A DS CL3\n"
      "B DC F'1'\n"
      " L 1,=F'2'\n"
      " END\n");
  ASSERT_TRUE(a.ok());
  std::vector<bool> set = vmasm::bytesSet(a);
  // 0-1 BR; 2-4 the DS; 5-7 the gap before B; 8-B B; C-F the L; 10-13 the literal.
  std::string shown;
  for (bool b : set) shown += b ? 'S' : '.';
  EXPECT_EQ(shown, "SS......SSSSSSSSSSSS");
}

}  // namespace
