// The character instructions: the one-length moves, logical operations and compare with
// overlapping and wrapping operands and the store check; MVCL and CLCL with their register
// pairs; MVCP and MVCS with the memory outside the storage image.
#include "storage_operands_fixture.h"

namespace vmtest {
namespace {

using vm::kCC0;
using vm::kCC1;
using vm::kCC2;
using vm::kCC3;

class CharacterTest : public StorageOperandsTest {};

constexpr uint16_t kRegion = 0x0400;
constexpr int kUnchanged = -1;

// One short instruction over a region of storage at kRegion: its bytes before and after.
struct ShortCase {
  const char* name;
  uint8_t op;
  uint8_t length;  // L: L + 1 bytes
  uint16_t a1, a2;
  Bytes before, after;
  int cc;  // 0-2, or kUnchanged
};

const ShortCase kShortCases[] = {
    {"MVC apart",
     0xD2,
     3,
     0x400,
     0x408,
     {0, 0, 0, 0, 9, 9, 9, 9, 1, 2, 3, 4},
     {1, 2, 3, 4, 9, 9, 9, 9, 1, 2, 3, 4},
     kUnchanged},
    {"MVC one-byte propagation",
     0xD2,
     4,
     0x401,
     0x400,
     {0x40, 1, 2, 3, 4, 5, 6},
     {0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 6},
     kUnchanged},
    {"MVC three-byte propagation",
     0xD2,
     7,
     0x403,
     0x400,
     {1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 9},
     {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 9},
     kUnchanged},
    {"MVC nine-byte propagation",
     0xD2,
     11,
     0x409,
     0x400,
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xEE},
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3, 0xEE},
     kUnchanged},
    {"MVC to a lower overlapping address",
     0xD2,
     3,
     0x400,
     0x402,
     {0, 0, 1, 2, 3, 4},
     {1, 2, 3, 4, 3, 4},
     kUnchanged},
    {"MVC onto itself", 0xD2, 2, 0x400, 0x400, {5, 6, 7}, {5, 6, 7}, kUnchanged},
    {"MVN", 0xD1, 1, 0x400, 0x402, {0xF1, 0xF2, 0xC3, 0xD4}, {0xF3, 0xF4, 0xC3, 0xD4}, kUnchanged},
    {"MVN sees the numeric it moved",
     0xD1,
     1,
     0x401,
     0x400,
     {0x12, 0x34, 0x56},
     {0x12, 0x32, 0x52},
     kUnchanged},
    {"MVZ", 0xD3, 1, 0x400, 0x402, {0xF1, 0xF2, 0xC3, 0xD4}, {0xC1, 0xD2, 0xC3, 0xD4}, kUnchanged},
    {"MVZ over ten bytes",
     0xD3,
     9,
     0x400,
     0x40A,
     {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
      0xF0, 0xE0, 0xD0, 0xC0, 0xB0, 0xA0, 0x90, 0x80, 0x70, 0x60},
     {0xF1, 0xE2, 0xD3, 0xC4, 0xB5, 0xA6, 0x97, 0x88, 0x79, 0x6A,
      0xF0, 0xE0, 0xD0, 0xC0, 0xB0, 0xA0, 0x90, 0x80, 0x70, 0x60},
     kUnchanged},
    {"MVCIN",
     0xE8,
     3,
     0x400,
     0x40B,
     {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4},
     {4, 3, 2, 1, 0, 0, 0, 0, 1, 2, 3, 4},
     kUnchanged},
    {"MVCIN in place sees the bytes it stored",
     0xE8,
     3,
     0x400,
     0x403,
     {1, 2, 3, 4},
     {4, 3, 3, 4},
     kUnchanged},
    {"NC to zero", 0xD4, 1, 0x400, 0x402, {0xF0, 0xF0, 0x0F, 0x0F}, {0, 0, 0x0F, 0x0F}, 0},
    {"OC", 0xD6, 1, 0x400, 0x402, {0xF0, 0xF0, 0x0F, 0x0F}, {0xFF, 0xFF, 0x0F, 0x0F}, 1},
    {"XC of a field with itself",
     0xD7,
     11,
     0x400,
     0x400,
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     0},
    {"XC over nineteen bytes",
     0xD7,
     18,
     0x400,
     0x413,
     {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D,
      0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
      0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0xFF},
     {0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
      0,    0,    0,    0,    0,    0xEC, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
      0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0xFF},
     1},
    {"NC sees the byte it stored",
     0xD4,
     1,
     0x401,
     0x400,
     {0xFF, 0x0F, 0xF0},
     {0xFF, 0x0F, 0x00},
     1},
    {"OC with the first operand below the second",
     0xD6,
     9,
     0x400,
     0x401,
     {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x01, 0x02, 0x04},
     {0x03, 0x06, 0x0C, 0x18, 0x30, 0x60, 0xC0, 0x81, 0x03, 0x06, 0x04},
     1},
};

TEST_F(CharacterTest, ShortInstructionsProcessBytesInAscendingOrder) {
  for (const ShortCase& c : kShortCases) {
    SCOPED_TRACE(c.name);
    put(kRegion, c.before);
    setCC(3);
    ss(c.op, c.length, c.a1, c.a2);
    runs();
    EXPECT_EQ(get(kRegion, c.after.size()), c.after);
    EXPECT_EQ(cc(), c.cc == kUnchanged ? kCC3 : vm::ccBit(c.cc));
  }
}

TEST_F(CharacterTest, MvcOfTwoHundredFiftySixBytes) {
  for (int i = 0; i < 256; ++i) s()[0x1000 + i] = uint8_t(i);
  ss(0xD2, 255, 0x2100, 0x1000);
  runs();
  EXPECT_EQ(get(0x2100, 256), get(0x1000, 256));
  EXPECT_EQ(peek(0x2100 + 256), 0);

  // A1 = A2 + 1 copies the byte at A2 into the whole first operand.
  s()[0x3000] = 0x40;
  ss(0xD2, 255, 0x3001, 0x3000);
  runs();
  EXPECT_EQ(get(0x3000, 257), Bytes(257, 0x40));
}

TEST_F(CharacterTest, SecondOperandsWrapAtTheTopOfStorage) {
  put(0xFFFC, {1, 2, 3, 4});
  put(0x0000, {5, 6, 7, 8});
  ss(0xD2, 7, 0x0400, 0xFFFC);  // MVC
  runs();
  EXPECT_EQ(get(0x0400, 8), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));

  put(0x0500, {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10});
  ss(0xD6, 7, 0x0500, 0xFFFC);  // OC
  runs();
  EXPECT_EQ(get(0x0500, 8), (Bytes{0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18}));

  ss(0xE8, 3, 0x0600, 0x0001);  // MVCIN reads 0x0001, 0x0000, 0xFFFF, 0xFFFE
  runs();
  EXPECT_EQ(get(0x0600, 4), (Bytes{6, 5, 4, 3}));

  ss(0xD5, 7, 0x0400, 0xFFFC);  // CLC
  runs();
  EXPECT_EQ(cc(), kCC0);
  s()[0x0003] = 9;
  ss(0xD5, 7, 0x0400, 0xFFFC);
  runs();
  EXPECT_EQ(cc(), kCC1);
}

TEST_F(CharacterTest, ClcComparesUnsignedUpToTheFirstDifference) {
  struct Case {
    const char* name;
    Bytes first, second;
    uint8_t cc;
  } cases[] = {
      {"high byte wins", {0xFF, 0x00}, {0x00, 0xFF}, kCC2},
      {"one byte low", {0x41}, {0x42}, kCC1},
      {"sixteen equal", Bytes(16, 0x5A), Bytes(16, 0x5A), kCC0},
      {"low in the second word",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 0x10, 0x80},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 0x11, 0x00},
       kCC1},
      {"high in the last byte", Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x81},
       Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}, kCC2},
      {"first word decides before a later difference",
       {0x01, 0xFF, 0, 0, 0, 0, 0, 0, 0xFF},
       {0x02, 0x00, 0, 0, 0, 0, 0, 0, 0x00},
       kCC1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put(0x0400, c.first);
    put(0x0600, c.second);
    ss(0xD5, uint8_t(c.first.size() - 1), 0x0400, 0x0600);
    runs();
    EXPECT_EQ(cc(), c.cc);
  }
  // 256 bytes that differ only in the last.
  for (int i = 0; i < 256; ++i) s()[0x1000 + i] = s()[0x1200 + i] = uint8_t(i);
  s()[0x10FF] = 0;
  ss(0xD5, 255, 0x1000, 0x1200);
  runs();
  EXPECT_EQ(cc(), kCC1);
}

TEST_F(CharacterTest, StoringInstructionsCheckBothEndsOfTheFirstOperand) {
  // The top of storage is 0xFFF0 in the fixture.
  struct Field {
    uint16_t a1;
    uint8_t length;
    bool allowed;
  } fields[] = {
      {0x807C, 1, true},   {0x807D, 0, true},   {0x807D, 1, false}, {0x00FF, 0, false},
      {0x00FF, 1, false},  {0x0100, 0, true},   {0xFEBA, 0, false}, {0xFEBB, 0, true},
      {0xFFEF, 0, true},   {0xFFEE, 2, false},  {0xFFF0, 0, false}, {0x8000, 255, false},
      {0xFEBB, 255, true}, {0x7F7E, 255, true},
  };
  const uint8_t ops[] = {0xD1, 0xD2, 0xD3, 0xD4, 0xD6, 0xD7, 0xE8};
  for (uint8_t op : ops) {
    for (const Field& f : fields) {
      SCOPED_TRACE(testing::Message()
                   << std::hex << int(op) << " at " << f.a1 << " L " << int(f.length));
      for (unsigned i = 0; i <= f.length; ++i) s()[uint16_t(f.a1 + i)] = 0x5A;
      for (unsigned i = 0; i <= 255; ++i) s()[0x1000 + i] = 0xA5;
      setCC(3);
      ss(op, f.length, f.a1, 0x1000 + 255);  // MVCIN's A2 is the second operand's last byte
      if (f.allowed) {
        runs();
        EXPECT_NE(peek(f.a1), 0x5A);
      } else {
        fails(4);
        EXPECT_EQ(get(f.a1, f.length + 1u), Bytes(f.length + 1u, 0x5A));
        EXPECT_EQ(cc(), kCC3);
      }
    }
  }
}

// ---- MVCL and CLCL ----

class LongTest : public CharacterTest {
 protected:
  // MVCL or CLCL of pair 2 with pair 4.
  void pairs(uint32_t r2, uint32_t r3, uint32_t r4, uint32_t r5) {
    setR(2, r2);
    setR(3, r3);
    setR(4, r4);
    setR(5, r5);
  }
  std::vector<uint32_t> regs() { return {r(2), r(3), r(4), r(5)}; }
};

TEST_F(LongTest, MvclMovesPadsAndUpdatesThePairs) {
  struct Case {
    const char* name;
    uint32_t r2, r3, r4, r5;
    Bytes source;  // at R4's address
    Bytes after;   // at R2's address
    uint8_t cc;
    std::vector<uint32_t> regs;
  } cases[] = {
      {"pads two bytes",
       0x0400,
       5,
       0x0600,
       0x40000003,
       {1, 2, 3},
       {1, 2, 3, 0x40, 0x40, 0},
       kCC2,
       {0x0405, 0, 0x0603, 0x40000000}},
      {"second operand longer",
       0x0400,
       2,
       0x0600,
       3,
       {1, 2, 3},
       {1, 2, 0},
       kCC1,
       {0x0402, 0, 0x0602, 1}},
      {"equal lengths",
       0x0400,
       3,
       0x0600,
       3,
       {7, 8, 9},
       {7, 8, 9, 0},
       kCC0,
       {0x0403, 0, 0x0603, 0}},
      {"length bits 0-15 kept",
       0x0400,
       0x00120005,
       0x0600,
       5,
       {1, 2, 3, 4, 5},
       {1, 2, 3, 4, 5, 0},
       kCC0,
       {0x0405, 0x00120000, 0x0605, 0}},
      {"address bits 0-15 ignored and cleared",
       0xABCD0400,
       2,
       0x12340600,
       0xEE000002,
       {1, 2},
       {1, 2, 0},
       kCC0,
       {0x0402, 0, 0x0602, 0xEE000000}},
      {"only padding",
       0x0400,
       4,
       0x0600,
       0x5C000000,
       {},
       {0x5C, 0x5C, 0x5C, 0x5C, 0},
       kCC2,
       {0x0404, 0, 0x0600, 0x5C000000}},
      {"nothing at all",
       0xFFFF0400,
       0xFFFF0000,
       0x00010600,
       0x00000000,
       {},
       {0x77},
       kCC0,
       {0x0400, 0xFFFF0000, 0x0600, 0}},
      {"one-byte propagation",
       0x0401,
       6,
       0x0400,
       6,
       {},
       {0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0},
       kCC0,
       {0x0407, 0, 0x0406, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < 16; ++i) s()[0x0400 + i] = s()[0x0600 + i] = 0;
    s()[0x0400] = 0x77;
    put(0x0600, c.source);
    pairs(c.r2, c.r3, c.r4, c.r5);
    setCC(3);
    rr(0x0E, 2, 4);
    runs(0x2002);
    EXPECT_EQ(get(c.r2 & 0xFFFF, c.after.size()), c.after);
    EXPECT_EQ(cc(), c.cc);
    EXPECT_EQ(regs(), c.regs);
  }
}

TEST_F(LongTest, MvclOfALongFieldAcrossTheSourceWrap) {
  for (int i = 0; i < 0x300; ++i) s()[uint16_t(0xFF00 + i)] = uint8_t(i * 7);
  pairs(0x1000, 0x0300, 0xFF00, 0x0300);
  rr(0x0E, 2, 4);
  runs(0x2002);
  for (int i = 0; i < 0x300; ++i) ASSERT_EQ(peek(0x1000 + i), uint8_t(i * 7)) << i;
  EXPECT_EQ(regs(), (std::vector<uint32_t>{0x1300, 0, 0x0200, 0}));
}

TEST_F(LongTest, MvclFailsWithTheConditionCodeSetAndTheRegistersKept) {
  struct Case {
    const char* name;
    uint32_t r2, r3, r4, r5;
    uint16_t watched;  // a byte that shows whether anything was moved there
    uint8_t watchedAfter;
    uint8_t cc;
  } cases[] = {
      {"padding refused after the move", 0x807B, 5, 0x0600, 0x40000003, 0x807D, 3, kCC2},
      {"pad byte refused", 0x807C, 3, 0x0600, 0x40000002, 0x807D, 2, kCC2},
      {"move refused", 0x807D, 3, 0x0600, 3, 0x807D, 0xEE, kCC0},
      {"destination passes 0xFFFF", 0xFFE0, 0x30, 0x0600, 0x30, 0xFFE0, 0xEE, kCC0},
      {"destination spans the run-time", 0x0100, 0xFE00, 0x0600, 0xFE00, 0x0100, 0xEE, kCC0},
      {"padding spans the run-time", 0x0100, 0xFE00, 0x0600, 0x40000001, 0x0100, 1, kCC2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put(0x0600, {1, 2, 3});
    s()[c.watched] = 0xEE;
    pairs(c.r2, c.r3, c.r4, c.r5);
    setCC(3);
    s()[0x9000] = 0x5A;  // in the run-time area
    rr(0x0E, 2, 4);
    fails(4, 0x2002);
    EXPECT_EQ(peek(c.watched), c.watchedAfter);
    EXPECT_EQ(cc(), c.cc);
    EXPECT_EQ(regs(), (std::vector<uint32_t>{c.r2, c.r3, c.r4, c.r5}));
    EXPECT_EQ(peek(0x9000), 0x5A);
  }
}

TEST_F(LongTest, OddRegistersAreASpecificationException) {
  for (uint8_t op : {0x0E, 0x0F}) {
    for (auto [r1, r2] : {std::pair{3, 4}, std::pair{2, 5}}) {
      pairs(0x0400, 1, 0x0600, 1);
      setR(6, 1);
      setCC(3);
      rr(op, r1, r2);
      fails(6, 0x2002);
      EXPECT_EQ(regs(), (std::vector<uint32_t>{0x0400, 1, 0x0600, 1}));
      EXPECT_EQ(cc(), kCC3);
    }
  }
}

TEST_F(LongTest, MvclWithBothFieldsNamingOnePair) {
  setR(2, 0xFF000400);
  setR(3, 0xAB000004);
  put(0x0400, {1, 2, 3, 4});
  rr(0x0E, 2, 2);
  runs(0x2002);
  EXPECT_EQ(get(0x0400, 4), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(r(2), 0x0404u);
  EXPECT_EQ(r(3), 0xAB000000u);
  EXPECT_EQ(cc(), kCC0);
}

TEST_F(LongTest, MvclPassesItsStagesTracePoints) {
  put(0x0600, {1, 2, 3});
  pairs(0x0400, 5, 0x0600, 0x40000003);
  recordTrace();
  rr(0x0E, 2, 4);
  runs(0x2002);
  EXPECT_EQ(traceNames(tracePassed()),
            "IFL@800C MVC@8418 FR1@8040 FR2@8042 MAC@841A MV1@841C MAC@841A MAC@841A MVP@8420 "
            "MVE@8422");
}

TEST_F(LongTest, ClclComparesWithPaddingAndStopsAtTheDifference) {
  struct Case {
    const char* name;
    Bytes first, second;
    uint8_t pad;
    uint8_t cc;
    unsigned used1, used2;  // how far each address advanced
  } cases[] = {
      {"unequal at the third byte", {0x41, 0x42, 0x44}, {0x41, 0x42, 0x43}, 0x00, kCC2, 2, 2},
      {"pad lower at the fifth",
       {0x41, 0x42, 0x43},
       {0x41, 0x42, 0x43, 0x20, 0x41},
       0x20,
       kCC1,
       3,
       4},
      {"equal with padding", {0x41, 0x42, 0x43, 0x20, 0x20}, {0x41, 0x42, 0x43}, 0x20, kCC0, 5, 3},
      {"first longer and low against the pad", {0x41, 0x00}, {0x41}, 0x20, kCC1, 1, 1},
      {"first longer and high against the pad", {0x41, 0x20, 0xC1}, {0x41}, 0x20, kCC2, 2, 1},
      {"first empty", {}, {0x00}, 0x00, kCC0, 0, 1},
      {"first empty, second high", {}, {0x01}, 0x00, kCC1, 0, 0},
      {"both empty", {}, {}, 0x55, kCC0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put(0x0400, c.first);
    put(0x0600, c.second);
    pairs(0x77000400, 0x99000000 | uint32_t(c.first.size()), 0x88000600,
          uint32_t(c.pad) << 24 | 0x00110000 | uint32_t(c.second.size()));
    setCC(3);
    rr(0x0F, 2, 4);
    runs(0x2002);
    EXPECT_EQ(cc(), c.cc);
    EXPECT_EQ(
        regs(),
        (std::vector<uint32_t>{
            0x0400 + c.used1, 0x99000000 | uint32_t(c.first.size() - c.used1), 0x0600 + c.used2,
            uint32_t(c.pad) << 24 | 0x00110000 | uint32_t(c.second.size() - c.used2)}));
  }
}

TEST_F(LongTest, ClclWrapsItsAddresses) {
  put(0xFFFE, {1, 2});
  put(0x0000, {3, 4});
  put(0x0400, {1, 2, 3, 5});
  pairs(0xFFFE, 4, 0x0400, 4);
  rr(0x0F, 2, 4);
  runs(0x2002);
  EXPECT_EQ(cc(), kCC1);
  EXPECT_EQ(regs(), (std::vector<uint32_t>{0x0001, 1, 0x0403, 1}));
}

// ---- MVCP and MVCS ----

class OutsideMemoryTest : public CharacterTest {
 protected:
  uint8_t* mem() { return machine->memory; }
  // MVCP or MVCS with R1 = 4 (count) and R3 = 6 (linear base).
  void outside(uint8_t op, uint32_t count, uint32_t base, uint16_t a1, uint16_t a2) {
    setR(4, count);
    setR(6, base);
    ss(op, 0x46, a1, a2);
  }
};

TEST_F(OutsideMemoryTest, MvcsStoresAtParagraphAndOffset) {
  for (int i = 0; i < 16; ++i) s()[0x0500 + i] = uint8_t(0x30 + i);
  // Paragraph 0x1234, offset 5 + A1: linear 0x12340 + 0x105, which is storage address 0x2445.
  outside(0xDB, 16, 0x00012345, 0x0100, 0x0500);
  setCC(2);
  runs();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(mem()[0x12445 + i], 0x30 + i) << i;
  EXPECT_EQ(r(4), 16u);
  EXPECT_EQ(r(6), 0x00012345u);
  EXPECT_EQ(cc(), kCC2);
}

TEST_F(OutsideMemoryTest, OffsetsWrapWithinTheSegmentAndLinearAddressesAtOneMebibyte) {
  for (int i = 0; i < 4; ++i) s()[0x0500 + i] = uint8_t(0xA0 + i);
  // Paragraph 0x3000, offset 0xF + 0xFFF0 = 0xFFFF: the bytes go to 0x3FFFF, 0x30000, ...
  outside(0xDB, 4, 0xFFF3000F, 0xFFF0, 0x0500);
  runs();
  EXPECT_EQ(mem()[0x3FFFF], 0xA0);
  EXPECT_EQ(mem()[0x30000], 0xA1);
  EXPECT_EQ(mem()[0x30002], 0xA3);
  EXPECT_EQ(mem()[0x40000], 0x00);
  // Paragraph 0xFFFF, offset 0x0E: linear 0xFFFFE, 0xFFFFF, then 0x00000, 0x00001.
  outside(0xDB, 4, 0x000FFFF0, 0x000E, 0x0500);
  runs();
  EXPECT_EQ(mem()[0xFFFFE], 0xA0);
  EXPECT_EQ(mem()[0xFFFFF], 0xA1);
  EXPECT_EQ(mem()[0x00000], 0xA2);
  EXPECT_EQ(mem()[0x00001], 0xA3);
}

TEST_F(OutsideMemoryTest, MvcpFetchesFromOutside) {
  for (int i = 0; i < 300; ++i) mem()[0x50000 + i] = uint8_t(i);
  outside(0xDA, 300, 0x00050000, 0x0600, 0x0000);
  setCC(1);
  runs();
  for (int i = 0; i < 300; ++i) ASSERT_EQ(peek(0x0600 + i), uint8_t(i)) << i;
  EXPECT_EQ(cc(), kCC1);
  // The count is the low halfword of R1; the source offset is the base offset + A2.
  outside(0xDA, 0xFFFF0002, 0x00050003, 0x0800, 0x0010);
  runs();
  EXPECT_EQ(get(0x0800, 3), (Bytes{0x13, 0x14, 0x00}));
}

TEST_F(OutsideMemoryTest, MvcpChecksItsDestination) {
  struct Case {
    uint16_t a1;
    uint32_t count;
    bool allowed;
  } cases[] = {
      {0x807D, 1, true},       {0x807D, 2, false},     {0x00FF, 1, false},
      {0x807E, 0, true},       {0xFEBB, 0x135, true},  {0xFEBB, 0x136, false},
      {0x0100, 0xFE00, false}, {0xFFE0, 0x200, false},
  };
  for (int i = 0; i < 0x200; ++i) mem()[0x50000 + i] = 0x11;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.a1 << " count " << c.count);
    s()[c.a1] = 0xEE;
    outside(0xDA, c.count, 0x00050000, c.a1, 0);
    if (c.allowed) {
      runs();
      EXPECT_EQ(peek(c.a1), c.count ? 0x11 : 0xEE);
    } else {
      fails(4);
      EXPECT_EQ(peek(c.a1), 0xEE);
    }
  }
}

TEST_F(OutsideMemoryTest, MovesThatMeetTheStorageImageKeepTheAscendingOrder) {
  // The storage image lies at linear 0x10000. MVCS from 0x0400 to linear 0x10401 (storage
  // address 0x0401) repeats the first byte, as a one-byte-at-a-time move does.
  put(0x0400, {0x61, 0x62, 0x63, 0x64, 0x65});
  outside(0xDB, 4, 0x00010000, 0x0401, 0x0400);
  runs();
  EXPECT_EQ(get(0x0400, 5), (Bytes{0x61, 0x61, 0x61, 0x61, 0x61}));
}

}  // namespace
}  // namespace vmtest
