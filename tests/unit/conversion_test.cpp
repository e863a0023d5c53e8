// PACK and UNPK with truncation, padding and operands in place; CVB's range rule and sign
// handling; CVD of the extreme values; the store checks.
#include "storage_operands_fixture.h"

namespace vmtest {
namespace {

constexpr uint16_t kFirst = 0x0400;
constexpr uint16_t kSecond = 0x0500;
constexpr uint8_t PACK = 0xF2, UNPK = 0xF3;

class ConversionTest : public StorageOperandsTest {
 protected:
  // An RX instruction at kAt: R1 = 5, no index, address `at` through base register 13.
  void rx(uint8_t op, uint16_t at) {
    setR(13, at);
    code(kAt, {op, 0x50, 0xD0, 0x00});
  }
};

TEST_F(ConversionTest, PackAndUnpackFillAndTruncate) {
  struct Case {
    const char* name;
    uint8_t op;
    Bytes second;
    size_t length1;
    Bytes result;
  } cases[] = {
      {"PACK into three", PACK, {0xF1, 0xF2, 0xF3, 0xF4, 0xC5}, 3, {0x12, 0x34, 0x5C}},
      {"PACK into two", PACK, {0xF1, 0xF2, 0xF3, 0xF4, 0xC5}, 2, {0x34, 0x5C}},
      {"PACK into five", PACK, {0xF1, 0xF2, 0xF3, 0xF4, 0xC5}, 5, {0x00, 0x00, 0x12, 0x34, 0x5C}},
      {"PACK of one byte", PACK, {0xF1}, 1, {0x1F}},
      {"PACK ignores zones", PACK, {0x31, 0x42, 0xA3, 0x04}, 3, {0x01, 0x23, 0x40}},
      {"PACK of sixteen bytes",
       PACK,
       Bytes(16, 0xF9),
       9,
       {0x09, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9F}},
      {"UNPK into five", UNPK, {0x12, 0x34, 0x5C}, 5, {0xF1, 0xF2, 0xF3, 0xF4, 0xC5}},
      {"UNPK into seven", UNPK, {0x12, 0x34, 0x5C}, 7, {0xF0, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xC5}},
      {"UNPK into three", UNPK, {0x12, 0x34, 0x5C}, 3, {0xF3, 0xF4, 0xC5}},
      {"UNPK into four", UNPK, {0x12, 0x34, 0x5C}, 4, {0xF2, 0xF3, 0xF4, 0xC5}},
      {"UNPK of one byte", UNPK, {0x5D}, 1, {0xD5}},
      {"UNPK into sixteen",
       UNPK,
       {0x98, 0x76, 0x54, 0x32, 0x1F},
       16,
       {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF9, 0xF8, 0xF7, 0xF6, 0xF5, 0xF4, 0xF3, 0xF2,
        0xF1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put(kFirst, Bytes(16, 0xEE));
    put(kSecond, c.second);
    setCC(1);
    ss2(c.op, unsigned(c.length1), unsigned(c.second.size()), kFirst, kSecond);
    runs();
    EXPECT_EQ(get(kFirst, c.length1 + 1), [&] {
      Bytes b = c.result;
      b.push_back(c.length1 < 16 ? 0xEE : 0x00);
      return b;
    }());
    EXPECT_EQ(get(kSecond, c.second.size()), c.second);
    EXPECT_EQ(cc(), vm::kCC1);
  }
}

TEST_F(ConversionTest, PackAndUnpackWorkInPlace) {
  put(kFirst, {0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xC8});
  ss2(PACK, 8, 8, kFirst, kFirst);
  runs();
  EXPECT_EQ(get(kFirst, 8), (Bytes{0x00, 0x00, 0x00, 0x01, 0x23, 0x45, 0x67, 0x8C}));

  put(kFirst, {0x12, 0x34, 0x5C, 0xEE, 0xEE});
  ss2(UNPK, 5, 3, kFirst, kFirst);
  runs();
  EXPECT_EQ(get(kFirst, 5), (Bytes{0xF1, 0xF2, 0xF3, 0xF4, 0xC5}));

  // The result reaches the source byte 0x12 before it is fetched: its left half is the F3
  // stored there, and the digits 1 and 2 are lost.
  put(kFirst, {0xEE, 0xEE, 0x12, 0x34, 0x5C});
  ss2(UNPK, 5, 3, kFirst, kFirst + 2);
  runs();
  EXPECT_EQ(get(kFirst, 5), (Bytes{0xFF, 0xF3, 0xF3, 0xF4, 0xC5}));
}

TEST_F(ConversionTest, PackOfOverlappingOperands) {
  // A first operand that ends at or right of the second's last byte packs the second as it
  // was; one that ends inside it, left of its last byte, packs the halves it has stored there.
  struct Case {
    const char* name;
    uint16_t at1;
    unsigned n1;
    Bytes after;  // from kFirst; the second operand is the four bytes there
  } cases[] = {
      {"first ends right of the second", kFirst + 2, 3, {0xF1, 0xF2, 0x01, 0x23, 0x4C}},
      {"first ends at the second's last byte", kFirst + 1, 3, {0xF1, 0x01, 0x23, 0x4C, 0xEE}},
      {"first ends inside the second", kFirst, 3, {0x01, 0x2C, 0x4C, 0xC4, 0xEE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put(kFirst, {0xF1, 0xF2, 0xF3, 0xC4, 0xEE});
    ss2(PACK, c.n1, 4, c.at1, kFirst);
    runs();
    EXPECT_EQ(get(kFirst, 5), c.after);
  }
}

TEST_F(ConversionTest, PackAndUnpackWrapTheirOperands) {
  put(0xFFFE, {0xF1, 0xF2});
  put(0x0000, {0xC3});
  ss2(PACK, 2, 3, kFirst, 0xFFFE);
  runs();
  EXPECT_EQ(get(kFirst, 2), (Bytes{0x12, 0x3C}));

  put(0xFFFF, {0x12});
  put(0x0000, {0x3C});
  ss2(UNPK, 3, 2, kFirst, 0xFFFF);
  runs();
  EXPECT_EQ(get(kFirst, 3), (Bytes{0xF1, 0xF2, 0xC3}));
}

TEST_F(ConversionTest, CvbConvertsAndAppliesTheRangeRule) {
  struct Case {
    uint64_t doubleword;
    uint32_t r5;  // afterwards
    int exit;     // 0: continues
  } cases[] = {
      {0x000000000012345C, 12345, 0},
      {0x000000000012345D, uint32_t(-12345), 0},
      {0x000000000000000D, 0, 0},
      {0x000002147483648D, 0x80000000, 0},
      {0x000002147483647F, 0x7FFFFFFF, 0},
      {0x000002147483648C, 0x80000000, 9},
      {0x000002147483649D, 0x7FFFFFFF, 9},
      {0x999999999999999C, uint32_t(999999999999999ull), 9},
      {0x999999999999999B, uint32_t(-999999999999999ll), 9},
      {0x000000000000012E, 12, 0},
      {0x000000000000012A, 12, 0},
      {0x000000000000012B, uint32_t(-12), 0},
      {0x0000000000000A0C, 100, 0},  // a digit code 0xA counts as ten
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.doubleword);
    pokeBe32(kFirst, uint32_t(c.doubleword >> 32));
    pokeBe32(kFirst + 4, uint32_t(c.doubleword));
    setR(5, 0xDEADBEEF);
    setCC(2);
    rx(0x4F, kFirst);
    if (c.exit)
      EXPECT_EQ(step(), exitAt(uint8_t(c.exit), kAt + 4));
    else
      EXPECT_EQ(step(), kAt + 4u);
    EXPECT_EQ(r(5), c.r5);
    EXPECT_EQ(cc(), vm::kCC2);
  }
}

TEST_F(ConversionTest, CvbWithAnInvalidSignKeepsTheRegister) {
  for (uint8_t sign = 0; sign <= 9; ++sign) {
    pokeBe32(kFirst, 0);
    pokeBe32(kFirst + 4, 0x00012340u | sign);
    setR(5, 0xDEADBEEF);
    rx(0x4F, kFirst);
    EXPECT_EQ(step(), exitAt(7, kAt + 4));
    EXPECT_EQ(r(5), 0xDEADBEEFu);
  }
}

TEST_F(ConversionTest, CvbReadsADoublewordThatWraps) {
  put(0xFFFC, {0x00, 0x00, 0x00, 0x00});
  put(0x0000, {0x00, 0x00, 0x98, 0x7D});
  rx(0x4F, 0xFFFC);
  EXPECT_EQ(step(), kAt + 4u);
  EXPECT_EQ(r(5), uint32_t(-987));
}

TEST_F(ConversionTest, CvdConvertsEveryRegisterValue) {
  struct Case {
    uint32_t r5;
    uint64_t doubleword;
  } cases[] = {
      {0, 0x000000000000000C},
      {uint32_t(-1), 0x000000000000001D},
      {0x80000000, 0x000002147483648D},
      {0x7FFFFFFF, 0x000002147483647C},
      {12345, 0x000000000012345C},
      {uint32_t(-1000000000), 0x000001000000000D},
      {99999999, 0x000000099999999C},
      {100000000, 0x000000100000000C},
      {uint32_t(-999999999), 0x000000999999999D},
      {0x80000001, 0x000002147483647D},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.r5);
    setR(5, c.r5);
    setCC(1);
    rx(0x4E, kFirst + 1);
    EXPECT_EQ(step(), kAt + 4u);
    EXPECT_EQ((uint64_t(peekBe32(kFirst + 1)) << 32) | peekBe32(kFirst + 5), c.doubleword);
    EXPECT_EQ(r(5), c.r5);
    EXPECT_EQ(cc(), vm::kCC1);
  }
}

TEST_F(ConversionTest, CvdChecksBothEndsOfTheDoubleword) {
  for (uint16_t at : {uint16_t(0x807A), uint16_t(0x00F8), uint16_t(0xFFE9)}) {
    SCOPED_TRACE(testing::Message() << std::hex << at);
    put(at, Bytes(8, 0xEE));
    setR(5, 7);
    rx(0x4E, at);
    EXPECT_EQ(step(), exitAt(4, kAt + 4));
    EXPECT_EQ(get(at, 8), Bytes(8, 0xEE));
  }
  rx(0x4E, 0x8076);
  EXPECT_EQ(step(), kAt + 4u);
  EXPECT_EQ(get(0x8076, 8), (Bytes{0, 0, 0, 0, 0, 0, 0, 0x7C}));
}

}  // namespace
}  // namespace vmtest
