// Whole assemblies: base registers, literal pools, sections and externals, placement and the
// program header, direct addressing, and the table of sources with errors and their messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "asm/image_writer.h"
#include "hex_text.h"
#include "machine/storage_image.h"

namespace {

using vmasm::Assembly;

// Assembles one in-memory source under the fixed name test.asm, the name the formatted messages
// start with. A failed assembly is returned like a good one, with its errors in `diagnostics`, so
// a caller that wants code asserts `ok()` first.
Assembly assembled(const std::string& source, vmasm::AssemblyOptions options = {}) {
  Assembly a;
  vmasm::assemble("test.asm", source, options, a);
  return a;
}

// Joins the diagnostics in their stored order, one per line. Warnings are in the same list as
// errors, so the text can be non-empty for an assembly that succeeded.
std::string errorsOf(const Assembly& a) {
  std::string s;
  for (const auto& d : a.diagnostics.items) s += a.diagnostics.format(d) + "\n";
  return s;
}

// The object code of the statement on source line `line` (1-based).
std::string objectAt(const Assembly& a, int line) {
  // `statements` and `results` run in parallel: the index found in one picks the object code in
  // the other. The first statement on the line with copy level 0 wins.
  for (size_t i = 0; i < a.statements.size(); ++i)
    if (a.statements[i].line == line && a.statements[i].copyLevel == 0)
      return hexText(a.results[i].object);
  // "?" cannot equal hex text, so a wrong line number shows up as a failed comparison.
  return "?";
}

// The program bytes from run-time address `at`.
std::string programAt(const Assembly& a, int64_t at, size_t n) {
  // The program's first byte belongs to address `origin`, so with origin 0x200 the address 0x218
  // is index 0x18. Nothing checks the range: `at` and `n` must stay inside the program, which is
  // empty after an assembly with errors.
  std::vector<uint8_t> b(a.program.begin() + (at - a.origin),
                         a.program.begin() + (at - a.origin) + n);
  return hexText(b);
}

// The base is chosen per instruction from the USINGs in force at that point. For DATA at 0x218,
// R12 (0x202) would need 0x16 and R11 (0x206) needs 0x12, so R11 is taken. PROG+2 lies four bytes
// below HERE, and a displacement cannot be negative, which leaves R12 with 0.
TEST(AsmAssembler, UsingChoosesTheBaseThatGivesTheSmallestDisplacement) {
  Assembly a = assembled(
      "PROG     CSECT\n"
      "         BALR  12,0\n"      // 0x200
      "         USING *,12\n"      // R12 = 0x202
      "         USING HERE,11\n"   // R11 = 0x206
      "         L     1,DATA\n"    // 4: R11 closer
      "HERE     L     1,PROG+2\n"  // 5: only R12 covers 0x202
      "         USING HERE,10\n"   // 6: R10 ties R11: the higher register wins
      "         L     1,DATA\n"    // 7
      "         DROP  11\n"
      "         L     1,DATA\n"  // 9: R10 now
      "         DROP\n"
      "         LA    1,4095\n"  // 11: absolute below 4096: base 0
      "DATA     DC    F'7'\n"
      "         END\n");
  ASSERT_TRUE(a.ok()) << errorsOf(a);
  EXPECT_EQ(objectAt(a, 5), "5810B012");  // DATA = 0x218 = HERE + 0x12
  EXPECT_EQ(objectAt(a, 6), "5810C000");
  EXPECT_EQ(objectAt(a, 8), "5810B012");
  EXPECT_EQ(objectAt(a, 10), "5810A012");
  EXPECT_EQ(objectAt(a, 12), "41100FFF");
}

// The second register is taken to hold PROG + 4096. FAR therefore gets R12 with displacement 912 =
// X'390', while NEAR stays within the reach of R11.
TEST(AsmAssembler, AUsingOfSeveralRegistersCoversConsecutive4096ByteRanges) {
  Assembly a = assembled(
      "PROG     CSECT\n"
      "         USING PROG,11,12\n"
      "         L     1,FAR\n"
      "         L     1,NEAR\n"
      "NEAR     DS    CL5000\n"
      "FAR      DC    F'1'\n"
      "         END\n");
  ASSERT_TRUE(a.ok()) << errorsOf(a);
  // NEAR at offset 8, FAR at offset 8 + 5000 = 5008 = 4096 + 912.
  EXPECT_EQ(objectAt(a, 3), "5810C390");
  EXPECT_EQ(objectAt(a, 4), "5810B008");
}

// Names in the dummy section are offsets from MAP: NAME is 0 and COUNT is 8, both reached through
// R5. MAPLEN is a difference of two addresses in one section, hence the absolute value 12, and LA
// takes it with base 0.
TEST(AsmAssembler, DummySectionsAreAddressedThroughTheirUsing) {
  Assembly a = assembled(
      "PROG     CSECT\n"
      "         USING MAP,5\n"
      "         L     1,COUNT\n"
      "         MVC   NAME,NAME+1\n"
      "         LA    2,MAPLEN\n"
      "         BR    14\n"
      "MAP      DSECT\n"
      "NAME     DS    CL8\n"
      "COUNT    DS    F\n"
      "MAPLEN   EQU   *-MAP\n"
      "         END\n");
  ASSERT_TRUE(a.ok()) << errorsOf(a);
  EXPECT_EQ(objectAt(a, 3), "58105008");
  EXPECT_EQ(objectAt(a, 4), "D20750005001");  // implicit length L'NAME = 8
  EXPECT_EQ(objectAt(a, 5), "4120000C");
  // The instructions take 4 + 6 + 4 + 2 = 16 bytes from 0x200.
  EXPECT_EQ(a.end, 0x0210);  // the dummy section takes no space
}

TEST(AsmAssembler, ImplicitAndExplicitLengthsOfStorageToStorageInstructions) {
  Assembly a = assembled(
      "PROG     CSECT\n"
      "         USING PROG,12\n"
      "         MVC   OUT,IN\n"
      "         MVC   OUT(2),IN\n"
      "         MVC   0(0,3),IN\n"
      "         AP    SUM,ONE\n"
      "         ZAP   SUM(5),=P'0'\n"
      "         MVC   OUT,=C'XY'\n"
      "         MVC   0(,6),IN\n"
      "         MVC   OUT-PROG(,6),IN\n"
      "         PACK  1(,6),0(,7)\n"
      "         AP    SUM-PROG(,6),1(1,7)\n"
      "OUT      DS    CL3\n"
      "IN       DS    CL9\n"
      "SUM      DS    PL6\n"
      "ONE      DC    P'1'\n"
      "         END\n");
  ASSERT_TRUE(a.ok()) << errorsOf(a);
  EXPECT_EQ(objectAt(a, 3), "D202C03CC03F");
  EXPECT_EQ(objectAt(a, 4), "D201C03CC03F");
  EXPECT_EQ(objectAt(a, 5), "D2003000C03F");
  EXPECT_EQ(objectAt(a, 6), "FA50C048C04E");
  // The pool follows ONE (0x24E) from 0x250: =C'XY' (two bytes) before =P'0' (one).
  EXPECT_EQ(objectAt(a, 7), "F840C048C052");
  EXPECT_EQ(objectAt(a, 8), "D202C03CC050");  // L'OUT: three bytes from a two-byte literal
  // D(,B): the length attribute of the displacement's leftmost term (a number's is 1).
  EXPECT_EQ(objectAt(a, 9), "D2006000C03F");
  EXPECT_EQ(objectAt(a, 10), "D202603CC03F");
  EXPECT_EQ(objectAt(a, 11), "F20060017000");
  EXPECT_EQ(objectAt(a, 12), "FA5060487001");
}

// Ordering by falling alignment lets the constants follow each other without gaps: D at 0x218, F
// at 0x220, H at 0x224, C at 0x226. The second =F'1' before LTORG shares the first one's constant,
// so both loads have displacement X'020'.
TEST(AsmAssembler, LiteralPoolsAreOrderedByAlignmentAndPlacedAtLtorg) {
  Assembly a = assembled(
      "PROG     CSECT\n"
      "         USING PROG,12\n"
      "         MVC   0(1,1),=C'A'\n"  // 1 byte
      "         L     1,=F'1'\n"       // 4
      "         LH    1,=H'2'\n"       // 2
      "         LD    0,=D'1'\n"       // 8
      "         L     2,=F'1'\n"       // the same literal once
      "         LTORG\n"
      "         L     3,=F'1'\n"  // a new pool after LTORG
      "         END\n");
  ASSERT_TRUE(a.ok()) << errorsOf(a);
  // Instructions 0x200-0x215; the pool from 0x218: D, F, H, C.
  EXPECT_EQ(programAt(a, 0x218, 15),
            "4110000000000000"
            "00000001"
            "0002"
            "C1");
  EXPECT_EQ(objectAt(a, 4), "5810C020");
  EXPECT_EQ(objectAt(a, 7), "5820C020");
  // A pool starts on a doubleword even when its contents need less: 0x22C would already suit the
  // fullword, yet the pool is at 0x230.
  EXPECT_EQ(objectAt(a, 9), "5830C030");  // 0x227 + 4 = 0x22C, the end pool at 0x230
  EXPECT_EQ(a.end, 0x234);
}

// The two =A(*) literals are spelled alike but must not be merged, because `*` stands for 0x200 in
// one and 0x204 in the other. In =A(2*3) the same character is a multiplication. The code ends at
// 0x20C, which puts the pool at 0x210.
TEST(AsmAssembler, TheLocationCounterInALiteralIsThatOfItsInstruction) {
  Assembly a = assembled(
      "PROG     CSECT\n"
      "         USING PROG,12\n"
      "         L     1,=A(*)\n"
      "         L     1,=A(*)\n"
      "         L     1,=A(2*3)\n"
      "         END\n");
  ASSERT_TRUE(a.ok()) << errorsOf(a);
  EXPECT_EQ(programAt(a, 0x210, 12),
            "00000200"
            "00000204"
            "00000006");
}

// A V-constant can name a section, as with SUB, or a label that an ENTRY statement exports, as
// with ALT. Both are used here before they are defined, so their addresses are filled in once the
// sections are placed.
TEST(AsmAssembler, SectionsFollowEachOtherAndCallThroughVConstants) {
  Assembly a = assembled(
      "MAIN     CSECT\n"
      "         USING MAIN,12\n"
      "         L     15,=V(SUB)\n"
      "         BALR  14,15\n"
      "         L     15,=V(ALT)\n"
      "         BR    14\n"
      "         LTORG\n"
      "SUB      CSECT\n"
      "         USING SUB,15\n"
      "         ENTRY ALT\n"
      "         BR    14\n"
      "ALT      BR    14\n"
      "         END   MAIN\n");
  ASSERT_TRUE(a.ok()) << errorsOf(a);
  // MAIN: 0x200-0x20B, pool at 0x210 (2 x 4 bytes); SUB at the next doubleword, 0x218.
  EXPECT_EQ(programAt(a, 0x210, 4), "00000218");
  EXPECT_EQ(programAt(a, 0x214, 4), "0000021A");
  EXPECT_EQ(a.entry, 0x200);
  EXPECT_EQ(a.end, 0x21C);
}

TEST(AsmAssembler, StartPlacesTheProgramAndEndNamesTheEntry) {
  Assembly a = assembled(
      "PROG     START X'1000'\n"
      "         DC    F'5'\n"
      "GO       BR    14\n"
      "         END   GO\n");
  ASSERT_TRUE(a.ok()) << errorsOf(a);
  EXPECT_EQ(a.origin, 0x1000);
  EXPECT_EQ(a.entry, 0x1004);
  std::vector<uint8_t> image = vmasm::programImage(a);
  ASSERT_EQ(image.size(), 20u + 6u);  // short enough to lie behind the header
  // The first three bytes are a jump relative to the next instruction: with the image at 0x0100,
  // 0x0103 + 0x7EFD = 0x8000, the run-time. The other three are option bytes.
  EXPECT_EQ(hexText({image.begin(), image.begin() + 6}), "E9FD7E000001");
  EXPECT_EQ(vm::rawLe16(&image[0x0C]), 0x1000);  // moveTarget
  EXPECT_EQ(vm::rawLe16(&image[0x0E]), 0x1004);  // entryAddress
  // The image's first byte is at 0x0100 and the header is 20 (0x14) bytes long, so the program
  // behind it starts at 0x0114.
  EXPECT_EQ(vm::rawLe16(&image[0x10]), 0x0114);  // moveSource
  EXPECT_EQ(vm::rawLe16(&image[0x12]), 6);       // moveLength
  EXPECT_EQ(hexText({image.begin() + 20, image.end()}), "0000000507FE");
}

// Behind the header the 300 bytes would occupy 0x0114 to 0x023F and run into their own target at
// 0x0200; there is room for 236. The image is padded instead, so that the program already lies at
// 0x0200, which is file offset 0x100.
TEST(AsmAssembler, AProgramTheUpwardMoveWouldOverlapIsStoredAtItsAddress) {
  Assembly a = assembled(" DC 300X'AA'\n END\n");
  ASSERT_TRUE(a.ok()) << errorsOf(a);
  std::vector<uint8_t> image = vmasm::programImage(a);
  EXPECT_EQ(vm::rawLe16(&image[0x10]), 0x0200);  // moveSource = moveTarget
  ASSERT_EQ(image.size(), 0x100u + 300u);
  EXPECT_EQ(image[0x100], 0xAA);
  EXPECT_EQ(image.back(), 0xAA);
}

TEST(AsmAssembler, OptionsComeFromTheCommandLineOrFromProcess) {
  struct Case {
    vmasm::AssemblyOptions options;
    const char* first;
    const char* header;  // bytes 3-5
    const char* constant;
  };
  // Changing one option at a time ties each header byte to its option: byte 3 is direct, byte 4 is
  // debug, and byte 5 is 1 unless ASCII is chosen. ASCII also changes the constant, from X'C1' to
  // X'41'. The last row sets two options from the source alone.
  const Case cases[] = {
      {{}, "", "000001", "C1"},
      {{.ascii = true}, "", "000000", "41"},
      {{.debug = true}, "", "000101", "C1"},
      {{.direct = true}, "", "010001", "C1"},
      {{}, "*PROCESS ASCII,DEBUG\n", "000100", "41"},
  };
  for (const Case& c : cases) {
    Assembly a = assembled(std::string(c.first) + " DC C'A'\n END\n", c.options);
    ASSERT_TRUE(a.ok()) << errorsOf(a);
    std::vector<uint8_t> image = vmasm::programImage(a);
    EXPECT_EQ(hexText({image.begin() + 3, image.begin() + 6}), c.header) << c.first;
    EXPECT_EQ(hexText(a.program), c.constant) << c.first;
  }
}

// A full 16-bit address replaces base and displacement, so 0x021C appears as 1C02. With no base
// field left, the register in 0(,3) goes into the index field. Lengths and shift counts are
// written low byte first too: 8 is 0800 and 2 is 0200.
TEST(AsmAssembler, DirectAddressingWritesAddressesLowByteFirst) {
  Assembly a = assembled(
      "PROG     CSECT\n"
      "         L     1,DATA\n"
      "         L     1,DATA(4)\n"
      "         L     1,0(,3)\n"
      "         MVC   DATA(4),DATA+4\n"
      "         XPRNT DATA,8\n"
      "         SLL   1,2\n"
      "DATA     DC    2F'1'\n"
      "         END\n",
      {.direct = true});
  ASSERT_TRUE(a.ok()) << errorsOf(a);
  EXPECT_EQ(objectAt(a, 2), "58101C02");  // DATA = 0x021C
  EXPECT_EQ(objectAt(a, 3), "58141C02");
  EXPECT_EQ(objectAt(a, 4), "58130000");  // base moved into the index: same address
  EXPECT_EQ(objectAt(a, 5), "D2031C022002");
  EXPECT_EQ(objectAt(a, 6), "E2011C020800");
  EXPECT_EQ(objectAt(a, 7), "89100200");
}

TEST(AsmAssembler, AlignmentOrgCnopAndForwardEqu) {
  Assembly a = assembled(
      "PROG     CSECT\n"
      "         DC    C'A'\n"
      "         BR    14\n"  // aligned to 0x202
      "         DC    C'B'\n"
      "WORD     DC    F'1'\n"  // aligned to 0x208
      "         CNOP  6,8\n"   // 0x20C: to 0x20E with one NOPR
      "HERE     DC    H'3'\n"
      "         ORG   HERE\n"
      "         DC    H'4'\n"  // replaces H'3'
      "         ORG\n"
      "SIZE     EQU   LAST-PROG\n"  // forward reference
      "LAST     DC    AL1(SIZE)\n"
      "         END\n");
  ASSERT_TRUE(a.ok()) << errorsOf(a);
  // By offset: C1 and a pad byte, 07FE at 2, C2 and three pad bytes, the fullword at 8, the NOPR
  // 0700 at 12, 0004 at 14, and SIZE = 16 (X'10') at 16. The ORG without operand resumes at the
  // highest address reached, 0x210.
  EXPECT_EQ(hexText(a.program), "C10007FEC2000000000000010700000410");
}

// A sum over three sections holds more terms than a value keeps in place, and cancels back
// to one; a constant longer than eight bytes and a CNOP's NOPRs are object code of their own
// (the first kept apart from its statement), copied with the assembly.
TEST(AsmAssembler, TermsOfThreeSectionsCancelAndLongObjectsAreKept) {
  Assembly a = assembled(
      "A        CSECT\n"
      "         BR    14\n"
      "TEXT     DC    CL20'LONGER THAN EIGHT'\n"  // 0x202-0x215
      "B        CSECT\n"                          // 0x218
      "         DC    H'0'\n"
      "C        CSECT\n"  // 0x220
      "         CNOP  6,8\n"
      "X        EQU   C+B+A-A-B\n"
      "         DC    A(B+C+A-B-A+2)\n"  // 0x228
      "         END\n");
  ASSERT_TRUE(a.ok()) << errorsOf(a);
  const vmasm::Symbol* x = a.symbols.find("X");
  ASSERT_NE(x, nullptr);
  ASSERT_TRUE(x->value.isSimple());
  EXPECT_EQ(a.symbols.address(x->value), 0x220);
  EXPECT_EQ(programAt(a, 0x228, 4), "00000222");
  EXPECT_EQ(objectAt(a, 7), "070007000700");
  EXPECT_EQ(objectAt(a, 3).size(), 40u);
  EXPECT_EQ(objectAt(a, 3), programAt(a, 0x202, 20));
  Assembly copy = a;
  EXPECT_EQ(objectAt(copy, 3), objectAt(a, 3));
  EXPECT_EQ(copy.symbols.address(copy.symbols.find("X")->value), 0x220);
}

// `line` is the 1-based source line the error must be reported on, and `message` is a part of its
// text, not the whole.
struct ErrorCase {
  const char* what;
  std::string source;
  int line;
  const char* message;
};

TEST(AsmAssembler, SourcesWithErrorsGiveTheirMessages) {
  const ErrorCase cases[] = {
      {"undefined symbol", " USING *,12\n L 1,NOWHERE\n END\n", 2, "undefined symbol NOWHERE"},
      {"duplicate symbol", "A DC F'1'\nA DC F'2'\n END\n", 2,
       "duplicate symbol A (first defined at line 1)"},
      {"no USING", "P CSECT\n L 1,D\nD DC F'1'\n END\n", 2, "no base register for address 'D'"},
      {"USING dropped", " USING *,12\n DROP 12\n L 1,*\n END\n", 3, "no base register"},
      {"absolute address beyond 4095", " L 1,4096\n END\n", 1,
       "no base register for address X'1000'"},
      {"displacement out of range", " L 1,4096(0,2)\n END\n", 1,
       "displacement 4096 of '4096(0,2)' out of range (0-4095)"},
      {"negative displacement", " L 1,-1(0,2)\n END\n", 1, "out of range (0-4095)"},
      {"too few operands", " L 1\n END\n", 1, "bad operand count: L takes 2 operands, not 1"},
      {"too many operands", " BR 1,2\n END\n", 1, "bad operand count: BR takes 1 operand"},
      {"unknown operation", " FROB 1\n END\n", 1, "unknown operation FROB"},
      {"MNOTE 8", " MACRO\n M\n MNOTE 8,'BAD'\n MEND\n M\n END\n", 3, "MNOTE 8: BAD"},
      {"macro without MEND", " MACRO\n M\n BR 14\n", 1, "MACRO M without MEND"},
      {"undefined sequence symbol", " AIF (1).X\n END\n", 1, "undefined sequence symbol .X"},
      {"program past 0x8000", " DS CL10000\nBIG DS CL23000\n END\n", 2, "program past X'8000'"},
      {"unresolved V-constant", " USING *,12\n L 15,=V(SUB)\n END\n", 2, "unresolved external SUB"},
      {"EXTRN", " EXTRN SUB\n END\n", 1, "unresolved external SUB"},
      {"register out of range", " LR 1,16\n END\n", 1, "register '16' out of range (0-15)"},
      {"relocatable register", "A LR 1,A\n END\n", 1, "register 'A' must be absolute"},
      {"immediate out of range", " MVI 0(1),256\n END\n", 1, "immediate '256' out of range"},
      {"length out of range", " MVC 0(257,1),0(2)\n END\n", 1, "length 257"},
      {"packed length out of range", " AP 0(17,1),0(1,2)\n END\n", 1, "out of range (0-16)"},
      {"implicit length too long", " USING *,12\n MVC A,A\nA DS CL300\n END\n", 2,
       "implicit length 300"},
      {"index in an RS operand", " STM 14,12,12(1,13)\n END\n", 1, "takes no index register"},
      {"relocatable displacement with base", "A DS F\n L 1,A(0,2)\n END\n", 2,
       "must be absolute when a base register is given"},
      {"DS length defined later", " DS (N)F\nN EQU 4\n END\n", 1,
       "symbol N must be defined before this statement"},
      {"DS length never defined", " DS (N)F\n END\n", 1, "undefined symbol N"},
      {"circular EQU", "A EQU B\nB EQU A\n END\n", 1, "undefined symbol B"},
      {"START after code", " LR 1,2\nP START 0\n END\n", 2, "START must come before"},
      {"START below the header", "P START X'100'\n END\n", 1, "outside the program area"},
      {"invalid symbol", "1AB DC F'1'\n END\n", 1, "invalid symbol '1AB'"},
      {"bad constant", " DC F'X'\n END\n", 1, "invalid fixed-point value"},
      {"relocatable product", "A DC A(A*2)\n END\n", 1, "relocatable term in multiplication"},
      {"dummy section in direct mode", "M DSECT\nF DS F\nP CSECT\n L 1,F\n END\n", 4,
       "*PROCESS DIRECT"},
      {"base register in direct mode", "*PROCESS DIRECT\n MVC 0(4,3),0(0)\n END\n", 2,
       "cannot be used with direct addressing"},
      {"entry outside the program", " BR 14\n END 0\n", 2, "entry point X'0000' lies outside"},
      {"ORG to another section", "A CSECT\nB CSECT\n ORG A\n END\n", 3,
       "ORG operand must be an address in the current section"},
      {"XDUMP with one operand", " XDUMP 0(1)\n END\n", 1, "an area and a length, or nothing"},
      {"literal in EQU", "X EQU =F'1'\n END\n", 1, "a literal cannot be used here"},
      {"missing END", " BR 14\n", 1, "END statement missing"},
      {"huge constant", " DC 16000000CL65535' '\n END\n", 1, "past the end of the 64 KiB"},
      {"huge literal", " USING *,12\n L 1,=40000F'1'\n END\n", 2, "literal =40000F'1' too long"},
      {"non-ASCII character", " DC C'caf\xC3\xA9'\n END\n", 1, "character X'C3' has no EBCDIC"},
  };
  for (const ErrorCase& c : cases) {
    std::string source = c.source;
    std::string message = c.message;
    // In this one row the message is a marker rather than expected text. The row for a base
    // register in direct mode has its own *PROCESS line in the source and does not pass here.
    if (message == "*PROCESS DIRECT") {  // the same source assembled with direct addressing
      source = "*PROCESS DIRECT\n" + source;
      message = "a dummy section needs one, and direct addressing has none";
    }
    int line = message == c.message ? c.line : c.line + 1;
    Assembly a = assembled(source);
    bool found = false;
    // Line and text must match in the same diagnostic. Further errors from the same source do not
    // fail the case.
    for (const auto& d : a.diagnostics.items)
      found |= d.line == line && d.message.find(message) != std::string::npos;
    EXPECT_TRUE(found) << c.what << ": expected line " << line << ": " << message << "\ngot:\n"
                       << errorsOf(a);
  }
}

TEST(AsmAssembler, EveryErrorIsReportedAndNoProgramIsBuilt) {
  Assembly a = assembled(
      " USING *,12\n"
      " L 1,NOWHERE\n"
      " FROB\n"
      " LR 1,99\n"
      " L 1,ELSEWHERE\n"
      " END\n");
  ASSERT_EQ(a.diagnostics.errors(), 4) << errorsOf(a);
  EXPECT_EQ(errorsOf(a),
            "test.asm:2:6: error: undefined symbol NOWHERE\n"
            "test.asm:3:2: error: unknown operation FROB\n"
            "test.asm:4:7: error: register '99' out of range (0-15)\n"
            "test.asm:5:6: error: undefined symbol ELSEWHERE\n");
  EXPECT_FALSE(a.ok());
  EXPECT_TRUE(a.program.empty());
}

// R12 is also used in the USING before its EQU defines it in lower case. The load takes four
// bytes, so DATA has offset 4.
TEST(AsmAssembler, OperationsAndSymbolsInEitherCase) {
  Assembly a = assembled(
      "prog     csect\n"
      "         using prog,R12\n"
      "r12      equ   12\n"
      "         l     1,Data\n"
      "DATA     dc    f'1'\n"
      "         end   Prog\n");
  ASSERT_TRUE(a.ok()) << errorsOf(a);
  EXPECT_EQ(objectAt(a, 4), "5810C004");
}

TEST(AsmAssembler, AProgramEndingAt0x8000Fits) {
  // The program fills 0x200 to 0x7FFF, 32256 bytes. `end` is the address after the last byte, so
  // 0x8000 is still allowed.
  Assembly a = assembled(" DS CL" + std::to_string(0x8000 - 0x200) + "\n END\n");
  EXPECT_TRUE(a.ok()) << errorsOf(a);
  EXPECT_EQ(a.end, 0x8000);
}

}  // namespace

namespace {

// ASSIST sources as courses write them: XDUMP with no operand or a lone comma dumps the
// registers, XREAD and XPRNT with one operand take 80 and 133, and a P or Z constant too long
// for its length is truncated with a warning, not refused.
TEST(AsmAssembler, AssistSourcesAsCoursesWriteThem) {
  Assembly a = assembled(
      "P CSECT\n"
      " USING P,15\n"
      " XDUMP ,\n"
      " XDUMP\n"
      " XREAD A\n"
      " XPRNT A\n"
      "A DC CL133' '\n"
      "K DC PL2'12345'\n"
      "Z DC ZL2'12345'\n"
      " END P\n");
  EXPECT_EQ(a.diagnostics.errors(), 0) << errorsOf(a);
  EXPECT_EQ(objectAt(a, 3), "E20400000000");
  EXPECT_EQ(objectAt(a, 4), "E20400000000");
  // Hex digits 4 to 7 hold the address of A and are cut out; what remains is the operation and the
  // default length, X'50' = 80 for XREAD and X'85' = 133 for XPRNT.
  EXPECT_EQ(objectAt(a, 5).substr(0, 4) + objectAt(a, 5).substr(8), "E2000050");
  EXPECT_EQ(objectAt(a, 6).substr(0, 4) + objectAt(a, 6).substr(8), "E2010085");
  // Truncation drops the leading digits. Two packed bytes hold three digits and the sign, 345C;
  // two zoned bytes hold two digits, with the sign in the zone of the last, F4C5.
  EXPECT_EQ(objectAt(a, 8), "345C");
  EXPECT_EQ(objectAt(a, 9), "F4C5");
  ASSERT_EQ(a.diagnostics.warnings(), 2) << errorsOf(a);
  for (const auto& d : a.diagnostics.items) {
    EXPECT_TRUE(d.line == 8 || d.line == 9) << errorsOf(a);
    EXPECT_NE(d.message.find("truncated"), std::string::npos);
  }
}

}  // namespace

namespace {

// XPRNT lengths that are likely slips are warned about (the program still assembles); the
// lengths a print line takes are not. Each case is one statement after a base and a one-byte
// field X and a 133-byte field LINE.
TEST(AsmAssembler, XprntLengthsThatAreLikelySlipsAreWarnedAbout) {
  struct Case {
    const char* statement;
    const char* warning;  // "" for none
  };
  const Case cases[] = {
      {" XPRNT X,L'X",
       "test.asm:4: warning: XPRNT length is 1 (L'X, the length of a one-byte field): only the "
       "carriage control is printed; give the line's length"},
      {" XPRNT LINE,140",
       "test.asm:4:13: warning: XPRNT length '140' is 140, more than a print line's 133 bytes "
       "(carriage control and 132 characters): the run ends with ASSIST FILE ERROR"},
      {" XPRNT LINE,134",
       "test.asm:4:13: warning: XPRNT length '134' is 134, more than a print line's 133 bytes "
       "(carriage control and 132 characters)"},
      {" XPRNT LINE,L'LINE", ""},
      {" XPRNT LINE,133", ""},
      {" XPRNT LINE", ""},
      {" XPRNT X,1", ""},  // written out: the carriage control alone, on purpose
  };
  for (const Case& c : cases) {
    Assembly a = assembled(std::string("P CSECT\n USING P,15\nX DC C'1'\n") + c.statement +
                           "\n BR 14\nLINE DC CL133' '\n END P\n");
    EXPECT_EQ(a.diagnostics.errors(), 0) << c.statement << "\n" << errorsOf(a);
    EXPECT_EQ(errorsOf(a), *c.warning ? std::string(c.warning) + "\n" : "") << c.statement;
  }
}

// Messages carry the column of the text they name, as GNU tools write it, where the line holds
// it; a statement a macro generated has no line of its own and gets none.
TEST(AsmAssembler, MessagesCarryTheColumnOfWhatTheyName) {
  struct Case {
    const char* statement;
    const char* message;
  };
  const Case cases[] = {
      {"         L     1,NOWHERE", "test.asm:3:18: error: undefined symbol NOWHERE"},
      {" lr 1,99", "test.asm:3:7: error: register '99' out of range (0-15)"},
      {"         FROB  1", "test.asm:3:10: error: unknown operation FROB"},
      {"XY EQU 4\n L 1,XY+X", "test.asm:4:9: error: undefined symbol X"},  // not XY's X
      {" FROB FROB", "test.asm:3:2: error: unknown operation FROB"},
      {" MVC 0(300,12),0(12)",
       "test.asm:3:6: error: length 300 in '0(300,12)' out of range (0-256)"},
  };
  for (const Case& c : cases) {
    Assembly a =
        assembled(std::string("P CSECT\n USING P,15\n") + c.statement + "\n BR 14\n END P\n");
    EXPECT_EQ(errorsOf(a), std::string(c.message) + "\n") << c.statement;
  }
  Assembly generated = assembled(" MACRO\n M\n LR 1,99\n MEND\nP CSECT\n M\n BR 14\n END P\n");
  EXPECT_EQ(errorsOf(generated),
            "test.asm:3: error: register '99' out of range (0-15) (in macro M called at "
            "test.asm:6)\n");
}

}  // namespace
