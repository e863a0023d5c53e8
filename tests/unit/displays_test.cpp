// The dump line, the register lines and the PSW line as the debugger and XDUMP show them; and
// consoleWrite's three places: printer, display and ASSIST log, in that order and as switched.
#include "console/displays.h"

#include "console/console_output.h"
#include "file_fixture.h"

namespace vmtest {
namespace {

class DisplayTest : public FileTest {};

// A line is 59 characters: a blank, the address, a blank, four groups of eight hex digits, two
// blanks and the 16 characters, or 1 + 4 + 1 + 35 + 2 + 16. The view changes only the character
// part: C8 shows as H in EBCDIC and as a dot otherwise.
TEST_F(DisplayTest, DumpLineShowsHexAndCharacters) {
  struct Case {
    const char* what;
    std::string bytes;
    bool ebcdicView;
    std::string line;
  } cases[] = {
      {"EBCDIC HELLO in the 370 view", "\xC8\xC5\xD3\xD3\xD6", true,
       " 0400 C8C5D3D3 D6000000 00000000 00000000  HELLO..........."},
      {"the same in the Z86 view", "\xC8\xC5\xD3\xD3\xD6", false,
       " 0400 C8C5D3D3 D6000000 00000000 00000000  ................"},
      {"a dollar sign is a dot", "A$B", false,
       " 0400 41244200 00000000 00000000 00000000  A.B............."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the previous case left; without it the three bytes of A$B would be followed by
    // the D3 D6 of HELLO.
    std::memset(s() + 0x0400, 0, 16);
    std::memcpy(s() + 0x0400, c.bytes.data(), c.bytes.size());
    EXPECT_EQ(vm::dumpLine(s(), 0x0400, c.ebcdicView), c.line);
    EXPECT_EQ(c.line.size(), 59u);
  }
  // Addresses wrap at the top of storage.
  s()[0xFFFF] = 0xAB;
  s()[0x0000] = 0xCD;
  EXPECT_EQ(vm::dumpLine(s(), 0xFFFF, false).substr(0, 14), " FFFF ABCD0000");
}

// The tail is 21 characters whether or not an abend is shown, with ten blanks filling the place of
// the abend field, so the line keeps its 42. Code 0x07 is shown as 0C7, while 0x13 and 0 show
// nothing.
TEST_F(DisplayTest, PswLineShowsIlcCcAndTheAbend) {
  struct Case {
    const char* what;
    uint8_t length, cc, code;
    std::string tail;
  } cases[] = {
      {"a data exception in an AP", 6, 2, 0x07, " ILC=6 CC=2 ABEND=0C7"},
      {"an invalid service: no abend field", 2, 0, 0x13, " ILC=2 CC=0          "},
      {"a normal end", 4, 1, 0x00, " ILC=4 CC=1          "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint8_t* st = s();
    vm::setInstructionLength(st, c.length);
    vm::conditionCode(st) = vm::ccBit(c.cc);
    st[vm::kRegisterBlock + vm::rb::kOldPswCode] = c.code;
    vm::updateOldPsw(st, vm::kRegisterBlock, 0x1236);
    std::string line = vm::pswLine(st, vm::kRegisterBlock);
    EXPECT_EQ(line.size(), 42u);
    EXPECT_EQ(line.substr(21), c.tail);
    EXPECT_EQ(line.substr(0, 5), " PSW ");
    EXPECT_EQ(line.substr(5, 4), "FF05");
    EXPECT_EQ(line.substr(17, 4), "1236");
    // The PSW holds the address after the instruction, so the length must be taken off: 0x1236 - 6
    // = 0x1230.
    EXPECT_EQ(vm::pswInstruction(st, vm::kRegisterBlock), 0x1236 - c.length);
  }
}

TEST_F(DisplayTest, RegisterLinesShowEightRegistersEach) {
  // Each register repeats its own number in all four bytes, so one shown in the wrong place stands
  // out. The 78 characters are a heading of 6 and eight times 9, which counts the blank at the
  // end.
  for (unsigned n = 0; n < 16; ++n) setR(n, 0x01010101u * n);
  EXPECT_EQ(vm::registerLine(s(), vm::kRegisterBlock, 0),
            " R0-7 00000000 01010101 02020202 03030303 04040404 05050505 06060606 07070707 ");
  EXPECT_EQ(vm::registerLine(s(), vm::kRegisterBlock, 8).substr(0, 15), " R8-F 08080808 ");
  EXPECT_EQ(vm::registerLine(s(), vm::kRegisterBlock, 8).size(), 78u);
}

// The display gets the text in all four cases; the two switches add the printer and the log
// independently of each other.
TEST_F(DisplayTest, ConsoleWriteGoesToPrinterDisplayAndLogAsSwitched) {
  struct Case {
    uint8_t printCopy, assistLog;
    std::string printer, print;
  } cases[] = {
      {0, 0, "", ""},
      {1, 0, "HELLO\r\n", ""},
      {0, 1, "", "HELLO\r\n"},
      {1, 1, "HELLO\r\n", "HELLO\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.printCopy * 2 + c.assistLog));
    vm::layAssistArea(*machine);
    // Files and device outputs are emptied for each case, or the text of an earlier one would
    // count for the next.
    files = vm::MemoryFileSystem();
    printer.output.clear();
    console.output.clear();
    s()[vm::kPrintCopy] = c.printCopy;
    s()[vm::kAssistLog] = c.assistLog;
    EXPECT_TRUE(vm::consoleWrite(*machine, std::string_view("HELLO")));
    EXPECT_EQ(console.output, "HELLO\r\n");
    EXPECT_EQ(printer.output, c.printer);
    vm::closeAssistFiles(*machine);
    std::string p = file("ASSIST.PRN");
    // An absent file counts as empty. Only the start is compared, so whatever the file holds after
    // the text does not matter.
    EXPECT_EQ(p == "<none>" ? "" : p.substr(0, c.print.size()), c.print);
  }
  // A logged prompt stands in the print file followed by its "$"; a new line is a blank.
  vm::layAssistArea(*machine);
  s()[vm::kAssistLog] = 1;
  std::memcpy(s() + 0x0700, "+$\r\n", 4);
  vm::consoleWrite(*machine, 0x0700);
  vm::consoleNewline(*machine);
  vm::closeAssistFiles(*machine);
  EXPECT_EQ(file("ASSIST.PRN").substr(0, 7), "+$\r\n \r\n");
}

// The key comes back in upper case, but the printer gets it as typed: a is returned as A with
// hexDigit set and printed as a. Escape is returned and not printed.
TEST_F(DisplayTest, ReadKeyEchoesPrintableKeysToThePrinter) {
  s()[vm::kPrintCopy] = 1;
  console.keyIsWaiting = false;  // as redirected input reports it: the keys are read all the same
  console.type("a\x1BG");
  vm::Key k = vm::consoleReadKey(*machine);
  EXPECT_EQ(k.code, 'A');
  EXPECT_TRUE(k.hexDigit);
  k = vm::consoleReadKey(*machine);
  EXPECT_EQ(k.code, 0x1B);
  EXPECT_FALSE(k.hexDigit);
  k = vm::consoleReadKey(*machine);
  EXPECT_EQ(k.code, 'G');
  EXPECT_FALSE(k.hexDigit);
  EXPECT_EQ(printer.output, "aG");
}

TEST_F(DisplayTest, ReadKeyEchoesOnlyPrintableKeysCarriageReturnAndBackspace) {
  struct Case {
    uint8_t key;
    std::string echo;
  } cases[] = {{'a', "a"}, {' ', " "}, {'~', "~"}, {0x0D, "\r"}, {0x08, "\b"},
               {0x1B, ""}, {0x03, ""}, {0x0C, ""}, {0x00, ""},   {0x7F, ""},
               {0x0A, ""}, {0x9B, ""}, {0xC3, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.key));
    console.output.clear();
    console.input.push_back(c.key);
    vm::Key k = vm::consoleReadKey(*machine);
    EXPECT_EQ(k.code, c.key >= 'a' && c.key <= 'z' ? c.key - 32 : c.key);
    EXPECT_EQ(console.output, c.echo);
  }
}

}  // namespace
}  // namespace vmtest
