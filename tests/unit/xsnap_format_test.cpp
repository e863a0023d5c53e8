// The dump lines of the ASSIST profile: XSNAP's heading, register and storage lines, the
// folding of equal lines, the character column, and the completion dump's PSW and trace lines,
// each checked column by column against ASSIST's layout.
#include "assist/xsnap_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The text from print column `from` (1-based) for `n` columns.
std::string columns(const std::string& line, size_t from, size_t n) {
  return from - 1 < line.size() ? line.substr(from - 1, n) : "";
}

// 32-byte lines: `count` lines of `fill`, with line `k` changed to `other` where asked.
std::vector<uint8_t> lines(unsigned count, uint8_t fill, int changed = -1, uint8_t other = 0) {
  std::vector<uint8_t> b(32u * count, fill);
  if (changed >= 0)
    for (unsigned i = 0; i < 32; ++i) b[32u * unsigned(changed) + i] = other;
  return b;
}

TEST(XsnapFormat, StorageLinesCoverTheRangeAndFoldEqualRuns) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint32_t start, end;
    bool wholeLinesOnly;
    std::vector<std::string> addresses;  // each line's first six columns
  } cases[] = {
      {"a range inside one line", lines(1, 0xF5), 0xC0, 0xC4, false, {"0000C0"}},
      {"a range ending on a line's end", lines(1, 0xF5), 0xB4, 0xC0, false, {"0000A0"}},
      {"a start off the 32-byte boundary",
       lines(2, 0x40, 1, 0xC1),
       0x1BE,
       0x1D6,
       false,
       {"0001A0", "0001C0"}},
      {"three lines, the middle one different",
       lines(3, 0x00, 1, 0xF1),
       0x1D6,
       0x20A,
       false,
       {"0001C0", "0001E0", "000200"}},
      {"a run of equal lines folded",
       lines(6, 0xF5, 0, 0x00),
       0x80,
       0x140,
       false,
       {"000080", "0000A0", "  LINE"}},
      {"a fold that ends before a different line",
       lines(5, 0xF5, 4, 0x00),
       0x00,
       0xA0,
       false,
       {"000000", "  LINE", "000080"}},
      {"the completion dump: whole lines before the end only",
       lines(13, 0xF5, 0, 0x00),
       0,
       0x190,
       true,
       {"000000", "000020", "  LINE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> got = vm::storageLines(c.bytes, c.start, c.end, c.wholeLinesOnly);
    std::vector<std::string> shown;
    for (const std::string& l : got) shown.push_back(l.substr(0, 6));
    EXPECT_EQ(shown, c.addresses);
  }
  // The folded line names the first and the last line it stands for.
  std::vector<std::string> folded = vm::storageLines(lines(13, 0xF5, 0, 0x00), 0, 0x190, true);
  ASSERT_EQ(folded.size(), 3u);
  EXPECT_EQ(folded[2], "  LINES    000040-000160    SAME AS ABOVE");
}

TEST(XsnapFormat, ADumpLineHasItsWordsInTwoGroupsAndTheCharacterColumn) {
  std::vector<uint8_t> b(32, 0x40);
  const uint8_t text[] = {0xC8, 0xC5, 0xD3, 0xD3, 0xD6, 0x4B, 0x81, 0xF0, 0xF9, 0x5B, 0x00, 0xE9};
  for (size_t i = 0; i < sizeof text; ++i) b[i] = text[i];
  std::string l = vm::storageLines(b, 0x200, 0x220, false)[0];
  EXPECT_EQ(columns(l, 1, 9), "000200   ");
  EXPECT_EQ(columns(l, 10, 8), "C8C5D3D3");
  EXPECT_EQ(columns(l, 19, 8), "D64B81F0");
  EXPECT_EQ(columns(l, 37, 8), "40404040");
  EXPECT_EQ(columns(l, 45, 4), "    ");
  EXPECT_EQ(columns(l, 49, 8), "40404040");
  EXPECT_EQ(columns(l, 76, 8), "40404040");
  // Letters, digits and blanks as themselves; '.', a lower-case letter, '$' and binary as '.'.
  EXPECT_EQ(columns(l, 87, 34), "*HELLO..09..Z                    *");
  EXPECT_EQ(l.size(), 120u);
}

TEST(XsnapFormat, HeadingsRegistersAndCoreAddresses) {
  std::string h = vm::xsnapHeading(12, 0xE0000016, false);
  EXPECT_EQ(h, "BEGIN XSNAP - CALL    12 AT E0000016 USER STORAGE");
  EXPECT_EQ(columns(vm::xsnapHeading(1, 0xC000020A, true), 20, 31),
            "    1 AT C000020A USER REGISTER");
  uint32_t regs[16];
  for (unsigned r = 0; r < 16; ++r) regs[r] = 0x01010101u * r;
  std::vector<std::string> rl = vm::xsnapRegisterLines(regs);
  ASSERT_EQ(rl.size(), 2u);
  EXPECT_EQ(columns(rl[0], 1, 15), " REGS 0-7      ");
  EXPECT_EQ(columns(rl[0], 16, 8), "00000000");
  EXPECT_EQ(columns(rl[0], 28, 8), "01010101");
  EXPECT_EQ(columns(rl[0], 100, 8), "07070707");
  EXPECT_EQ(columns(rl[1], 1, 15), " REGS 8-15     ");
  EXPECT_EQ(columns(rl[1], 100, 8), "0F0F0F0F");
  std::string core = vm::coreAddressesLine(0x204, 0x20A);
  EXPECT_EQ(columns(core, 30, 25), "CORE ADDRESSES SPECIFIED-");
  EXPECT_EQ(columns(core, 55, 21), "     000204 TO 00020A");
}

TEST(XsnapFormat, CompletionDumpLines) {
  EXPECT_EQ(vm::pswAtAbendLine(0xFFC50006, 0xA0000016, 6),
            "PSW AT ABEND FFC50006 A0000016       COMPLETION CODE   SYSTEM = 0C6 SPECIFICATION");
  EXPECT_EQ(columns(vm::pswAtAbendLine(0xFFC50009, 0x40000010, 9), 63, 30),
            "= 0C9 FIXED-POINT DIVIDE");
  EXPECT_EQ(vm::traceEntryLine({0x60, 0x0E, {0x50, 0x30, 0x60, 0x00}}, true),
            "  60  00000E     5030 6000       <-- LAST INSTRUCTION DONE - PROBABLE CAUSE OF "
            "TERMINATION");
  EXPECT_EQ(vm::traceEntryLine({0x00, 0, {0x07, 0xFE}}, false), "  00  000000     07FE");
  EXPECT_EQ(columns(vm::traceEntryLine({0xC0, 0x10, {0xD2, 0x07, 0xC0, 0x10, 0xC0, 0x20}}, false),
                    18, 14),
            "D207 C010 C020");
  const uint64_t f[4] = {0xF4F4F4F4F4F4F4F4ull, 1, 2, 3};
  std::string fl = vm::floatingRegisterLine(f);
  EXPECT_EQ(columns(fl, 1, 31), " FLTR 0-6      F4F4F4F4F4F4F4F4");
  EXPECT_EQ(columns(fl, 40, 16), "0000000000000001");
  EXPECT_EQ(columns(fl, 88, 16), "0000000000000003");
  struct Name {
    uint8_t code;
    const char* name;
  } names[] = {{1, "OPERATION"},
               {2, "PRIVILEGED OPERATION"},
               {3, "EXECUTE"},
               {4, "PROTECTION"},
               {5, "ADDRESSING"},
               {7, "DATA"},
               {8, "FIXED-POINT OVERFLOW"},
               {0x0A, "DECIMAL OVERFLOW"},
               {0x0B, "DECIMAL DIVIDE"}};
  for (const Name& n : names) EXPECT_STREQ(vm::completionCodeName(n.code), n.name);
}

}  // namespace
