// HLASM's macro language as vmasm has it, one table of small sources per family: attributes,
// substrings and strings with the built-in functions, lists and created SET symbols, system
// variables under a fixed clock, macro libraries in a temporary folder, and the statements
// that steer the assembly (OPSYN, AIFB/AGOB, AREAD/AINSERT, PUSH/POP, AMODE/RMODE/RSECT).
// Each source reports what it computed with MNOTE 1,'...'; the test compares those texts
// and the errors, in order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "asm/listing.h"
#include "hex_text.h"

namespace {

namespace fs = std::filesystem;
using vmasm::Assembly;

struct Case {
  const char* what;
  std::string source;  // assembled with " BR 14" and " END" behind it
  const char* expected;
};

// The MNOTE texts (severity 1, "MNOTE 1: " dropped), warnings and errors, one a line.
std::string messagesOf(const Assembly& a) {
  std::string s;
  for (const vmasm::Diagnostic& d : a.diagnostics.items) {
    std::string m = d.message;
    if (m.rfind("MNOTE 1: ", 0) == 0)
      m = m.substr(9);
    else
      m = (d.severity == vmasm::Severity::kError ? "error: " : "warning: ") + m;
    s += m + "\n";
  }
  return s;
}

Assembly assembled(const std::string& source, const vmasm::IncludeFolders& folders = {},
                   const vmasm::MacroSettings& settings = {}) {
  Assembly a;
  vmasm::assemble("test.asm", source + "         BR    14\n         END\n", {}, a, folders,
                  settings);
  return a;
}

void check(const Case (&cases)[], size_t n, const vmasm::IncludeFolders& folders = {},
           const vmasm::MacroSettings& settings = {}) {
  for (size_t k = 0; k < n; ++k) {
    const Case& c = cases[k];
    EXPECT_EQ(messagesOf(assembled(c.source, folders, settings)), c.expected) << c.what;
  }
}
#define CHECK_CASES(cases, ...) check(cases, std::size(cases), ##__VA_ARGS__)

// Object bytes of the statement with text `stmt` (blanks as written), as hex.
std::string objectOf(const Assembly& a, const std::string& stmt) {
  for (size_t i = 0; i < a.statements.size(); ++i)
    if (a.statements[i].text.find(stmt) != std::string::npos) return hexText(a.results[i].object);
  return "(no statement " + stmt + ")";
}

TEST(AsmMacroLanguage, Attributes) {
  const Case cases[] = {
      {"T' of address constants with an explicit length is R",
       "FW       DC    F'1'\nAL3      DC    AL3(FW)\nYL1      DC    YL1(1)\n"
       "&T       SETC  T'AL3\n         MNOTE 1,'&T'\n&T       SETC  T'YL1\n"
       "         MNOTE 1,'&T'\n&T       SETC  T'FW\n         MNOTE 1,'&T'\n",
       "R\nR\nF\n"},
      {"T' of fixed and floating constants with an explicit length is G and K",

       "F1       DC    FL1'1'\nH2       DC    HL2'1'\nD4       DC    DL4'1'\nC3       DC    "
       "CL3'A'\n"
       "&A       SETC  T'F1\n&B       SETC  T'H2\n&C       SETC  T'D4\n&D       SETC  T'C3\n"
       "         MNOTE 1,'&A&B&C&D'\n",
       "GGKC\n"},
      {"O' of extended mnemonics is E, of BC O",
       "&A       SETC  O'BE\n&B       SETC  O'BNZR\n&C       SETC  O'B\n&D       SETC  O'BC\n"
       "&E       SETC  O'DC\n&F       SETC  O'NOTHING\n         MNOTE 1,'&A&B&C&D&E&F'\n",
       "EEEOAU\n"},
      {"D' is 1 only for a symbol defined before the reference",
       "         MACRO\n         DEF   &S\n&D       SETB  (D'&S)\n         MNOTE 1,'&S &D'\n"
       "         MEND\n         DEF   LATER\nLATER    DC    F'1'\n         DEF   LATER\n",
       "LATER 0\nLATER 1\n"},
      {"I' and S' in conditional assembly",
       "PK       DC    P'123.45'\nD8       DC    D'1'\n&I       SETA  I'PK\n&S       SETA  S'PK\n"
       "&J       SETA  I'D8\n         MNOTE 1,'&I &S &J'\n",
       "3 2 14\n"},
  };
  CHECK_CASES(cases);
}

TEST(AsmMacroLanguage, AttributesInMachineAndConstantOperands) {
  Assembly a = assembled(
      "P        CSECT\n"
      "         USING P,15\n"
      "PK       DC    P'123.45'\n"
      "FW       DC    F'1'\n"
      "AT       DC    A(I'PK,S'PK,I'FW,I'=F'3',I'=P'1.5')\n"
      "         LA    1,I'PK\n"
      "         MVC   PK(I'PK),PK\n"
      "X        DC    C'S'\n"
      "         LA    2,S'X\n");
  EXPECT_EQ(objectOf(a, "AT       DC"), "00000003000000020000001F0000001F00000002");
  EXPECT_EQ(objectOf(a, "LA    1,I'PK"), "41100003");
  EXPECT_EQ(objectOf(a, "MVC   PK(I'PK),PK"), "D202F000F000");
  EXPECT_EQ(messagesOf(a), "error: S' of X, which is no F, H, E, D, P or Z constant\n");
}

TEST(AsmMacroLanguage, SubstringsStringsAndBuiltInFunctions) {
  struct Value {
    const char* expression;  // the operand of a SETC (or SETA when it starts with A:)
    const char* value;
  };
  const Value values[] = {
      {"'ABC'(2,1)'DEF'", "BDEF"},
      {"'ABCDEF'(3,*)", "CDEF"},
      {"'ABCDEF'(7,*)", ""},
      {"UPPER('abc')", "ABC"},
      {"(LOWER 'ABC')", "abc"},
      {"DOUBLE('A''B&&C')", "A''B&&&&C"},
      {"DEQUOTE('''AB''')", "AB"},
      {"DCVAL('A''''B')", "A''B"},
      {"A2X(255)", "000000FF"},
      {"A2B(5)", "00000000000000000000000000000101"},
      {"A2D(5)", "+5"},
      {"A2D(-5)", "-5"},
      {"SIGNED(-5)", "-5"},
      {"SIGNED(5)", "5"},
      {"A2C(193)",
       "\x00\x00\x00"
       "A"},
      {"B2X('11111')", "1F"},
      {"B2C('11000001')", "A"},
      {"B2D('101')", "+5"},
      {"C2X('AB')", "C1C2"},
      {"C2B('A')", "11000001"},
      {"C2D('A')", "+193"},
      {"D2X('255')", "000000FF"},
      {"D2B('2')", "00000000000000000000000000000010"},
      {"X2B('A')", "1010"},
      {"X2C('C1C2')", "AB"},
      {"X2D('FFFFFFFF')", "-1"},
      {"BYTE(193)", "A"},
      {"UPPER('a').'B'.LOWER('C')", "ABc"},
      {"A:INDEX('ABCDEF','CD')", "3"},
      {"A:('ABCDEF' INDEX 'X')", "0"},
      {"A:FIND('ABCDEF','XEC')", "3"},
      {"A:DCLEN('A''''B')", "3"},
      {"A:ISBIN('0101')+10*ISBIN('012')", "1"},
      {"A:ISDEC('123')+10*ISDEC('-1')+100*ISDEC('2147483648')", "1"},
      {"A:ISHEX('FF')+10*ISHEX('G')", "1"},
      {"A:ISSYM('A1')+10*ISSYM('1A')", "1"},
      {"A:X2A('FF')+B2A('101')+C2A('A')+D2A('-1')", "452"},
      {"A:(&N SLL 2)+(&N SRL 1)", "22"},
      {"A:(-8 SRA 1)+10", "6"},
      {"A:(&N AND 6)+(&N OR 1)*10+(&N XOR 3)*100", "654"},
      {"A:NOT(0)+2", "1"},  // -1 + 2
  };
  for (const Value& v : values) {
    std::string expression = v.expression;
    bool arithmetic = expression.rfind("A:", 0) == 0;
    if (arithmetic) expression = expression.substr(2);
    Assembly a = assembled("&N       SETA  5\n&R       SET" + std::string(arithmetic ? "A" : "C") +
                           "  " + expression + "\n         MNOTE 1,'&R'\n");
    std::string expected = v.value;
    if (expected.find('\'') != std::string::npos || expected.find('&') != std::string::npos) {
      // MNOTE makes each pair one again.
      std::string once;
      for (size_t k = 0; k < expected.size(); ++k) {
        once += expected[k];
        if ((expected[k] == '\'' || expected[k] == '&') && k + 1 < expected.size() &&
            expected[k + 1] == expected[k])
          ++k;
      }
      expected = once;
    }
    if (std::string(v.expression) == "A2C(193)") expected = std::string(3, '\0') + "A";
    EXPECT_EQ(messagesOf(a), expected + "\n") << v.expression;
  }
  const Case errors[] = {
      {"a function with too many arguments", "&C       SETC  UPPER('A','B')\n",
       "error: UPPER takes 1 argument\n"},
      {"a conversion of a wrong digit", "&A       SETA  X2A('FG')\n",
       "error: X2A('FG'): not hexadecimal\n"},
      {"BYTE beyond a byte", "&C       SETC  BYTE(256)\n", "error: BYTE(256): not 0-255\n"},
      {"SYSATTRA has no value here", "&C       SETC  SYSATTRA('X')\n",
       "error: SYSATTRA is not supported: vmasm keeps no assembler or program types\n"},
      {"AND over numbers outside SETA stays logical", "&B       SETB  (5 AND 1)\n",
       "error: logical operand has the value 5, not 0 or 1\n"},
  };
  CHECK_CASES(errors);
}

TEST(AsmMacroLanguage, ListsAndCreatedSetSymbols) {
  const Case cases[] = {
      {"SETC and SETB value lists fill consecutive elements",
       "         LCLC  &C(5)\n         LCLB  &B(3)\n&C(2)    SETC  'X','Y','Z'\n"
       "&B(1)    SETB  1,0,1\n         MNOTE 1,'&C(1)-&C(2)&C(3)&C(4)-&B(1)&B(2)&B(3)-'\n",
       "-XYZ-101-\n"},
      {"a subscript beyond the dimension is an error, in a SET and in a reference",
       "         LCLA  &A(3)\n&A(2)    SETA  1,2,3\n&X       SETA  &A(4)\n",
       "error: subscript 4 of &A beyond its dimension 3\n"
       "error: subscript 4 of &A beyond its dimension 3\n"},
      {"a dimension below 1", "         LCLA  &A(0)\n",
       "error: the dimension of '&A(0)' is not 1 or more\n"},
      {"created SET symbols in a SET, a declaration, a reference and a model statement",
       "&I       SETA  2\n         LCLC  &(NAME&I)\n&(NAME&I) SETC 'VAL'\n"
       "&R       SETC  '&(NAME&I)'\n         MNOTE 1,'&R &(NAME2)'\n",
       "VAL VAL\n"},
      {"a created dimensioned symbol",
       "&I       SETA  1\n         LCLA  &(T&I)(3)\n&(T1)(2) SETA  7\n"
       "         MNOTE 1,'&(T&I)(2) &(T1)(2)'\n",
       "7 7\n"},
      {"a created name that is no symbol", "&(1A)    SETA  1\n",
       "error: created SET symbol &(1A) is not a variable symbol\n"},
  };
  CHECK_CASES(cases);
}

TEST(AsmMacroLanguage, SystemVariablesUnderAFixedClock) {
  const vmasm::MacroSettings settings{"PARM TEXT", 1700000000};  // 2023-11-14 22:13:20 UTC
  const Case cases[] = {
      {"date, time, parameter and assembler",
       "         MNOTE 1,'&SYSDATC &SYSDATE &SYSTIME &SYSPARM &SYSASM'\n",
       "20231114 11/14/23 22.13 PARM TEXT VMASM\n"},
      {"options and job", "         MNOTE 1,'&SYSOPT_OPTABLE &SYSOPT_RENT &SYSJOB'\n",
       "370 0 (NOJOB)\n"},
      {"in a macro: its name, the callers, the nesting, the section and its kind",
       "         MACRO\n         OUTER\n         INNER\n         MNOTE 1,'&SYSM_SEV'\n"
       "         MEND\n         MACRO\n         INNER\n"
       "         MNOTE 2,'&SYSMAC/&SYSMAC(1)/&SYSMAC(2)/&SYSNEST'\n"
       "         MNOTE 1,'&SYSECT/&SYSSTYP/&SYSLOC'\n"
       "         MEND\nSECT     CSECT\n         OUTER\n         MNOTE 1,'&SYSM_HSEV &SYSMAC'\n",
       "warning: MNOTE 2: INNER/OUTER/OPEN CODE/2\nSECT/CSECT/SECT\n002\n002 OPEN CODE\n"},
      {"the clock of a macro call",
       "         MACRO\n         CLOCK\n         MNOTE 1,'&SYSCLOCK'\n         MEND\n"
       "         CLOCK\n",
       "2023-11-14 22:13:20.000000\n"},
      {"system variables of macros are refused in open code", "         MNOTE 1,'&SYSNDX'\n",
       "error: &SYSNDX is used outside a macro\n"},
      {"a system variable vmasm does not have", "         MNOTE 1,'&SYSPRINT_DSN'\n",
       "error: &SYSPRINT_DSN is not a system variable symbol vmasm has\n"},
      {"no SET of a system variable", "&SYSPARM SETC 'X'\n", "error: &SYSPARM cannot be set\n"},
  };
  CHECK_CASES(cases, {}, settings);
}

class AsmMacroLibrary : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("vmasm-maclib-" + std::to_string(::getpid()));
  AsmMacroLibrary() {
    fs::remove_all(dir);
    fs::create_directories(dir / "first");
    fs::create_directories(dir / "second");
  }
  ~AsmMacroLibrary() override { fs::remove_all(dir); }
  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
  }
  static std::string macro(const std::string& name, const std::string& text) {
    return "* " + name + "\n         MACRO\n         " + name + "\n         MNOTE 1,'" + text +
           "'\n         MEND\n";
  }
};

TEST_F(AsmMacroLibrary, MembersAreFoundByNameInTheFoldersInOrder) {
  write("first/HELLO.mac", macro("HELLO", "first .mac"));
  write("first/HELLO.MAC", macro("HELLO", "first .MAC"));
  write("second/HELLO.mac", macro("HELLO", "second"));
  write("first/BYE.MAC", macro("BYE", "first .MAC"));
  write("first/BARE", macro("BARE", "no extension"));
  write("second/lower.mac", macro("LOWER", "lower-case name"));
  write("first/YREGS", macro("YREGS", "the library YREGS"));
  write("second/OTHER.mac", macro("ELSE", "x"));
  write("second/BROKEN.mac",
        "         MACRO\n         BROKEN\n         LA    99,0\n         MEND\n");
  write("second/EMPTY.mac", "* nothing here\n");
  const vmasm::IncludeFolders folders = {dir / "first", dir / "second"};
  const std::string second = (dir / "second").string();
  const Case cases[] = {
      {"NAME.mac first, the folders in order", "         HELLO\n         HELLO\n",
       "first .mac\nfirst .mac\n"},
      {"NAME.MAC", "         BYE\n", "first .MAC\n"},
      {"NAME without an extension", "         BARE\n", "no extension\n"},
      {"the name in lower case", "         LOWER\n", "lower-case name\n"},
      {"a folder's member comes before the built-in macro", "         YREGS\n",
       "the library YREGS\n"},

      {"the source's own definition comes first",
       "         MACRO\n         HELLO\n         MNOTE 1,'own'\n         MEND\n         HELLO\n",
       "own\n"},
      {"a member that defines another macro", "         OTHER\n",
       "error: the macro library member " /* path follows */},
      {"an error in a member's statement names the member and its line", "         BROKEN\n",
       "error: register '99' out of range (0-15)\n"},
      {"a member with no definition", "         EMPTY\n", "error: the macro library member "},
      {"an unknown operation stays unknown", "         NOSUCH\n",
       "error: unknown operation NOSUCH\n"},
  };
  for (const Case& c : cases) {
    Assembly a = assembled(c.source, folders);
    std::string got = messagesOf(a);
    EXPECT_EQ(got.substr(0, std::string(c.expected).size()), c.expected) << c.what << "\n" << got;
  }
  Assembly other = assembled("         OTHER\n", folders);
  EXPECT_NE(messagesOf(other).find(second + "/OTHER.mac defines ELSE, not OTHER"),
            std::string::npos)
      << messagesOf(other);
  EXPECT_NE(messagesOf(assembled("         EMPTY\n", folders)).find("holds no macro definition"),
            std::string::npos);

  Assembly broken = assembled("         BROKEN\n", folders);
  ASSERT_FALSE(broken.diagnostics.items.empty());
  const vmasm::Diagnostic& d = broken.diagnostics.items[0];
  EXPECT_EQ(broken.diagnostics.format(d),
            second +
                "/BROKEN.mac:3: error: register '99' out of range (0-15) (in macro BROKEN "
                "called at test.asm:1)");
}

TEST_F(AsmMacroLibrary, AMembersDefinitionIsListedAsACopyMembersLinesAre) {
  write("first/HELLO.mac", macro("HELLO", "hi"));
  Assembly a = assembled("         HELLO\n", {dir / "first"});
  std::string listing = vmasm::formatListing(a);
  EXPECT_NE(listing.find("-         MACRO"), std::string::npos) << listing;
  EXPECT_NE(listing.find("-         HELLO"), std::string::npos) << listing;
  EXPECT_NE(listing.find("-         MEND"), std::string::npos) << listing;
  EXPECT_NE(listing.find("          HELLO"), std::string::npos) << listing;  // the call
}

TEST(AsmMacroLanguage, StatementsThatSteerTheAssembly) {
  const Case cases[] = {
      {"OPSYN renames an instruction, a macro; removes one",
       "MOVE     OPSYN MVC\n         MACRO\n         HI\n         MNOTE 1,'HI'\n         MEND\n"
       "HELLO    OPSYN HI\nMVC      OPSYN\nP        CSECT\n         USING P,15\n"
       "         MOVE  A,A\n         HELLO\n&T       SETC  O'MOVE\n         MNOTE 1,'&T'\n"
       "         MVC   A,A\nA        DC    C'A'\n",
       "HI\nO\nerror: operation MVC was removed by OPSYN\n"},
      {"OPSYN of the macro language is refused", "SAY      OPSYN MNOTE\n",
       "error: OPSYN MNOTE: not a machine instruction, assembler instruction or macro vmasm can "
       "rename\n"},
      {"AIFB and AGOB branch as AIF and AGO",
       "         AIFB  (1 EQ 1).A\n         MNOTE 1,'not here'\n.A       AGOB  .B\n"
       "         MNOTE 1,'nor here'\n.B       MNOTE 1,'there'\n",
       "there\n"},
      {"AIFB's condition goes on in the next line, blanks inside its parentheses",
       "         AIFB  (1 EQ 0" + std::string(49, ' ') + "X\n" +
           "               OR 1 EQ 1).A\n         MNOTE 1,'not here'\n.A       MNOTE 1,'there'\n",
       "there\n"},
      {"AREAD reads the lines after the call; AINSERT queues records",
       "         MACRO\n         READ\n&A       AREAD\n         MNOTE 1,'&A'\n"
       "         AINSERT ' MNOTE 1,''BACK''',BACK\n         AINSERT ' MNOTE 1,''FRONT''',FRONT\n"
       "         MEND\n         READ\nNOT A STATEMENT\n         MNOTE 1,'AFTER'\n",
       "NOT A STATEMENT                                                                 \n"
       "FRONT\nBACK\nAFTER\n"},
      {"AREAD reads what AINSERT queued first",
       "         MACRO\n         READ\n         AINSERT 'QUEUED',BACK\n&A       AREAD\n"
       "         MNOTE 1,'&A(1,6)'\n&B       SETC  '&A'(1,6)\n         MNOTE 1,'&B'\n"
       "         MEND\n         READ\n",
       "QUEUED                                                                          (1,6)\n"
       "QUEUED\n"},
      {"AREAD outside a macro", "&A       AREAD\n", "error: AREAD outside a macro\n"},
      {"an inner prototype named by a variable symbol of the outer macro",
       "         MACRO\n         MAKE  &N\n         MACRO\n         &N\n"
       "         MNOTE 1,'I AM &SYSMAC'\n         MEND\n         MEND\n         MAKE  NEWOP\n"
       "         NEWOP\n",
       "I AM NEWOP\n"},
      {"AMODE and RMODE beyond 24 bits are warnings; RSECT is a section",
       "R        RSECT\n         AMODE 24\n         RMODE ANY\n         AMODE 31\n         RMODE "
       "31\n"
       "         AMODE 99\n",
       "warning: AMODE 31 has no effect: vmrun runs programs with 24-bit addresses\n"
       "warning: RMODE 31 has no effect: vmrun runs programs with 24-bit addresses\n"
       "error: AMODE takes 24, 31, 64, ANY, ANY31 or ANY64\n"},
      {"PUSH and POP take PRINT and USING only", "         PUSH  ACONTROL\n",
       "error: PUSH ACONTROL is not supported (only PRINT and USING)\n"},
      {"DC 0F with no nominal value aligns",
       "P        CSECT\n         DC    X'1'\nA        DC    0F\n"
       "&D       SETA  L'A\n         MNOTE 1,'&D'\n",
       "4\n"},
  };
  CHECK_CASES(cases);
}

TEST(AsmMacroLanguage, PushAndPopRestoreUsingAndPrint) {
  Assembly a = assembled(
      "P        CSECT\n"
      "         USING P,15\n"
      "         PUSH  USING,PRINT\n"
      "         DROP  15\n"
      "         USING P,12\n"
      "         PRINT OFF\n"
      "         LA    1,X\n"
      "         POP   USING,PRINT\n"
      "         LA    2,X\n"
      "X        DC    F'0'\n");
  EXPECT_EQ(objectOf(a, "LA    1,X"), "4110C008");
  EXPECT_EQ(objectOf(a, "LA    2,X"), "4120F008");
  std::string listing = vmasm::formatListing(a);
  EXPECT_EQ(listing.find("LA    1,X"), std::string::npos) << listing;  // under PRINT OFF
  EXPECT_NE(listing.find("LA    2,X"), std::string::npos) << listing;
  EXPECT_EQ(messagesOf(a), "");
}

}  // namespace

namespace {

TEST(AsmMacroLanguage, RecordsAreadTakesAreListedUnlessNoprint) {
  const std::string macro =
      "         MACRO\n"
      "         READ  &HOW\n"
      "&A       AREAD &HOW\n"
      "         MEND\n";
  Assembly listed = assembled(macro + "         READ\nRECORD ONE\n");
  Assembly hidden = assembled(macro + "         READ  NOPRINT\nRECORD TWO\n");
  EXPECT_EQ(messagesOf(listed), "");
  EXPECT_EQ(messagesOf(hidden), "");
  EXPECT_NE(vmasm::formatListing(listed).find(" RECORD ONE"), std::string::npos);
  EXPECT_EQ(vmasm::formatListing(hidden).find("RECORD TWO"), std::string::npos);
}

}  // namespace
