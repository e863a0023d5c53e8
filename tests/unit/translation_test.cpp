// EBCDIC and ASCII translation: every entry of both tables against the published lists, the
// edge cases between the two sets, and the in-place run operations EBC and ASC.
#include "services/translation.h"

#include <array>
#include <vector>

#include "machine_fixture.h"

namespace vmtest {
namespace {

// The EBCDIC codes that have an ASCII counterpart, as runs: `count` consecutive EBCDIC codes
// from `ebcdic` map to `ascii`, given as a list or (one entry) as the first of a run.
struct EbcdicRun {
  uint8_t ebcdic;
  // Without a count, entry i belongs to code ebcdic + i: the row at 0x2D gives 0x2D, 0x2E and 0x2F
  // the values 0x05, 0x06 and 0x07. With a count, the values rise from ascii[0]: the nine codes
  // from 0x81 run from 'a' up to 'i' at 0x89.
  std::vector<uint8_t> ascii;
  unsigned count = 0;  // 0: as many as listed
};

// Codes missing here are expected to have no counterpart, so a gap in the list is a statement too.
// The letters take three runs per case because their EBCDIC codes are not contiguous: 'i' is 0x89
// but 'j' is 0x91.
const EbcdicRun kEbcdicListed[] = {
    {0x00, {0x00, 0x01, 0x02, 0x03}},
    {0x05, {0x09}},
    {0x07, {0x7F}},
    {0x0B, {0x0B}, 5},
    {0x10, {0x10}, 3},
    {0x16, {0x08}},
    {0x18, {0x18, 0x19}},
    {0x22, {0x1C}},
    {0x25, {0x0A}},
    {0x26, {0x17, 0x1B}},
    {0x2D, {0x05, 0x06, 0x07}},
    {0x32, {0x16}},
    {0x35, {0x1E}},
    {0x37, {0x04}},
    {0x3C, {0x14, 0x15}},
    {0x3F, {0x1A}},
    {0x40, {0x20}},
    {0x4B, {0x2E, 0x3C, 0x28, 0x2B, 0x7C}},
    {0x50, {0x26}},
    {0x5A, {0x21, 0x24, 0x2A, 0x29, 0x3B, 0x5E}},
    {0x60, {0x2D, 0x2F}},
    {0x6B, {0x2C, 0x25, 0x5F, 0x3E, 0x3F}},
    {0x79, {0x60, 0x3A, 0x23, 0x40, 0x27, 0x3D, 0x22}},
    {0x81, {'a'}, 9},
    {0x91, {'j'}, 9},
    {0x9B, {0x7D}},
    {0xA1, {0x7E}},
    {0xA2, {'s'}, 8},
    {0xBD, {0x5D}},
    {0xC1, {'A'}, 9},
    {0xD1, {'J'}, 9},
    {0xE0, {0x5C}},
    {0xE2, {'S'}, 8},
    {0xF0, {'0'}, 10},
};

// ASCII 0x00-0x7F in order, as the rows of the published list.
const std::vector<std::vector<uint8_t>> kAsciiRows = {
    {0x00, 0x01, 0x02, 0x03, 0x37, 0x2D, 0x2E, 0x2F},
    {0x16, 0x05, 0x25, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F},
    {0x10, 0x11, 0x12, 0x00, 0x3C, 0x3D, 0x32, 0x26},
    {0x18, 0x19, 0x3F, 0x27, 0x22, 0x00, 0x35, 0x00},
    {0x40, 0x5A, 0x7F, 0x7B, 0x5B, 0x6C, 0x50, 0x7D},
    {0x4D, 0x5D, 0x5C, 0x4E, 0x6B, 0x60, 0x4B, 0x61},
    {0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9},  // 30-39
    {0x7A, 0x5E, 0x4C, 0x7E, 0x6E, 0x6F},                          // 3A-3F
    {0x7C},                                                        // 40
    {0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9},        // 41-49
    {0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9},        // 4A-52
    {0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9},              // 53-5A
    {0xAC, 0xE0, 0xBD, 0x5F, 0x6D},                                // 5B-5F
    {0x79},                                                        // 60
    {0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89},        // 61-69
    {0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99},        // 6A-72
    {0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9},              // 73-7A
    {0x8B, 0x4F, 0x9B, 0xA1, 0x07},                                // 7B-7F
};

TEST(TranslationTables, EbcdicToAsciiHasExactlyTheListedEntries) {
  std::array<int, 256> expected;
  // Zero stands for no counterpart, so a nonzero table entry for a code outside the list fails the
  // comparison just as a wrong one does.
  expected.fill(0x00);
  for (const EbcdicRun& run : kEbcdicListed) {
    unsigned n = run.count ? run.count : unsigned(run.ascii.size());
    for (unsigned i = 0; i < n; ++i) {
      expected[run.ebcdic + i] = run.count ? run.ascii[0] + i : run.ascii[i];
    }
  }
  for (unsigned c = 0; c < 256; ++c) {
    EXPECT_EQ(vm::EBCASC[c], expected[c]) << "EBCDIC " << std::hex << c;
  }
}

TEST(TranslationTables, AsciiToEbcdicHasAllListedEntries) {
  std::vector<uint8_t> expected;
  for (const auto& row : kAsciiRows) expected.insert(expected.end(), row.begin(), row.end());
  // The position in the joined rows is the ASCII code, so a missing or extra value would shift
  // those after it. The length must be right before the loop indexes 0 to 127.
  ASSERT_EQ(expected.size(), 128u);
  for (unsigned c = 0; c < 128; ++c)
    EXPECT_EQ(vm::ASCEBC[c], expected[c]) << "ASCII " << std::hex << c;
}

TEST(TranslationTables, EdgeCasesBetweenTheSets) {
  EXPECT_EQ(vm::ebcdicToAscii(0x6E), '>');
  EXPECT_EQ(vm::asciiToEbcdic('>'), 0x6E);
  for (uint8_t unlisted : {0x04, 0x4A, 0x80, 0x8B, 0xAC, 0xFF})
    EXPECT_EQ(vm::ebcdicToAscii(unlisted), 0);
  EXPECT_EQ(vm::asciiToEbcdic(0xC1), 0xC1);  // looked up as 0x41
  EXPECT_EQ(vm::asciiToEbcdic(0xFF), 0x07);  // as 0x7F
  EXPECT_EQ(vm::ebcdicToAscii(0x05), '\t');
  EXPECT_EQ(vm::asciiToEbcdic('\t'), 0x05);
  EXPECT_EQ(vm::asciiToEbcdic('\n'), 0x25);
  EXPECT_EQ(vm::ebcdicToAscii(0x25), '\n');
  // '[' becomes 0xAC and '{' becomes 0x8B, codes with no ASCII entry, so translating there and
  // back gives 0. The closing ']' and '}' do survive, through 0xBD and 0x9B.
  for (uint8_t noWayBack : {'[', '{'})
    EXPECT_EQ(vm::ebcdicToAscii(vm::asciiToEbcdic(noWayBack)), 0);
  // These yield 0x00, which is also the translation of ASCII 0x00, so the result alone cannot tell
  // them apart.
  for (uint8_t noCounterpart : {0x13, 0x1D, 0x1F}) EXPECT_EQ(vm::asciiToEbcdic(noCounterpart), 0);
}

class RunTranslation : public MachineTest {};

TEST_F(RunTranslation, TranslatesInPlaceAndReturnsZero) {
  // The first two rows include bytes off the plain path: EBC turns 0x4A, which has no counterpart,
  // into 0x00, and ASC looks up 0xB9 as 0x39, '9', giving 0xF9.
  struct Case {
    const char* what;
    bool toEbcdic;
    uint16_t at;
    std::vector<uint8_t> before, after;
  } cases[] = {
      {"EBC", false, 0x3000, {0xC8, 0x89, 0x40, 0x4A, 0xF9}, {'H', 'i', ' ', 0x00, '9'}},
      {"ASC", true, 0x3000, {'H', 'i', ' ', '{', 0xB9}, {0xC8, 0x89, 0x40, 0x8B, 0xF9}},
      {"EBC across the end of storage", false, 0xFFFE, {0xC1, 0xC2, 0xC3}, {'A', 'B', 'C'}},
      {"ASC into the run-time's area: no store check", true, 0x9000, {'o', 'k'}, {0x96, 0x92}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cast wraps the address at 64K: a run of three at 0xFFFE takes 0xFFFE, 0xFFFF and 0x0000,
    // which puts the byte after it at 0x0001.
    for (size_t i = 0; i < c.before.size(); ++i) s()[uint16_t(c.at + i)] = c.before[i];
    poke(uint16_t(c.at + c.before.size()), {0xC1});  // the byte after the run stays
    uint16_t n = uint16_t(c.before.size());
    EXPECT_EQ(c.toEbcdic ? vm::ASC(*machine, c.at, n) : vm::EBC(*machine, c.at, n), 0);
    for (size_t i = 0; i < c.after.size(); ++i)
      EXPECT_EQ(peek(uint16_t(c.at + i)), c.after[i]) << i;
    EXPECT_EQ(peek(uint16_t(c.at + c.before.size())), 0xC1);
  }
}

TEST_F(RunTranslation, CountZeroTranslatesNothing) {
  // Each byte would change if its operation ran even once: EBC turns 0xC1 into 'A', and ASC turns
  // 'A' into 0xC1.
  poke(0x3000, {0xC1, 'A'});
  EXPECT_EQ(vm::EBC(*machine, 0x3000, 0), 0);
  EXPECT_EQ(vm::ASC(*machine, 0x3001, 0), 0);
  EXPECT_EQ(peek(0x3000), 0xC1);
  EXPECT_EQ(peek(0x3001), 'A');
}

TEST_F(RunTranslation, EachOperationPassesItsTracePoint) {
  // Recording is switched on before the calls, and the names are compared in the order in which
  // the points were passed.
  recordTrace();
  vm::EBC(*machine, 0x3000, 1);
  vm::ASC(*machine, 0x3000, 1);
  EXPECT_EQ(traceNames(tracePassed()), "EBC@8D00 ASC@8D02");
}

}  // namespace
}  // namespace vmtest
