// The ASSIST instructions over the fixture's files: XREAD's cards, XPRNT's carriage control
// and lengths, XFI and XFO, XDECI and XDECO, XDUMP's headings and lines, and the steps that end
// a run at once with the print file's records kept.
#include "console/character_tables.h"
#include "file_fixture.h"
#include "instructions/handler.h"
#include "machine/exit_status.h"
#include "runtime/end_of_run.h"

namespace vmtest {
namespace {

// The instruction under test is placed at kAt. A run that goes on therefore returns kAt + 6 for
// the six-byte ASSIST instructions and kAt + 4 for the RX ones.
constexpr uint16_t kAt = 0x0300;
constexpr uint16_t kCard = 0x0500;
constexpr uint16_t kLine = 0x0600;

std::string ebcdic(const std::string& text) {
  std::string e;
  for (char c : text) e += char(vm::asciiToEbcdic(uint8_t(c)));
  return e;
}

class AssistTest : public FileTest {
 protected:
  AssistTest() { s()[vm::kRegisterBlock + vm::rb::kEbcdicConsole] = 1; }

  // Stores opcode E2, the operation byte and two big-endian halfwords, then executes them.
  // xread(80) becomes E2 00 05 00 00 50: the card area at 0x0500 and the length 80. The result is
  // the next address, or the value that marks an end of the run.
  uint32_t assist(uint8_t op, uint16_t a1, uint16_t a2) {
    code(kAt, {0xE2, op, uint8_t(a1 >> 8), uint8_t(a1), uint8_t(a2 >> 8), uint8_t(a2)});
    return step();
  }
  uint32_t xread(uint16_t length) { return assist(0x00, kCard, length); }
  // The whole line is copied whatever `length` says, so a case can place text beyond the length
  // and show that it is not printed.
  uint32_t xprnt(const std::string& line, uint16_t length) {
    std::memcpy(s() + kLine, line.data(), line.size());
    return assist(0x01, kLine, length);
  }
  // The index is 0 and the top four bits of `address` fall into the base register field, so only
  // addresses up to 0x0FFF work here as plain displacements. rx(0x53, 3, 0x0700) stores 53 30 07
  // 00.
  uint32_t rx(uint8_t op, uint8_t r1, uint16_t address) {
    code(kAt, {op, uint8_t(r1 << 4), uint8_t(address >> 8), uint8_t(address)});
    return step();
  }
  std::string card(size_t n) { return std::string(reinterpret_cast<char*>(s() + kCard), n); }
  void put(uint16_t at, const std::string& bytes) {
    std::memcpy(s() + at, bytes.data(), bytes.size());
  }
  // The print file as it stands once the ASSIST files are closed, without its padding.
  std::string printed() {
    // Closing writes out the records still held in the buffer; before that the file may lack the
    // last lines. Tests that print again afterwards lay the ASSIST area first.
    vm::closeAssistFiles(*machine);
    std::string p = file("ASSIST.PRN");
    while (!p.empty() && p.back() == '\x1A') p.pop_back();
    return p;
  }
  // The address is that of a six-byte instruction; tests of the four-byte RX instructions call
  // processEnd themselves with kAt + 4.
  static uint32_t ended(int status) { return vm::processEnd(uint8_t(status), kAt + 6); }
};

TEST_F(AssistTest, XreadStoresTheCardAsEbcdicPaddedWithBlanks) {
  // In the length 0 case the expected text is X, 79 blanks and then 0x77, the filler byte, so it
  // shows both that 80 bytes are stored and that byte 81 is left alone.
  struct Case {
    const char* what;
    std::string line;
    uint16_t length;
    std::string stored;
  } cases[] = {
      {"a short card", "ABC\r\n", 10, ebcdic("ABC       ")},
      {"an empty line", "\r\n", 5, ebcdic("     ")},
      {"a tab is one blank", "A\tB\n", 4, ebcdic("A B ")},
      {"length 0 is 80", "X\n", 0, ebcdic("X") + ebcdic(std::string(79, ' ')) + "\x77"},
      {"80 columns and CR LF", std::string(80, 'C') + "\r\n", 80, ebcdic(std::string(80, 'C'))},
      {"80 columns and LF", std::string(80, 'L') + "\n", 80, ebcdic(std::string(80, 'L'))},
      {"leading bytes of 0x80 and above are skipped", "\xFF\xFEQ\n", 2, ebcdic("Q ")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without closing and laying the area again, the next XREAD would go on with the file opened
    // by the case before.
    vm::closeAssistFiles(*machine);
    vm::layAssistArea(*machine);
    files.put("ASSIST.DAT", c.line);
    // The filler makes the blanks of a short card provably XREAD's own work, and the CC 3 set next
    // does the same for CC 0.
    std::memset(s() + kCard, 0x77, 100);
    setCC(3);
    EXPECT_EQ(xread(c.length), kAt + 6u) << messages();
    EXPECT_EQ(card(c.stored.size()), c.stored);
    EXPECT_EQ(cc(), vm::kCC0);
  }
}

TEST_F(AssistTest, XreadAtTheEndOfTheCardsSetsCc1AndLeavesTheArea) {
  files.put("ASSIST.DAT", "1\n2");  // no 0x1A and no last line feed
  EXPECT_EQ(xread(1), kAt + 6u);
  // The second card has neither a line feed nor an end mark after it, and still counts as a full
  // card.
  EXPECT_EQ(xread(1), kAt + 6u);
  EXPECT_EQ(card(1), ebcdic("2"));
  // The area still holds the card "2", so it is overwritten to let the check below tell an
  // untouched area from a stored one.
  std::memset(s() + kCard, 0x77, 4);
  // Running out of cards is no failure: execution goes on at the next instruction without a
  // message, and the program learns of it from CC 1.
  EXPECT_EQ(xread(4), kAt + 6u);
  EXPECT_EQ(cc(), vm::kCC1);
  EXPECT_EQ(card(4), "\x77\x77\x77\x77");
  EXPECT_EQ(messages(), "");
}

TEST_F(AssistTest, FileFailuresEndTheRunWithTheirMessages) {
  struct Case {
    const char* what;
    std::string cards;  // empty: no ASSIST.DAT
    std::string messages;
    std::string note;  // what the command writes on standard error
  } cases[] = {
      {"ASSIST.DAT missing", "",
       "MMS001 - FILE NOT FOUND\n\rMMS001 OPEN FAILED\n\rASSIST FILE ERROR\n\r",
       "ASSIST.DAT: no such file in the default drive's directory (--dir, by default the current "
       "one); --file ASSIST.DAT=PATH reads the cards from PATH"},
      {"a card of 81 columns", std::string(81, 'x') + "\r\n",
       "MMS005 INVALID RECORD LENGTH\n\rASSIST FILE ERROR\n\r",
       "ASSIST.DAT card 1: 81 columns, at most 80"},
      {"a line longer than the record buffer", "1\n" + std::string(200, 'x') + "\n",
       "MMS005 INVALID RECORD LENGTH\n\rASSIST FILE ERROR\n\r",
       "ASSIST.DAT card 2: 200 columns, at most 80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vm::closeAssistFiles(*machine);
    vm::layAssistArea(*machine);
    files = vm::MemoryFileSystem();
    if (!c.cards.empty()) files.put("ASSIST.DAT", c.cards);
    ASSERT_EQ(xprnt(ebcdic(" BEFORE"), 7), kAt + 6u);
    messages();
    if (c.cards.starts_with("1\n")) {
      ASSERT_EQ(xread(80), kAt + 6u);
    }
    uint32_t end = xread(80);
    EXPECT_EQ(end, ended(vm::status::kAssistFileError));
    EXPECT_EQ(messages(), c.messages);
    EXPECT_EQ(machine->assistNote, c.note);
    // The end of the run writes the line printed before the failure to the print file.
    EXPECT_EQ(vm::endRun(*machine, vm::outcomeOf(end)), vm::status::kAssistFileError);
    EXPECT_EQ(file("ASSIST.PRN").substr(0, 8), "BEFORE\r\n");
  }
}

TEST_F(AssistTest, XprntCarriageControlAndLengths) {
  std::string text = ebcdic("TEXT");
  // The length includes the carriage control byte, so 5 prints the four letters of TEXT. Length 0
  // prints 132 characters after the control byte. In the last case 0x25 is the EBCDIC line feed:
  // it ends the line, CD is dropped and no CR LF is added.
  struct Case {
    const char* what;
    std::string line;
    uint16_t length;
    std::string printed;
  } cases[] = {
      {"blank: the line", ebcdic(" ") + text, 5, "TEXT\r\n"},
      {"zero: an empty line first", "\xF0" + text, 5, "\r\nTEXT\r\n"},
      {"one: a new page first", "\xF1" + text, 5, "\r\f\nTEXT\r\n"},
      {"minus: the line only", "\x60" + text, 5, "TEXT\r\n"},
      {"length 1: the carriage control only", "\xF1" + text, 1, "\r\f\n"},
      {"length 0: 132 bytes", ebcdic(" ") + ebcdic(std::string(140, 'P')), 0,
       std::string(132, 'P') + "\r\n"},
      {"a line feed ends the printed line", ebcdic(" AB") + "\x25" + ebcdic("CD"), 6, "AB\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // printed() closed the files in the case before, so the area is laid again. The exact
    // comparison below also requires the reopened print file to start empty.
    vm::layAssistArea(*machine);
    EXPECT_EQ(xprnt(c.line, c.length), kAt + 6u);
    EXPECT_EQ(printed(), c.printed);
  }
}

TEST_F(AssistTest, XprntRefusesALineThatCannotFitBeforeCopyingIt) {
  ASSERT_EQ(xprnt(ebcdic(" KEPT"), 5), kAt + 6u);
  std::memset(s() + vm::kAssistRecord, 0x55, vm::kAssistRecordSize + 8);
  messages();
  std::string pageAndLong(1, '\xF1');
  pageAndLong += ebcdic(std::string(140, 'x'));
  uint32_t end = xprnt(pageAndLong, 135);
  EXPECT_EQ(end, ended(vm::status::kAssistFileError));
  EXPECT_EQ(messages(), "MMS006 INVALID RECORD LENGTH\n\rASSIST FILE ERROR\n\r");
  EXPECT_EQ(vm::endRun(*machine, vm::outcomeOf(end)), vm::status::kAssistFileError);
  EXPECT_EQ(
      std::string(reinterpret_cast<char*>(s() + vm::kAssistRecord), vm::kAssistRecordSize + 8),
      std::string(vm::kAssistRecordSize + 8, '\x55'));
  // Nothing of the refused line was printed, not even its carriage control.
  EXPECT_EQ(file("ASSIST.PRN").substr(0, 7), "KEPT\r\n\x1A");
  // Length 134 fits.
  vm::layAssistArea(*machine);
  files = vm::MemoryFileSystem();
  EXPECT_EQ(xprnt(ebcdic(" ") + ebcdic(std::string(140, 'y')), 134), kAt + 6u);
  EXPECT_EQ(printed(), std::string(133, 'y') + "\r\n");
}

// A print file that fails is named with the line that could not be written; the first note of
// a run is the one kept. The counts are of this run's cards and lines.
TEST_F(AssistTest, APrintFileThatFailsIsNamedWithItsLine) {
  files.put("ASSIST.DAT", "1\n2\n");
  ASSERT_EQ(xread(80), kAt + 6u);
  ASSERT_EQ(xprnt(ebcdic("1FIRST"), 6), kAt + 6u);  // a new page, then the line
  EXPECT_EQ(machine->assistCards, 1u);
  EXPECT_EQ(machine->printRecords, 2u);
  files.failNext(100, vm::FileError::NoSpace);
  for (int i = 0; i < 40; ++i) {  // until the gathered lines reach the disk
    uint32_t r = xprnt(ebcdic(" " + std::string(100, 'L')), 101);
    if (r != kAt + 6u) {
      EXPECT_EQ(r, vm::processEnd(vm::status::kAssistFileError, kAt + 6, true));
      break;
    }
  }
  EXPECT_EQ(machine->assistNote.substr(0, 16), "ASSIST.PRN line ");
  EXPECT_NE(machine->assistNote.find(": the print file cannot be written"), std::string::npos)
      << machine->assistNote;
  vm::noteAssistFile(*machine, vm::kAssistInputBlock, " card 9: later");
  EXPECT_EQ(machine->assistNote.find("card 9"), std::string::npos);
  vm::layAssistArea(*machine);
  EXPECT_EQ(machine->assistNote, "");
}

TEST_F(AssistTest, XfiAndXfoChooseOtherFiles) {
  files.put("ASSIST.DAT", "FIRST\n");
  files.put("CARDS.TXT", "OTHER\n");
  ASSERT_EQ(xread(5), kAt + 6u);
  // The operand is an eight-character name and a three-character extension in EBCDIC, both at
  // fixed places. CARDS needs three blanks before TXT, and the dot is not stored.
  put(0x0700, ebcdic("CARDS   TXT"));
  EXPECT_EQ(assist(0x02, 0x0700, 0), kAt + 6u);
  ASSERT_EQ(xread(5), kAt + 6u);
  EXPECT_EQ(card(5), ebcdic("OTHER"));
  put(0x0700, ebcdic("LIST    OUT"));
  ASSERT_EQ(xprnt(ebcdic(" TO PRN"), 7), kAt + 6u);
  EXPECT_EQ(assist(0x03, 0x0700, 0), kAt + 6u);
  EXPECT_EQ(file("ASSIST.PRN").substr(0, 8), "TO PRN\r\n");  // closed: its records written
  // This line opens LIST.OUT, the file chosen by XFO, and reaches it only when the files are
  // closed below.
  ASSERT_EQ(xprnt(ebcdic(" TO LIST"), 8), kAt + 6u);
  vm::closeAssistFiles(*machine);
  EXPECT_EQ(file("LIST.OUT").substr(0, 9), "TO LIST\r\n");
}

TEST_F(AssistTest, XdeciScansANumber) {
  // The last sign before the digits decides, so " +-5," is -5. The condition code is 0 for zero, 1
  // for negative and 2 for positive values, and minus zero counts as zero.
  struct Case {
    const char* what;
    std::string text;
    uint32_t value;
    uint16_t end;  // offset of the byte that ended the number
    uint8_t cc;
  } cases[] = {
      {"blanks, a minus, digits", ebcdic("  -12 "), 0xFFFFFFF4, 5, vm::kCC1},
      {"blank, plus, minus, 5", ebcdic(" +-5,"), 0xFFFFFFFB, 4, vm::kCC1},
      {"the largest", ebcdic("2147483647 "), 0x7FFFFFFF, 10, vm::kCC2},
      {"the smallest", ebcdic("-2147483648 "), 0x80000000, 11, vm::kCC1},
      {"minus zero", ebcdic("-0 "), 0, 2, vm::kCC0},
      {"ended by a letter", ebcdic("42A"), 42, 2, vm::kCC2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put(0x0700, c.text);
    // Patterns that no case yields, so that a register left unset is noticed.
    setR(3, 0xAAAAAAAA);
    setR(1, 0xBBBBBBBB);
    EXPECT_EQ(rx(0x53, 3, 0x0700), kAt + 4u);
    EXPECT_EQ(r(3), c.value);
    // R1 receives the address of the byte that stopped the scan: for "  -12 " that is offset 5,
    // address 0x0705, from which a program can scan on.
    EXPECT_EQ(r(1), 0x0700u + c.end);
    EXPECT_EQ(cc(), c.cc);
  }
  // No number: CC 3, no register changed.
  for (const std::string& text : {ebcdic(","), ebcdic("-A")}) {
    // Neither text has a digit: a comma stops the scan at once, and a sign alone does not make a
    // number.
    put(0x0700, text);
    setR(3, 0xAAAAAAAA);
    setR(1, 0xBBBBBBBB);
    EXPECT_EQ(rx(0x53, 3, 0x0700), kAt + 4u);
    EXPECT_EQ(cc(), vm::kCC3);
    EXPECT_EQ(r(3), 0xAAAAAAAAu);
    EXPECT_EQ(r(1), 0xBBBBBBBBu);
  }
}

TEST_F(AssistTest, XdeciScanWrapsThroughStorage) {
  // Blanks fill 0xFF00 to 0xFFFF, so the scan has to step from 0xFFFF to 0x0000 to find the 7. It
  // ends on the blank at address 1, the value expected in R1.
  std::memset(s() + 0xFF00, 0x40, 0x100);
  put(0x0000, ebcdic("7 "));
  setR(12, 0xFF00);
  // The start address does not fit the 12-bit displacement rx() uses, hence R12 as the base
  // register.
  code(kAt, {0x53, 0x40, 0xC0, 0x00});  // XDECI 4,0(,12)
  EXPECT_EQ(step(), kAt + 4u);
  EXPECT_EQ(r(4), 7u);
  EXPECT_EQ(r(1), 1u);
}

TEST_F(AssistTest, XdeciOverflowEndsTheRunKeepingThePrintFile) {
  ASSERT_EQ(xprnt(ebcdic(" KEPT"), 5), kAt + 6u);
  put(0x0700, ebcdic("2147483648 "));
  setR(3, 0xAAAAAAAA);
  messages();
  uint32_t end = rx(0x53, 3, 0x0700);
  EXPECT_EQ(end, vm::processEnd(vm::status::kXdeciOverflow, kAt + 4));
  EXPECT_EQ(messages(), "XDECI OVERFLOW\n\r");
  EXPECT_EQ(r(3), 0xAAAAAAAAu);
  EXPECT_EQ(vm::endRun(*machine, vm::outcomeOf(end)), vm::status::kXdeciOverflow);
  EXPECT_EQ(file("ASSIST.PRN").substr(0, 6), "KEPT\r\n");
}

TEST_F(AssistTest, XdecoEditsTwelveCharacters) {
  // The number is right-justified in twelve characters with the sign directly before its first
  // digit. The longest value, -2147483648, takes eleven and still leaves one blank in front.
  struct Case {
    uint32_t value;
    std::string text;
    uint8_t cc;
  } cases[] = {
      {0, ebcdic("           0"), vm::kCC0},
      {0xFFFFFFFF, ebcdic("          -1"), vm::kCC1},
      {1234, ebcdic("        1234"), vm::kCC2},
      {0x80000000, ebcdic(" -2147483648"), vm::kCC1},
      {0x7FFFFFFF, ebcdic("  2147483647"), vm::kCC2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    setR(5, c.value);
    EXPECT_EQ(rx(0x52, 5, 0x0700), kAt + 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s() + 0x0700), 12), c.text);
    EXPECT_EQ(cc(), c.cc);
  }
  // A target outside the writable window: a protection exception, nothing stored.
  EXPECT_EQ(rx(0x52, 5, 0x00F8), exitAt(vm::code::kProtection, kAt + 4));
}

TEST_F(AssistTest, XdumpWritesHeadingsToThePrintFileAndLinesToBoth) {
  struct Case {
    uint16_t length;
    unsigned dumpLines;
  } cases[] = {{0, 0}, {16, 1}, {17, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    vm::layAssistArea(*machine);
    files = vm::MemoryFileSystem();
    put(0x0700, ebcdic("HELLO"));
    // A value with eight different digits, which the R0-7 line must show in full.
    setR(0, 0x01234567);
    messages();
    EXPECT_EQ(assist(0x04, 0x0700, c.length), kAt + 6u);
    std::string display = messages();
    // The files are closed here, so the print file is complete when it is compared with the
    // display.
    std::string print = printed();
    EXPECT_EQ(s()[vm::kAssistLog], 0);  // restored
    EXPECT_EQ(display.find("XDUMP"), std::string::npos);
    EXPECT_EQ(print.rfind("XDUMP REGISTERS\r\n", 0), 0u);
    EXPECT_EQ(print.find("XDUMP DATA AREA\r\n") != std::string::npos, c.length != 0);
    // Two register lines, the PSW line, the instruction's dump line, then the area's lines.
    unsigned lines = 0;
    for (size_t p = display.find("\r\n"); p != std::string::npos; p = display.find("\r\n", p + 1))
      ++lines;
    EXPECT_EQ(lines, 4 + c.dumpLines);
    EXPECT_NE(display.find(" R0-7 01234567 "), std::string::npos);
    EXPECT_NE(display.find("\r\n 0300 E2040700"), std::string::npos);  // this XDUMP
    if (c.dumpLines) {
      // C8 C5 D3 D3 D6 is HELLO in EBCDIC. The dump shows the bytes in groups of four, and the
      // text column checked next shows them as characters.
      EXPECT_NE(display.find(" 0700 C8C5D3D3 D6"), std::string::npos);
      EXPECT_NE(display.find("  HELLO"), std::string::npos);
    }
    // The print file holds the same lines, with the headings.
    for (const char* heading : {"XDUMP REGISTERS\r\n", "XDUMP DATA AREA\r\n"})
      if (size_t p = print.find(heading); p != std::string::npos) print.erase(p, 17);
    // Each heading is 15 characters and CR LF, hence the 17 erased above. With length 0 the data
    // area heading is absent and nothing is erased for it.
    EXPECT_EQ(print, display);
  }
}

}  // namespace
}  // namespace vmtest

namespace vmtest {
namespace {

// SVC 200, the program's own end through MS-DOS: status 0, and the lines printed are kept.
TEST_F(AssistTest, EndThroughMsDosKeepsThePrintedLines) {
  ASSERT_EQ(xprnt(ebcdic(" LAST"), 5), kAt + 6u);
  EXPECT_EQ(file("ASSIST.PRN"), "");  // still in the buffer
  code(kAt, {0x0A, 200});
  uint32_t end = step();
  EXPECT_EQ(end, vm::processEnd(vm::status::kNormalEnd, kAt + 2));
  EXPECT_EQ(file("ASSIST.PRN"), "");  // the end of the run writes it out
  EXPECT_EQ(vm::endRun(*machine, vm::outcomeOf(end)), vm::status::kNormalEnd);
  EXPECT_EQ(file("ASSIST.PRN").substr(0, 7), "LAST\r\n\x1A");
}

}  // namespace
}  // namespace vmtest

namespace vmtest {
namespace {

// A print file grown to the last position the block's fields can address: the next write fails
// with the ASSIST file error, and nothing wraps to the file's start.
TEST_F(AssistTest, APrintFileAtTheLastAddressablePositionEndsWithTheFileError) {
  ASSERT_EQ(xprnt(ebcdic(" FIRST"), 6), kAt + 6u);
  vm::setDcbWord(s(), vm::kAssistOutputBlock, vm::dcb::kCurrentBlock, 0xFFFF);
  s()[vm::kAssistOutputBlock + vm::dcb::kCurrentRecord] = 127;
  messages();
  uint32_t next = kAt + 6;
  for (int line = 0; line < 100 && next == kAt + 6; ++line)
    next = xprnt(ebcdic(" " + std::string(120, 'L')), 121);
  // The print file's own write is what failed.
  EXPECT_EQ(next, vm::processEnd(uint8_t(vm::status::kAssistFileError), kAt + 6, true));
  std::string m = messages();
  EXPECT_EQ(m.substr(0, 33), "Seek error writing ASSIST.PRN: be") << m;
  EXPECT_NE(m.find("MMS004 DISK ERROR\n\rASSIST FILE ERROR\n\r"), std::string::npos) << m;
  EXPECT_EQ(file("ASSIST.PRN"), "") << "nothing written over the file's start";
  EXPECT_EQ(vm::dcbWord(s(), vm::kAssistOutputBlock, vm::dcb::kCurrentBlock), 0xFFFF);
}

}  // namespace
}  // namespace vmtest
