// Packed decimal arithmetic: the listed cases of each instruction, the order of the checks and
// the state every exit leaves, overlapping operands, and a reference model (schoolbook
// arithmetic on decimal digit strings) that checks AP, SP, CP, MP, DP, ZAP and SRP over many
// generated operands.
#include <algorithm>
#include <random>

#include "storage_operands_fixture.h"

namespace vmtest {
namespace {

// The fields start 256 bytes apart and an operand has at most 16 bytes, so they overlap only where
// a test places them so.
constexpr uint16_t kFirst = 0x0400;
constexpr uint16_t kSecond = 0x0500;
constexpr int kUnchanged = -1;
constexpr int kContinues = -1;

class DecimalTest : public StorageOperandsTest {
 protected:
  // Places the operands and the instruction; `same` makes both operands the first field.
  void place(uint8_t op, const Bytes& first, const Bytes& second, bool same = false) {
    put(kFirst, first);
    if (!same) put(kSecond, second);
    // Lengths are passed as byte counts, not as the instruction's length codes. With `same` the
    // second bytes are not used at all.
    ss2(op, unsigned(first.size()), unsigned(same ? first.size() : second.size()), kFirst,
        same ? kFirst : kSecond);
  }
  // Runs the instruction: the exit code past it, or kContinues.
  int outcome() {
    // step() returns one value that is either the next address or an exit with code and address
    // packed together. Both paths check that the address is the one past the instruction, so an
    // exit must have moved on as well.
    uint32_t result = step();
    if (!vm::isExit(result)) {
      EXPECT_EQ(result, kNext);
      return kContinues;
    }
    EXPECT_EQ(vm::exitAddress(result), kNext);
    return vm::exitCode(result);
  }
  int ccNumber() { return int(vm::ccNumber(cc())); }
};

struct Case {
  const char* name;
  uint8_t op;
  Bytes first, second;  // an empty second operand: the instruction names the first twice
  Bytes after;          // the first operand afterwards
  int cc;               // 0-3, or kUnchanged
  int exit;             // exit code, or kContinues
};

constexpr uint8_t AP = 0xFA, SP = 0xFB, ZAP = 0xF8, CP = 0xF9, MP = 0xFC, DP = 0xFD, MVO = 0xF1;

const Case kCases[] = {
    {"AP +1 and -2", AP, {0x1C}, {0x00, 0x2D}, {0x1D}, 1, kContinues},
    {"AP +9 and -10", AP, {0x9C}, {0x01, 0x0D}, {0x1D}, 1, kContinues},
    {"AP overflow", AP, {0x9D}, {0x1D}, {0x0C}, 3, 0x0A},
    {"AP X,X doubles", AP, {0x00, 0x12, 0x3C}, {}, {0x00, 0x24, 0x6C}, 2, kContinues},
    {"SP X,X clears to plus zero", SP, {0x00, 0x12, 0x3D}, {}, {0x00, 0x00, 0x0C}, 0, kContinues},
    {"SP through the complement", SP, {0x1C}, {0x9C}, {0x8D}, 1, kContinues},
    {"SP minus minus", SP, {0x00, 0x5B}, {0x7D}, {0x00, 0x2C}, 2, kContinues},
    {"AP keeps the preferred signs", AP, {0x00, 0x5A}, {0x5E}, {0x01, 0x0C}, 2, kContinues},
    {"AP overflow of 31 nines",
     AP,
     {0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99,
      0x9D},
     {0x1D},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x0C},
     3,
     0x0A},
    {"AP with a long second operand that fits",
     AP,
     {0x00, 0x1C},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02,
      0x3C},
     {0x02, 0x4C},
     2,
     kContinues},
    {"AP truncates and keeps the result's sign", AP, {0x5D}, {0x01, 0x2D}, {0x7D}, 3, 0x0A},
    {"AP digit 0xA counts as ten", AP, {0x00, 0xAC}, {0x1C}, {0x01, 0x1C}, 2, kContinues},
    {"ZAP normalizes in place", ZAP, {0x12, 0x3F}, {}, {0x12, 0x3C}, 2, kContinues},
    {"ZAP minus zero", ZAP, {0x77, 0x77}, {0x0D}, {0x00, 0x0C}, 0, kContinues},
    {"ZAP pads on the left",
     ZAP,
     {0x77, 0x77, 0x77},
     {0x12, 0x3B},
     {0x00, 0x12, 0x3D},
     1,
     kContinues},
    {"ZAP of -80 into one byte", ZAP, {0x77}, {0x00, 0x08, 0x0D}, {0x0D}, 3, 0x0A},
    {"ZAP truncation with zero extra bytes",
     ZAP,
     {0x77},
     {0x00, 0x00, 0x5C},
     {0x5C},
     2,
     kContinues},
    {"ZAP ignores the old first operand", ZAP, {0x3A, 0xBF}, {0x4C}, {0x00, 0x4C}, 2, kContinues},
    {"CP plus zero with minus zero", CP, {0x0C}, {0x00, 0x0D}, {0x0C}, 0, kContinues},
    {"CP first low", CP, {0x00, 0x12, 0x3C}, {0x12, 0x4F}, {0x00, 0x12, 0x3C}, 1, kContinues},
    {"CP minus operands", CP, {0x12, 0x3D}, {0x12, 0x4B}, {0x12, 0x3D}, 2, kContinues},
    {"CP signs decide", CP, {0x1D}, {0x00, 0x00, 0x1A}, {0x1D}, 1, kContinues},
    {"CP equal with other sign codes", CP, {0x00, 0x9E}, {0x9A}, {0x00, 0x9E}, 0, kContinues},
    {"CP longer operand decides",
     CP,
     {0x01, 0x00, 0x0C},
     {0x99, 0x9C},
     {0x01, 0x00, 0x0C},
     2,
     kContinues},
    {"MP +100 by +10",
     MP,
     {0x00, 0x10, 0x0C},
     {0x01, 0x0C},
     {0x01, 0x00, 0x0C},
     kUnchanged,
     kContinues},
    {"MP +1000 by +10 fits five digits",
     MP,
     {0x01, 0x00, 0x0C},
     {0x01, 0x0C},
     {0x10, 0x00, 0x0C},
     kUnchanged,
     kContinues},
    {"MP product too long", MP, {0x5C}, {0x01, 0x00, 0x0C}, {0x0C}, kUnchanged, 7},
    {"MP product too long keeps its sign",
     MP,
     {0x00, 0x5C},
     {0x01, 0x00, 0x0D},
     {0x00, 0x0D},
     kUnchanged,
     7},
    {"MP zero product is plus", MP, {0x00, 0x0D}, {0x5C}, {0x00, 0x0C}, kUnchanged, kContinues},
    {"MP longer second operand",
     MP,
     {0x00, 0x00, 0x2D},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x2C},
     {0x00, 0x02, 0x4D},
     kUnchanged,
     kContinues},
    {"MP X,X squares",
     MP,
     {0x00, 0x00, 0x12, 0x3C},
     {},
     {0x00, 0x15, 0x12, 0x9C},
     kUnchanged,
     kContinues},
    {"DP +100 by +3", DP, {0x00, 0x10, 0x0C}, {0x3C}, {0x03, 0x3C, 0x1C}, kUnchanged, kContinues},
    {"DP +100 by -3", DP, {0x00, 0x10, 0x0C}, {0x3D}, {0x03, 0x3D, 0x1C}, kUnchanged, kContinues},
    {"DP -100 by -3", DP, {0x00, 0x10, 0x0D}, {0x3D}, {0x03, 0x3C, 0x1D}, kUnchanged, kContinues},
    {"DP of zero", DP, {0x00, 0x00, 0x0C}, {0x3C}, {0x00, 0x0C, 0x0C}, kUnchanged, kContinues},
    {"DP of minus zero by plus",
     DP,
     {0x00, 0x00, 0x0D},
     {0x3C},
     {0x00, 0x0D, 0x0D},
     kUnchanged,
     kContinues},
    {"DP two-byte divisor",
     DP,
     {0x00, 0x01, 0x23, 0x4C},
     {0x01, 0x2C},
     {0x10, 0x2C, 0x01, 0x0C},
     kUnchanged,
     kContinues},
    {"DP quotient too long", DP, {0x30, 0x0C}, {0x3D}, {0x30, 0x0C}, kUnchanged, 0x0B},
    {"DP by zero", DP, {0x00, 0x10, 0x0C}, {0x00, 0x0D}, {0x00, 0x10, 0x0C}, kUnchanged, 0x0B},
    {"DP lengths", DP, {0x00, 0x10, 0x0C}, {0x00, 0x00, 0x3C}, {0x00, 0x10, 0x0C}, kUnchanged, 6},
    {"MP product of a power of ten one digit too long",
     MP,
     {0x01, 0x0C},
     {0x10, 0x0C},
     {0x00, 0x0C},
     kUnchanged,
     7},
    {"MP of eight-byte operands too long keeps its low fifteen digits",
     MP,
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0x99, 0x9C},
     {0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9F},
     {0x99, 0x99, 0x99, 0x99, 0x99, 0x90, 0x00, 0x1C},
     kUnchanged,
     7},
    {"MP of a 31-digit field by fifteen nines",
     MP,
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x0C},
     {0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9D},
     {0x09, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x0D},
     kUnchanged,
     kContinues},
    {"DP of fifteen digits by one",
     DP,
     {0x00, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78, 0x9C},
     {0x7C},
     {0x00, 0x00, 0x01, 0x76, 0x36, 0x68, 0x4C, 0x1C},
     kUnchanged,
     kContinues},
    {"DP quotient of thirteen digits fills its field",
     DP,
     {0x00, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9D},
     {0x1C},
     {0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9D, 0x0D},
     kUnchanged,
     kContinues},
    {"DP quotient of fourteen digits is too long",
     DP,
     {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0C},
     {0x1C},
     {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0C},
     kUnchanged,
     0x0B},
    {"MVO",
     MVO,
     {0x77, 0x88, 0x99, 0x0C},
     {0x01, 0x23},
     {0x00, 0x00, 0x12, 0x3C},
     kUnchanged,
     kContinues},
    {"MVO drops excess digits",
     MVO,
     {0x77, 0x0F},
     {0x12, 0x34, 0x56},
     {0x45, 0x6F},
     kUnchanged,
     kContinues},
    {"MVO checks no sign", MVO, {0x05}, {0x12}, {0x25}, kUnchanged, kContinues},
};

TEST_F(DecimalTest, ListedCases) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    bool same = c.second.empty();
    place(c.op, c.first, c.second, same);
    // Starting from 3, a kUnchanged case fails if the instruction sets 0, 1 or 2.
    setCC(3);
    EXPECT_EQ(outcome(), c.exit);
    EXPECT_EQ(get(kFirst, c.first.size()), c.after);
    EXPECT_EQ(ccNumber(), c.cc == kUnchanged ? 3 : c.cc);
    if (!same) {
      EXPECT_EQ(get(kSecond, c.second.size()), c.second);
    }
  }
}

TEST_F(DecimalTest, DecimalOverflowContinuesWhenTheMaskBitIsOff) {
  // 0x0B is 1011 in binary: of the four mask bits only the one for decimal overflow, 0x04, is off.
  // Each result is too long for one byte, as -9 and -10 give -19, and condition code 3 is then the
  // only sign of the overflow.
  vm::programMask(s()) = 0x0B;
  for (auto [op, second] : {std::pair{AP, Bytes{0x01, 0x0D}}, std::pair{SP, Bytes{0x01, 0x0C}},
                            std::pair{ZAP, Bytes{0x01, 0x0D}}}) {
    place(op, {0x9D}, second);
    EXPECT_EQ(outcome(), kContinues);
    EXPECT_EQ(ccNumber(), 3);
  }
}

TEST_F(DecimalTest, MvoOfAFieldIntoItselfShiftsRightByOneDigit) {
  put(kFirst, {0x12, 0x34, 0x56, 0x7C});
  // The source is 12 34 56, and the target's last half byte C stays: 0 12 34 56 C is stored as 01
  // 23 45 6C. The byte 56 is both read and overwritten, so it must be read first.
  ss2(MVO, 4, 3, kFirst, kFirst);
  runs();
  EXPECT_EQ(get(kFirst, 4), (Bytes{0x01, 0x23, 0x45, 0x6C}));
}

TEST_F(DecimalTest, MvoOfOverlappingOrWrappingOperands) {
  // Right to left, each second-operand byte fetched before the first-operand byte that takes
  // its low half is stored: a first operand that ends right of the second's last byte moves the
  // second as it was; one that ends inside it, left of its last byte, fetches bytes it stored.
  struct MvoCase {
    const char* name;
    uint16_t at1;
    unsigned n1;
    uint16_t at2;
    unsigned n2;
    Bytes before, after;  // from kFirst
  } cases[] = {
      {"first ends right of the second",
       kFirst + 1,
       4,
       kFirst,
       3,
       {0x12, 0x34, 0x56, 0x77, 0x8D},
       {0x12, 0x01, 0x23, 0x45, 0x6D}},
      {"first ends inside the second",
       kFirst,
       3,
       kFirst + 1,
       3,
       {0x11, 0x22, 0x33, 0x4C},
       {0x4C, 0x34, 0xC3, 0x4C}},
  };
  for (const MvoCase& c : cases) {
    SCOPED_TRACE(c.name);
    put(kFirst, c.before);
    ss2(MVO, c.n1, c.n2, c.at1, c.at2);
    runs();
    EXPECT_EQ(get(kFirst, c.after.size()), c.after);
  }
  put(0xFFFF, {0x12});
  put(0x0000, {0x34});
  put(kFirst, {0x77, 0x88, 0x9C});
  ss2(MVO, 3, 2, kFirst, 0xFFFF);
  runs();
  EXPECT_EQ(get(kFirst, 3), (Bytes{0x01, 0x23, 0x4C}));
}

TEST_F(DecimalTest, ZapOperandsMayOverlapWithTheFirstToTheRight) {
  put(kFirst, {0x01, 0x23, 0x4C, 0x00, 0x00});
  // The source is 0x0400 to 0x0402, the target 0x0401 to 0x0404. Storing from the left would put
  // the padding 00 over the 23 before it is read.
  ss2(ZAP, 4, 3, kFirst + 1, kFirst);
  runs();
  EXPECT_EQ(get(kFirst, 5), (Bytes{0x01, 0x00, 0x01, 0x23, 0x4C}));
  EXPECT_EQ(ccNumber(), 2);
}

TEST_F(DecimalTest, OperandsWrapAtTheTopOfStorage) {
  // Addresses are 16 bits, so the field's bytes are at 0xFFFF, 0, 1 and 2. 100 - 250 gives -150,
  // stored as 00 15 0D.
  put(0xFFFF, {0x00});
  put(0x0000, {0x00, 0x25, 0x0D});  // -250 in four bytes from 0xFFFF
  put(kFirst, {0x00, 0x10, 0x0C});
  ss2(AP, 3, 4, kFirst, 0xFFFF);
  runs();
  EXPECT_EQ(get(kFirst, 3), (Bytes{0x00, 0x15, 0x0D}));
  EXPECT_EQ(ccNumber(), 1);
}

TEST_F(DecimalTest, FieldsAtBothEndsOfTheWritableWindow) {
  // The fields here start at 0x0100 or end on 0xFFEF or 0x807D, the outermost bytes that may be
  // stored; the next test goes just past them and is refused. The values build on each other: 1 +
  // 2 = 3, 2 + 3 = 5, then the 3 is copied.
  put(0x0100, {0x00, 0x1C});
  put(0xFFEE, {0x00, 0x2C});
  ss2(AP, 2, 2, 0x0100, 0xFFEE);
  runs();
  EXPECT_EQ(get(0x0100, 2), (Bytes{0x00, 0x3C}));
  ss2(AP, 2, 2, 0xFFEE, 0x0100);
  runs();
  EXPECT_EQ(get(0xFFEE, 2), (Bytes{0x00, 0x5C}));
  put(0x807C, {0x00, 0x1C});
  ss2(ZAP, 2, 2, 0x807C, 0x0100);
  runs();
  EXPECT_EQ(get(0x807C, 2), (Bytes{0x00, 0x3C}));
}

TEST_F(DecimalTest, TheStoreCheckComesFirstAndChangesNothing) {
  // First operands whose last byte lies outside the window; the signs are invalid too, which
  // the store check must precede. CP stores nothing and checks only the signs.
  for (uint8_t op : {AP, SP, ZAP, MP, DP, MVO, uint8_t(0xF2), uint8_t(0xF3)}) {
    for (uint16_t at : {uint16_t(0x807D), uint16_t(0x00FE), uint16_t(0xFFEF)}) {
      SCOPED_TRACE(testing::Message() << std::hex << int(op) << " at " << at);
      put(at, {0x12, 0x33});
      put(kSecond, {0x00, 0x03});
      setCC(3);
      ss2(op, 2, 1, at, kSecond);
      fails(4);
      EXPECT_EQ(get(at, 2), (Bytes{0x12, 0x33}));
      EXPECT_EQ(ccNumber(), 3);
    }
  }
}

TEST_F(DecimalTest, InvalidSignsAreADataExceptionWithNothingChanged) {
  for (uint8_t op : {AP, SP, CP, MP, DP, ZAP}) {
    for (uint8_t bad = 0; bad <= 9; ++bad) {
      for (bool inFirst : {true, false}) {
        if (op == ZAP && inFirst) continue;  // ZAP does not examine its first operand
        SCOPED_TRACE(testing::Message() << std::hex << int(op) << " sign " << int(bad)
                                        << (inFirst ? " first" : " second"));
        // Only one sign is bad at a time. The digits are valid and three bytes by one suits MP and
        // DP, so exit 7 can come only from the sign. For bad = 3 in the first operand the fields
        // are 00 00 13 and 2C.
        Bytes first{0x00, 0x00, uint8_t(inFirst ? 0x10 | bad : 0x1C)};
        Bytes second{uint8_t(inFirst ? 0x2C : 0x20 | bad)};
        place(op, first, second);
        setCC(3);
        EXPECT_EQ(outcome(), 7);
        EXPECT_EQ(get(kFirst, 3), first);
        EXPECT_EQ(get(kSecond, 1), second);
        EXPECT_EQ(ccNumber(), 3);
      }
    }
  }
}

TEST_F(DecimalTest, DpChecksSignsBeforeLengthsAndLengthsBeforeTheDivisor) {
  // Each step removes the fault just reported, so the next check in line answers: 7, then 6, then
  // 0x0B.
  place(DP, {0x00, 0x1C}, {0x00, 0x03});  // lengths wrong and the divisor's sign invalid
  EXPECT_EQ(outcome(), 7);
  place(DP, {0x00, 0x1C}, {0x00, 0x0C});  // lengths wrong and the divisor zero
  EXPECT_EQ(outcome(), 6);
  place(DP, {0x00, 0x1C}, {0x0C});
  EXPECT_EQ(outcome(), 0x0B);
}

// ---- SRP ----

class ShiftAndRoundTest : public DecimalTest {
 protected:
  // SRP of the field at kFirst with the given shift operand address and rounding digit.
  void srp(const Bytes& field, uint16_t shiftAddress, unsigned rounding) {
    put(kFirst, field);
    setR(13, shiftAddress);
    // 04 00 is base 0 with displacement 0x400, which is kFirst written out, so the two must change
    // together. D0 00 is base 13 with displacement 0, which makes the shift operand exactly what
    // is in R13.
    code(kAt, {0xF0, uint8_t((field.size() - 1) << 4 | rounding), 0x04, 0x00, 0xD0, 0x00});
  }
};

TEST_F(ShiftAndRoundTest, ListedCases) {
  struct SrpCase {
    const char* name;
    Bytes field;
    uint16_t shift;
    unsigned rounding;
    Bytes after;
    int cc;
    int exit;
  } cases[] = {
      {"left 2", {0x00, 0x12, 0x34, 0x5C}, 2, 0, {0x12, 0x34, 0x50, 0x0C}, 2, kContinues},
      {"left 3 overflows", {0x00, 0x12, 0x34, 0x5C}, 3, 0, {0x23, 0x45, 0x00, 0x0C}, 3, 0x0A},
      {"right 1 rounded", {0x00, 0x12, 0x34, 0x5C}, 63, 5, {0x00, 0x01, 0x23, 0x5C}, 2, kContinues},
      {"right 1 not rounded",
       {0x00, 0x12, 0x34, 0x5C},
       63,
       4,
       {0x00, 0x01, 0x23, 0x4C},
       2,
       kContinues},
      {"rounded to plus zero",
       {0x00, 0x00, 0x00, 0x4D},
       63,
       5,
       {0x00, 0x00, 0x00, 0x0C},
       0,
       kContinues},
      {"minus", {0x00, 0x12, 0x3B}, 1, 0, {0x01, 0x23, 0x0D}, 1, kContinues},
      {"address 0x0043 shifts left 3",
       {0x00, 0x00, 0x00, 0x1C},
       0x0043,
       0,
       {0x00, 0x01, 0x00, 0x0C},
       2,
       kContinues},
      {"right 32 of 31 digits",
       {0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99,
        0x9C},
       32,
       0,
       {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x0C},
       0,
       kContinues},
      {"right 31 rounds up",
       {0x59, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99,
        0x9D},
       33,
       5,
       {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x1D},
       1,
       kContinues},
      {"carry through the digits", {0x09, 0x99, 0x5F}, 63, 5, {0x01, 0x00, 0x0C}, 2, kContinues},
      {"overflow keeps minus on zero digits", {0x10, 0x0D}, 2, 0, {0x00, 0x0D}, 3, 0x0A},
      {"shift zero normalizes", {0x00, 0x0B}, 0, 0, {0x00, 0x0C}, 0, kContinues},
      {"a digit 0xA counts as ten", {0x0A, 0x0C}, 0, 0, {0x10, 0x0C}, 2, kContinues},
      {"right 1 of a digit 0xA", {0x0A, 0x0C}, 63, 0, {0x01, 0x0C}, 2, kContinues},
      {"rounding digit 10", {0x12, 0x3C}, 1, 10, {0x12, 0x3C}, kUnchanged, 7},
      {"invalid sign", {0x12, 0x39}, 1, 0, {0x12, 0x39}, kUnchanged, 7},
  };
  for (const SrpCase& c : cases) {
    SCOPED_TRACE(c.name);
    srp(c.field, c.shift, c.rounding);
    setCC(3);
    EXPECT_EQ(outcome(), c.exit);
    EXPECT_EQ(get(kFirst, c.field.size()), c.after);
    EXPECT_EQ(ccNumber(), c.cc == kUnchanged ? 3 : c.cc);
  }
}

TEST_F(ShiftAndRoundTest, StoreCheckPrecedesTheRoundingDigit) {
  put(0x807D, {0x1C});
  setR(13, 1);
  code(kAt, {0xF0, 0x1A, 0x80, 0x00, 0xD0, 0x00});  // SRP at 0x807D, two bytes, rounding 10
  // Base 8 with displacement 0 puts the last byte at 0x807E, which cannot be stored, and rounding
  // digit 10 would by itself give exit 7. Exit 4 shows which check runs first.
  setR(8, 0x807D);
  fails(4);
}

// ---- Reference model ----

// A signed number as decimal digits, least significant first, with schoolbook arithmetic.
struct Number {
  std::vector<int> digits;  // no leading zeros; empty for zero
  // Can be set for zero too. fromField keeps the sign of a minus zero, and the model of DP needs
  // it for the signs it stores.
  bool minus = false;

  // Comparing and fitting go by the number of digits, so whatever builds a Number must trim it
  // before it is used there.
  void trim() {
    while (!digits.empty() && digits.back() == 0) digits.pop_back();
  }
  bool zero() const { return digits.empty(); }
};

int compareMagnitudes(const Number& a, const Number& b) {
  if (a.digits.size() != b.digits.size()) return a.digits.size() < b.digits.size() ? -1 : 1;
  for (size_t i = a.digits.size(); i-- > 0;)
    if (a.digits[i] != b.digits[i]) return a.digits[i] < b.digits[i] ? -1 : 1;
  return 0;
}

Number addMagnitudes(const Number& a, const Number& b) {
  Number r;
  int carry = 0;
  // The test on carry lets the loop run past the longer number: 99 + 1 gives 0, 0 and then a third
  // digit 1.
  for (size_t i = 0; i < std::max(a.digits.size(), b.digits.size()) || carry; ++i) {
    int d =
        carry + (i < a.digits.size() ? a.digits[i] : 0) + (i < b.digits.size() ? b.digits[i] : 0);
    r.digits.push_back(d % 10);
    carry = d / 10;
  }
  r.trim();
  return r;
}

Number subtractMagnitudes(const Number& a, const Number& b) {  // |a| >= |b|
  Number r;
  int borrow = 0;
  for (size_t i = 0; i < a.digits.size(); ++i) {
    int d = a.digits[i] - borrow - (i < b.digits.size() ? b.digits[i] : 0);
    borrow = d < 0;
    r.digits.push_back(d < 0 ? d + 10 : d);
  }
  r.trim();
  return r;
}

Number add(const Number& a, const Number& b) {
  if (a.minus == b.minus) {
    Number r = addMagnitudes(a, b);
    r.minus = a.minus;
    return r;
  }
  // With unlike signs the larger magnitude gives the sign. Equal ones give an empty result that
  // may still be marked minus, so the caller has to settle the sign of zero.
  bool aLarger = compareMagnitudes(a, b) >= 0;
  Number r = aLarger ? subtractMagnitudes(a, b) : subtractMagnitudes(b, a);
  r.minus = aLarger ? a.minus : b.minus;
  return r;
}

Number multiply(const Number& a, const Number& b) {
  Number r;
  // The extra place lets the carry loop write to k + 1 at the top. Each column is summed whole
  // before any carry; with at most 31 digits a side it reaches no more than 31 * 81 = 2511, well
  // inside an int.
  r.digits.assign(a.digits.size() + b.digits.size() + 1, 0);
  for (size_t i = 0; i < a.digits.size(); ++i)
    for (size_t j = 0; j < b.digits.size(); ++j) r.digits[i + j] += a.digits[i] * b.digits[j];
  for (size_t k = 0; k + 1 < r.digits.size(); ++k) {
    r.digits[k + 1] += r.digits[k] / 10;
    r.digits[k] %= 10;
  }
  r.trim();
  r.minus = a.minus != b.minus;
  return r;
}

// Long division of magnitudes: quotient and remainder.
std::pair<Number, Number> divide(const Number& a, const Number& b) {
  Number q, rem;
  q.digits.assign(a.digits.size(), 0);
  for (size_t i = a.digits.size(); i-- > 0;) {
    // Brings down the next digit as the new units digit. Without the trim(), leading zeros would
    // make rem look larger than b.
    rem.digits.insert(rem.digits.begin(), a.digits[i]);
    rem.trim();
    int d = 0;
    // A zero divisor would never leave this loop, because no remainder compares as less than zero;
    // the caller must rule it out. For 100 by 3 the steps give the digits 0, 3, 3 and the
    // remainder 1.
    while (compareMagnitudes(rem, b) >= 0) {
      rem = subtractMagnitudes(rem, b);
      ++d;
    }
    q.digits[i] = d;
  }
  q.trim();
  return {q, rem};
}

Number fromField(const Bytes& f) {
  Number n;
  // The last byte gives only its upper half, the units digit; every byte before it gives two, the
  // lower half first. 01 2D yields 2, 1, 0, trimmed to 12, with minus set. Sign codes other than B
  // and D count as plus, with no validity check.
  n.digits.push_back(f.back() >> 4);
  for (size_t i = f.size() - 1; i-- > 0;) {
    n.digits.push_back(f[i] & 0x0F);
    n.digits.push_back(f[i] >> 4);
  }
  n.trim();
  uint8_t sign = f.back() & 0x0F;
  n.minus = sign == 0x0B || sign == 0x0D;
  return n;
}

// The low 2n - 1 digits of a number as an n-byte field with the given sign code.
Bytes toField(const Number& v, size_t n, uint8_t sign) {
  // Digits past the end read as 0, which pads the field on the left; digits beyond its capacity
  // are dropped silently. 12345 in two bytes with sign C gives 34 5C.
  auto digit = [&](size_t i) { return i < v.digits.size() ? v.digits[i] : 0; };
  Bytes f(n);
  f[n - 1] = uint8_t(digit(0) << 4 | sign);
  for (size_t k = 1; k < n; ++k) f[n - 1 - k] = uint8_t(digit(2 * k) << 4 | digit(2 * k - 1));
  return f;
}

bool fits(const Number& v, size_t bytes) { return v.digits.size() <= 2 * bytes - 1; }
uint8_t signOf(const Number& v) { return v.minus && !v.zero() ? 0x0D : 0x0C; }

// What the model expects of one instruction.
struct Expected {
  Bytes first;
  int cc = kUnchanged;
  int exit = kContinues;
};

Expected model(uint8_t op, const Bytes& f1, const Bytes& f2) {
  Number a = fromField(f1), b = fromField(f2);
  size_t n1 = f1.size();
  // Starts as "nothing changed"; each case then replaces only what its instruction alters, so the
  // early breaks of DP leave the first operand as it was.
  Expected e{f1};
  auto arithmeticCC = [](const Number& v) { return v.zero() ? 0 : v.minus ? 1 : 2; };
  switch (op) {
    case AP:
    case SP: {
      if (op == SP) b.minus = !b.minus;
      Number r = add(a, b);
      // The digits that remain after truncation decide the sign: -9 and -1 give -10, which keeps
      // only 0 in one byte and is stored as 0C. Of -17 the 7 remains, and it keeps its minus.
      Number kept = fromField(toField(r, n1, 0x0C));
      e.first = toField(r, n1, kept.zero() ? 0x0C : signOf(r));
      if (!fits(r, n1)) {
        e.cc = 3;
        e.exit = 0x0A;
      } else {
        e.cc = arithmeticCC(r);
      }
      break;
    }
    case CP: {
      int magnitudes = compareMagnitudes(a, b);
      // Plus and minus zero compare equal; testing a is enough, since b has the same magnitude.
      // For two minus numbers the order of the magnitudes turns round: -123 against -124 is high,
      // condition code 2.
      if (magnitudes == 0 && (a.minus == b.minus || a.zero()))
        e.cc = 0;
      else if (a.minus != b.minus)
        e.cc = a.minus ? 1 : 2;
      else
        e.cc = (magnitudes < 0) != a.minus ? 1 : 2;
      break;
    }
    case MP: {
      Number p = multiply(a, b);
      // The truncated product is stored even when the exit is taken: 5 times -1000 leaves 00 0D in
      // two bytes, minus because the full product is not zero.
      e.first = toField(p, n1, signOf(p));
      if (!fits(p, n1)) e.exit = 7;
      break;
    }
    case DP: {
      size_t n2 = f2.size();
      // This check comes before the zero divisor, as in the instruction. It also keeps n1 - n2
      // below from wrapping, the sizes being unsigned.
      if (n1 <= n2) {
        e.exit = 6;
        break;
      }
      if (b.zero()) {
        e.exit = 0x0B;
        break;
      }
      auto [q, rem] = divide(a, b);
      // The quotient gets n1 - n2 bytes: for 300 by 3 with lengths 2 and 1 that is one byte, and
      // 100 does not fit its single digit.
      if (q.digits.size() > 2 * (n1 - n2) - 1) {
        e.exit = 0x0B;
        break;
      }
      // Both signs follow the operands even for zero: -0 by +3 gives 00 0D and 0D. The remainder
      // takes the sign of the dividend.
      Bytes quotient = toField(q, n1 - n2, a.minus != b.minus ? 0x0D : 0x0C);
      Bytes remainder = toField(rem, n2, a.minus ? 0x0D : 0x0C);
      e.first = quotient;
      e.first.insert(e.first.end(), remainder.begin(), remainder.end());
      break;
    }
    case ZAP: {
      uint8_t sign = b.minus ? 0x0D : 0x0C;
      // Unlike AP and SP, a truncated ZAP keeps its minus on zero digits: -80 into one byte is 0D.
      if (!fits(b, n1)) {
        e.first = toField(b, n1, sign);
        e.cc = 3;
        e.exit = 0x0A;
      } else {
        e.first = toField(b, n1, b.zero() ? 0x0C : sign);
        e.cc = arithmeticCC(b);
      }
      break;
    }
  }
  return e;
}

// A field of n bytes with a random number of significant digits and a random valid sign.
Bytes randomField(std::mt19937& rng, size_t n) {
  size_t capacity = 2 * n - 1;
  // Choosing the count of digits first makes zero and short values common, which plain random
  // digits would hardly produce. With the codes B and D a minus zero can come up too.
  size_t significant = std::uniform_int_distribution<size_t>(0, capacity)(rng);
  std::vector<int> digits(capacity, 0);
  for (size_t i = 0; i < significant; ++i)
    digits[i] = std::uniform_int_distribution<int>(0, 9)(rng);
  Number v;
  v.digits = digits;
  v.trim();
  uint8_t sign = uint8_t(std::uniform_int_distribution<int>(0x0A, 0x0F)(rng));
  return toField(v, n, sign);
}

TEST_F(DecimalTest, ReferenceModelOverGeneratedOperands) {
  // The fixed seed makes a failing case come up again under the same number. The standard leaves
  // the distributions' method to the library, so another library may generate other operands.
  std::mt19937 rng(370);
  for (uint8_t op : {AP, SP, CP, MP, DP, ZAP}) {
    int exits = 0, continues = 0;
    for (int k = 0; k < 4000; ++k) {
      size_t n1 = std::uniform_int_distribution<size_t>(1, 16)(rng);
      size_t n2 = std::uniform_int_distribution<size_t>(1, 16)(rng);
      // Free lengths would end many more divisions at the length check. Three in four therefore
      // take n2 from 1 to n1, where equal lengths still give exit 6.
      if (op == DP && k % 4 != 0) n2 = std::uniform_int_distribution<size_t>(1, n1)(rng);
      Bytes f1 = randomField(rng, n1), f2 = randomField(rng, n2);
      SCOPED_TRACE(testing::Message() << std::hex << "op " << int(op) << " case " << std::dec << k);
      place(op, f1, f2);
      setCC(3);
      Expected e = model(op, f1, f2);
      int got = outcome();
      ASSERT_EQ(got, e.exit);
      ASSERT_EQ(get(kFirst, n1), e.first);
      ASSERT_EQ(ccNumber(), e.cc == kUnchanged ? 3 : e.cc);
      ASSERT_EQ(get(kSecond, n2), f2);
      (got == kContinues ? continues : exits)++;
    }
    // The generated operands reach the exits as well as the results.
    EXPECT_GT(continues, 100) << int(op);
    // With valid signs CP has no exit to take, so none is asked for.
    if (op != CP) {
      EXPECT_GT(exits, 100) << int(op);
    }
  }
}

TEST_F(ShiftAndRoundTest, ReferenceModelOverGeneratedShifts) {
  std::mt19937 rng(1985);
  for (int k = 0; k < 4000; ++k) {
    size_t n = std::uniform_int_distribution<size_t>(1, 16)(rng);
    Bytes f = randomField(rng, n);
    unsigned shift = std::uniform_int_distribution<unsigned>(0, 63)(rng);
    unsigned rounding = std::uniform_int_distribution<unsigned>(0, 9)(rng);
    SCOPED_TRACE(testing::Message() << "case " << k << " shift " << shift << " round " << rounding);

    // The model: multiply by a power of ten, or divide by one and round the last digit dropped.
    Number v = fromField(f), r = v;
    bool overflow = false;
    if (shift < 32) {
      // A shifted zero stays empty; zeros inserted into it would count as digits and could look
      // like an overflow.
      if (!v.zero()) r.digits.insert(r.digits.begin(), shift, 0);
      overflow = !fits(r, n);
    } else {
      size_t right = 64 - shift;
      // The last digit to leave is at right - 1. Past the number's end it is 0, and with a
      // rounding digit of at most 9 nothing is then added.
      int dropped = right <= v.digits.size() ? v.digits[right - 1] : 0;
      r.digits.erase(r.digits.begin(), r.digits.begin() + std::min(right, r.digits.size()));
      if (dropped + int(rounding) >= 10) r = addMagnitudes(r, Number{{1}, false});
      r.minus = v.minus;
    }
    Number kept = fromField(toField(r, n, 0x0C));
    // A result left with zero digits by overflow keeps its minus: -100 left 2 in two bytes gives
    // 00 0D. A right shift that ends in zero becomes plus.
    Bytes after = toField(r, n, overflow || !kept.zero() ? (v.minus ? 0x0D : 0x0C) : 0x0C);
    int cc = overflow ? 3 : kept.zero() ? 0 : v.minus ? 1 : 2;

    srp(f, uint16_t(0x1000 + shift), rounding);  // only the low six bits count
    setCC(3);
    ASSERT_EQ(outcome(), overflow ? 0x0A : kContinues);
    ASSERT_EQ(get(kFirst, n), after);
    ASSERT_EQ(ccNumber(), cc);
  }
}

}  // namespace
}  // namespace vmtest
