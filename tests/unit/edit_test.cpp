// ED and EDMK: the significance indicator, plus signs that end a number, field separators,
// the fill character at byte 0, EDMK's register 1, the condition code from the last field, the
// store check; and the edit routine called on its own as XDECO calls it.
#include "instructions/edit.h"

#include <random>

#include "storage_operands_fixture.h"

namespace vmtest {
namespace {

constexpr uint16_t kPattern = 0x0400;
constexpr uint16_t kSource = 0x0500;
constexpr uint8_t ED = 0xDE, EDMK = 0xDF;

class EditTest : public StorageOperandsTest {
 protected:
  // Lays out both operands and the instruction; runs() must follow to execute it. The length code
  // is one less than the pattern length, so the pattern must have 1 to 256 bytes.
  void edit(uint8_t op, const Bytes& pattern, const Bytes& source) {
    put(kPattern, pattern);
    put(kSource, source);
    ss(op, uint8_t(pattern.size() - 1), kPattern, kSource);
  }
};

const Bytes kAmount = {0x40, 0x20, 0x20, 0x6B, 0x20, 0x21, 0x20, 0x4B, 0x20, 0x20, 0x60};

TEST_F(EditTest, EditsPatternsAsListed) {
  struct Case {
    const char* name;
    Bytes pattern, source, result;
    uint8_t cc;
  } cases[] = {
      {"positive amount",
       kAmount,
       {0x00, 0x12, 0x34, 0x5C},
       {0x40, 0x40, 0x40, 0x40, 0xF1, 0xF2, 0xF3, 0x4B, 0xF4, 0xF5, 0x40},
       vm::kCC2},
      {"negative amount",
       kAmount,
       {0x00, 0x12, 0x34, 0x5D},
       {0x40, 0x40, 0x40, 0x40, 0xF1, 0xF2, 0xF3, 0x4B, 0xF4, 0xF5, 0x60},
       vm::kCC1},
      {"zero amount",
       kAmount,
       {0x00, 0x00, 0x00, 0x0C},
       {0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0xF0, 0x4B, 0xF0, 0xF0, 0x40},
       vm::kCC0},
      {"large amount with a comma",
       kAmount,
       {0x98, 0x76, 0x54, 0x3F},
       {0x40, 0xF9, 0xF8, 0x6B, 0xF7, 0xF6, 0xF5, 0x4B, 0xF4, 0xF3, 0x40},
       vm::kCC2},
      {"byte 0 is only the fill character",
       {0x20, 0x20, 0x20, 0x20},
       {0x01, 0x2C},
       {0x20, 0x20, 0xF1, 0xF2},
       vm::kCC2},
      {"two fields",
       {0x40, 0x20, 0x21, 0x22, 0x20, 0x21, 0x20, 0x20},
       {0x12, 0x3C, 0x45, 0x6D},
       {0x40, 0xF1, 0xF2, 0x40, 0xF3, 0xF4, 0xF5, 0xF6},
       vm::kCC1},
      {"the last field decides",
       {0x5C, 0x20, 0x20, 0x20, 0x22, 0x20, 0x20, 0x20},
       {0x12, 0x3D, 0x00, 0x0C},
       {0x5C, 0xF1, 0xF2, 0xF3, 0x5C, 0x5C, 0x5C, 0x5C},
       vm::kCC0},
      {"a pattern of one byte", {0x21}, {0x12, 0x3C}, {0x21}, vm::kCC0},
      {"no digit selectors", {0x40, 0x4B, 0x6B}, {0x12, 0x3C}, {0x40, 0x40, 0x40}, vm::kCC0},
      {"reading goes on after the sign byte",
       {0x40, 0x20, 0x20, 0x20, 0x20},
       {0x1C, 0x23, 0x4D},
       {0x40, 0xF1, 0xF2, 0xF3, 0xF4},
       vm::kCC1},
      {"significance starter with zeros",
       {0x40, 0x21, 0x20, 0x20, 0x4B, 0x20},
       {0x00, 0x00, 0x0F},
       {0x40, 0x40, 0xF0, 0xF0, 0x4B, 0xF0},
       vm::kCC0},
      {"plus sign turns significance off for what follows",
       {0x40, 0x20, 0x20, 0x20, 0x60, 0x60},
       {0x01, 0x2A},
       {0x40, 0x40, 0xF1, 0xF2, 0x40, 0x40},
       vm::kCC2},
      {"minus sign leaves significance on",
       {0x40, 0x20, 0x20, 0x20, 0xC3, 0xD9},
       {0x01, 0x2B},
       {0x40, 0x40, 0xF1, 0xF2, 0xC3, 0xD9},
       vm::kCC1},
      {"digit codes shown as they are",
       {0x40, 0x20, 0x20, 0x20},
       {0xA0, 0xBC},
       {0x40, 0xFA, 0xF0, 0xFB},
       vm::kCC2},
      {"a significance starter on a plus sign starts nothing",
       {0x40, 0x21, 0x20},
       {0x0C, 0x00},
       {0x40, 0x40, 0x40},
       vm::kCC0},
      {"a separator keeps the source position",
       {0x40, 0x20, 0x22, 0x20, 0x20},
       {0x12, 0x3C},
       {0x40, 0xF1, 0x40, 0xF2, 0xF3},
       vm::kCC2},
      {"sixteen bytes, fifteen digits",
       {0x40, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
        0x20},
       {0x00, 0x00, 0x45, 0x67, 0x89, 0x01, 0x23, 0x4C},
       {0x40, 0x40, 0x40, 0x40, 0x40, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xF0, 0xF1, 0xF2, 0xF3,
        0xF4},
       vm::kCC2},
      {"seventeen bytes, sixteen digits and no sign",
       {0x40, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
        0x20, 0x20},
       {0x98, 0x76, 0x54, 0x32, 0x10, 0x98, 0x76, 0x54},
       {0x40, 0xF9, 0xF8, 0xF7, 0xF6, 0xF5, 0xF4, 0xF3, 0xF2, 0xF1, 0xF0, 0xF9, 0xF8, 0xF7, 0xF6,
        0xF5, 0xF4},
       vm::kCC1},
      {"an even count of digits takes no sign",
       {0x40, 0x20, 0x20, 0x4B, 0x20, 0x20, 0x60},
       {0x01, 0x23},
       {0x40, 0x40, 0xF1, 0x4B, 0xF2, 0xF3, 0x60},
       vm::kCC1},
      {"a starter at the last digit with a plus sign",
       {0x40, 0x20, 0x20, 0x21, 0x4B},
       {0x00, 0x0C},
       {0x40, 0x40, 0x40, 0x40, 0x40},
       vm::kCC0},
      {"a nonzero last digit with a plus sign",
       {0x40, 0x20, 0x20, 0x20, 0x60},
       {0x00, 0x1C},
       {0x40, 0x40, 0x40, 0xF1, 0x40},
       vm::kCC2},
      {"an asterisk fill and a minus amount",
       {0x5C, 0x20, 0x21, 0x20, 0x4B, 0x20, 0x20, 0xC3, 0xD9},
       {0x00, 0x00, 0x5D},
       {0x5C, 0x5C, 0x5C, 0xF0, 0x4B, 0xF0, 0xF5, 0xC3, 0xD9},
       vm::kCC1},
      {"digit codes in a sixteen-byte pattern",
       {0x40, 0x20, 0x20, 0x20, 0x6B, 0x20, 0x20, 0x20, 0x6B, 0x20, 0x21, 0x20, 0x4B, 0x20, 0x20,
        0x60},
       {0x00, 0xF1, 0xA0, 0x00, 0xB0, 0x5C},
       {0x40, 0x40, 0x40, 0xFF, 0x6B, 0xF1, 0xFA, 0xF0, 0x6B, 0xF0, 0xF0, 0xFB, 0x4B, 0xF0, 0xF5,
        0x40},
       vm::kCC2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setR(1, 0x12345678);
    setCC(3);
    edit(ED, c.pattern, c.source);
    runs();
    EXPECT_EQ(get(kPattern, c.pattern.size()), c.result);
    EXPECT_EQ(cc(), c.cc);
    EXPECT_EQ(r(1), 0x12345678u);
    EXPECT_EQ(get(kSource, c.source.size()), c.source);
  }
}

TEST_F(EditTest, EdmkMarksTheFirstSignificantDigit) {
  struct Case {
    const char* name;
    Bytes pattern, source;
    bool mode31;
    uint32_t r1;
    uint8_t cc;
  } cases[] = {
      {"mark",
       {0x40, 0x20, 0x20, 0x20, 0x20, 0x21, 0x20},
       {0x00, 0x01, 0x23, 0x4C},
       false,
       0xAA000404,
       vm::kCC1},
      {"mark in 31-bit mode",
       {0x40, 0x20, 0x20, 0x20, 0x20, 0x21, 0x20},
       {0x00, 0x01, 0x23, 0x4C},
       true,
       0x00000404,
       vm::kCC1},
      {"zero source leaves R1",
       {0x40, 0x20, 0x20, 0x21, 0x20},
       {0x00, 0x00, 0x0C},
       false,
       0xAABBCCDD,
       vm::kCC0},
      {"significance starter does not mark",
       {0x40, 0x21, 0x20, 0x20},
       {0x00, 0x12, 0x3C},
       false,
       0xAABBCCDD,
       vm::kCC1},
      {"the last mark remains",
       {0x40, 0x20, 0x20, 0x22, 0x20, 0x20},
       {0x12, 0x03, 0x4D},
       false,
       0xAA000405,
       vm::kCC1},
      {"marks again after a plus sign",
       {0x40, 0x20, 0x20, 0x20},
       {0x1C, 0x2C, 0x00},
       false,
       0xAA000402,
       vm::kCC2},
      {"marks the last digit with a plus sign",
       {0x40, 0x20, 0x20, 0x20, 0x4B},
       {0x00, 0x7C},
       false,
       0xAA000403,
       vm::kCC2},
      {"marks a nonzero digit at the starter",
       {0x40, 0x20, 0x20, 0x21, 0x20, 0x20, 0x4B, 0x20, 0x20},
       {0x00, 0x30, 0x00, 0x0D},
       false,
       0xAA000403,
       vm::kCC1},
      {"marks in a sixteen-byte pattern",
       {0x40, 0x20, 0x20, 0x20, 0x6B, 0x20, 0x20, 0x20, 0x6B, 0x20, 0x21, 0x20, 0x4B, 0x20, 0x20,
        0xC3},
       {0x00, 0x00, 0x01, 0x23, 0x45, 0x6D},
       false,
       0xAA000407,
       vm::kCC1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setR(1, 0xAABBCCDD);
    vm::stateFlags(s()) = c.mode31 ? vm::kMode31 : 0;
    edit(EDMK, c.pattern, c.source);
    runs();
    EXPECT_EQ(r(1), c.r1);
    EXPECT_EQ(cc(), c.cc);
  }
}

// The pattern occupies 0x807B to 0x807E, one byte beyond the window. The check must come before
// the first store: the second byte would otherwise hold F1. The condition code and R1 also keep
// their values.
TEST_F(EditTest, ThePatternMustLieInTheWritableWindow) {
  for (uint8_t op : {ED, EDMK}) {
    put(0x807B, {0x40, 0x20, 0x20, 0x20});
    put(kSource, {0x12, 0x3C});
    setR(1, 0xAABBCCDD);
    setCC(3);
    ss(op, 3, 0x807B, kSource);
    fails(4);
    EXPECT_EQ(get(0x807B, 3), (Bytes{0x40, 0x20, 0x20}));
    EXPECT_EQ(cc(), vm::kCC3);
    EXPECT_EQ(r(1), 0xAABBCCDDu);
  }
}

TEST_F(EditTest, TheSourceWrapsAtTheTopOfStorage) {
  // The bytes on either side of the wrap form 123 with a minus sign, hence CC 1.
  put(0xFFFF, {0x12});
  put(0x0000, {0x3D});
  put(kPattern, {0x40, 0x20, 0x20, 0x20});
  ss(ED, 3, kPattern, 0xFFFF);
  runs();
  EXPECT_EQ(get(kPattern, 4), (Bytes{0x40, 0xF1, 0xF2, 0xF3}));
  EXPECT_EQ(cc(), vm::kCC1);
}

// Two selectors use up only the byte 12, so the plus sign in 3C is not reached and significance
// stays on. The third selector of the second edit reaches it. Marking is gone by then, so the
// flags do not carry over from one edit to the next.
TEST_F(EditTest, EditFlagsRecordTheStateAtTheEnd) {
  edit(EDMK, {0x40, 0x20, 0x20}, {0x12, 0x3C});
  runs();
  EXPECT_EQ(peek(vm::kRegisterBlock + vm::rb::kEditFlags),
            vm::edit_flags::kMarking | vm::edit_flags::kSignificance | vm::edit_flags::kNonzero);
  edit(ED, {0x40, 0x20, 0x20, 0x20}, {0x12, 0x3C});
  runs();
  EXPECT_EQ(peek(vm::kRegisterBlock + vm::rb::kEditFlags),
            vm::edit_flags::kPlus | vm::edit_flags::kNonzero);
}

// The routine as XDECO uses it: the pattern of twelve bytes and the low six bytes of a packed
// doubleword, without decoding an instruction and without marking.
TEST_F(EditTest, TheRoutineEditsWithoutAnInstruction) {
  // Eleven selectors take the eleven digits of six packed bytes. The starter stands next to last,
  // so a zero value still shows one 0 in the last position. The pattern holds no sign character;
  // the sign comes back only in the condition code.
  const Bytes pattern = {0x40, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x21, 0x20};
  // The last row is -2147483648, the lowest 32-bit integer, which needs ten of the eleven digit
  // positions.
  struct Case {
    Bytes source;
    Bytes result;
    uint8_t cc;
  } cases[] = {
      {{0x00, 0x00, 0x00, 0x01, 0x23, 0x4C},
       {0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0xF1, 0xF2, 0xF3, 0xF4},
       vm::kCC2},
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x0C},
       {0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0xF0},
       vm::kCC0},
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x1D},
       {0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0xF1},
       vm::kCC1},
      {{0x02, 0x14, 0x74, 0x83, 0x64, 0x8D},
       {0x40, 0x40, 0xF2, 0xF1, 0xF4, 0xF7, 0xF4, 0xF8, 0xF3, 0xF6, 0xF4, 0xF8},
       vm::kCC1},
  };
  for (const Case& c : cases) {
    // Each edit overwrites its pattern, so it is laid out anew.
    put(0x0600, pattern);
    put(0x0700, c.source);
    setR(1, 0x11111111);
    // The 4 must survive the call, since the routine decodes nothing that would record another
    // length.
    vm::setInstructionLength(s(), 4);
    // 11 is the length code of the twelve-byte pattern.
    vm::edit(*machine, 0x0600, 0x0700, 11, 0x2000);
    EXPECT_EQ(get(0x0600, c.result.size()), c.result);
    EXPECT_EQ(cc(), c.cc);
    EXPECT_EQ(r(1), 0x11111111u);
    EXPECT_EQ(peek(vm::kRegisterBlock + vm::rb::kInstructionLength), 4);
  }
}

}  // namespace
}  // namespace vmtest

namespace vmtest {
namespace {

// A source that overlaps the pattern: each source byte is fetched once, with its left half, so
// its right half is the one it held then, whatever the pattern has stored over it since.
// MVC X(3),=X'402020' then ED X(3),X+1: the byte X'20' gives the digits 2 and 0.
TEST_F(EditTest, OverlappingOperandsFetchEachSourceByteOnce) {
  // In the first row the byte 20 supplies F2, which is stored over that same byte; fetching it
  // again for the second digit would give 2, and the result would end in F2 instead of F0.
  struct Case {
    const char* what;
    uint8_t op;
    Bytes pattern;
    uint16_t sourceOffset;
    Bytes result;
  } cases[] = {
      {"ED, source one byte into the pattern", ED, {0x40, 0x20, 0x20}, 1, {0x40, 0xF2, 0xF0}},
      {"EDMK, the same", EDMK, {0x40, 0x20, 0x20}, 1, {0x40, 0xF2, 0xF0}},
      // The second source byte is fetched after the pattern has stored X'F1' over it: its
      // left half X'F' is the third digit, its right half the fourth.
      {"ED, the next source byte fetched after it was stored over",
       ED,
       {0x40, 0x21, 0x20, 0x20, 0x20},
       1,
       {0x40, 0xF2, 0xF1, 0xFF, 0xF1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put(kPattern, c.pattern);
    ss(c.op, uint8_t(c.pattern.size() - 1), kPattern, uint16_t(kPattern + c.sourceOffset));
    runs();
    EXPECT_EQ(get(kPattern, c.result.size()), c.result);
  }
}

// Generated patterns and sources, each edited by the traced form's byte loop and by the fast
// form (the two-form comparison of every step): most are patterns of up to 16 bytes whose digits
// form one number, which the fast form edits at once; some have a field separator, a sign before
// the last digit, a source inside the pattern, more than 16 bytes, or one of the loop's trace
// points on, which it leaves to the byte loop.
TEST_F(EditTest, GeneratedPatternsEditAsTheByteLoopDoes) {
  const vm::TracePoint kLoopPoints[] = {vm::tpEDL, vm::tpFSP,      vm::tpDNZ, vm::tpEMK,
                                        vm::tpSGF, vm::tpRPS,      vm::tpRSG, vm::tpDZ,
                                        vm::tpFSF, vm::tpSRD_EDIT, vm::tpRRD, vm::tpPSN};
  const uint8_t kPatternBytes[] = {0x20, 0x20, 0x20, 0x20, 0x21, 0x40, 0x4B, 0x6B, 0x60, 0xC3};
  std::mt19937 rng(1402);
  auto below = [&](unsigned n) { return unsigned(rng() % n); };
  for (int k = 0; k < 4000; ++k) {
    SCOPED_TRACE(testing::Message() << "case " << k);
    bool unusual = k % 8 == 0;
    Bytes pattern(1 + below(unusual ? 19 : 16));
    pattern[0] = below(4) == 0 ? 0x20 : below(2) ? 0x40 : 0x5C;
    unsigned selectors = 0;
    for (size_t i = 1; i < pattern.size(); ++i) {
      pattern[i] = kPatternBytes[below(sizeof kPatternBytes)];
      if (unusual && below(6) == 0) pattern[i] = 0x22;
      selectors += pattern[i] == 0x20 || pattern[i] == 0x21;
    }
    // Digits, often leading zeros, sometimes a digit code above 9 in a left half; the last byte
    // ends in a sign or, when the selectors take its right half or stop short of it, a digit.
    Bytes source(selectors / 2 + 2);
    unsigned zeros = below(2 * unsigned(source.size()));
    for (size_t i = 0; i < source.size(); ++i) {
      auto digit = [&](unsigned at) { return at < zeros ? 0u : below(10); };
      unsigned left = below(20) == 0 ? 10 + below(6) : digit(2 * unsigned(i));
      source[i] = uint8_t(left << 4 | digit(2 * unsigned(i) + 1));
    }
    size_t last = (selectors + 1) / 2 - (selectors ? 1 : 0);
    if (selectors % 2 ? below(4) != 0 : below(3) == 0)
      source[last] = uint8_t((source[last] & 0xF0) | (10 + below(6)));
    if (unusual && below(2)) source[below(unsigned(source.size()))] |= 0x0C;  // a sign too early
    setR(1, 0xAABBCCDD);
    vm::stateFlags(s()) = below(2) ? vm::kMode31 : 0;
    setCC(3);
    onlyTracePoints({});
    if (k % 3 == 0) vm::setTracePoint(*machine, kLoopPoints[below(12)], true);
    uint8_t op = below(2) ? ED : EDMK;
    put(kPattern, pattern);
    uint16_t from =
        unusual && below(3) == 0 ? uint16_t(kPattern + below(unsigned(pattern.size()))) : kSource;
    if (from == kSource) put(kSource, source);
    ss(op, uint8_t(pattern.size() - 1), kPattern, from);
    ASSERT_EQ(step(), kNext);
  }
}

}  // namespace
}  // namespace vmtest
