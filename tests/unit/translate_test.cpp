// TR and TRT: table addressing with wrap-around, a table that overlaps the field, the store
// check of TR, and TRT's register update in both addressing modes.
#include "storage_operands_fixture.h"

namespace vmtest {
namespace {

using vm::kCC0;
using vm::kCC1;
using vm::kCC2;

class TranslateTest : public StorageOperandsTest {
 protected:
  // A table at `at` whose entry for b is b + 1.
  void successorTable(uint16_t at) {
    for (int b = 0; b < 256; ++b) s()[uint16_t(at + b)] = uint8_t(b + 1);
  }
};

TEST_F(TranslateTest, TrTranslatesEveryByteThroughTheTable) {
  successorTable(0x1000);
  for (int i = 0; i < 256; ++i) s()[0x0400 + i] = uint8_t(255 - i);
  setCC(2);
  ss(0xDC, 255, 0x0400, 0x1000);
  runs();
  for (int i = 0; i < 256; ++i) ASSERT_EQ(peek(0x0400 + i), uint8_t(256 - i)) << i;
  EXPECT_EQ(peek(0x0500), 0);
  EXPECT_EQ(cc(), kCC2);
}

TEST_F(TranslateTest, TableEntriesWrapAtTheTopOfStorage) {
  s()[0xFFF0] = 0xAA;
  s()[0x0010] = 0xBB;
  put(0x0400, {0x00, 0x20});
  ss(0xDC, 1, 0x0400, 0xFFF0);
  runs();
  EXPECT_EQ(get(0x0400, 2), (Bytes{0xAA, 0xBB}));
}

TEST_F(TranslateTest, ATableOverlappingTheFieldSeesTranslatedBytes) {
  // The table starts at the field: the entry for b is the field's byte b as it is by then.
  put(0x0400, {0x01, 0x00, 0x03, 0x02});
  ss(0xDC, 3, 0x0400, 0x0400);
  runs();
  EXPECT_EQ(get(0x0400, 4), (Bytes{0x00, 0x00, 0x02, 0x02}));
}

TEST_F(TranslateTest, TrChecksTheFieldBeforeTranslating) {
  successorTable(0x1000);
  put(0x807C, {1, 2});
  ss(0xDC, 2, 0x807C, 0x1000);  // last byte 0x807E
  fails(4);
  EXPECT_EQ(get(0x807C, 2), (Bytes{1, 2}));
  ss(0xDC, 1, 0x807C, 0x1000);
  runs();
  EXPECT_EQ(get(0x807C, 2), (Bytes{2, 3}));
}

TEST_F(TranslateTest, TrtFindsTheFirstNonzeroEntry) {
  struct Case {
    const char* name;
    Bytes field;  // at 0x0300; the table has 0x77 for 0x42 and 0x11 for 0x43
    bool mode31;
    uint32_t r1, r2;
    uint8_t cc;
  } cases[] = {
      {"second byte", {0x41, 0x42, 0x43}, false, 0xAA000301, 0x11223377, kCC1},
      {"last byte", {0x41, 0x41, 0x42}, false, 0xAA000302, 0x11223377, kCC2},
      {"31-bit mode", {0x41, 0x42, 0x43}, true, 0x00000301, 0x11223377, kCC1},
      {"one byte", {0x43}, false, 0xAA000300, 0x11223311, kCC2},
      {"none", {0x41, 0x41, 0x41}, false, 0xAABBCCDD, 0x11223344, kCC0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int b = 0; b < 256; ++b) s()[0x1000 + b] = 0;
    s()[0x1042] = 0x77;
    s()[0x1043] = 0x11;
    put(0x0300, c.field);
    setR(1, 0xAABBCCDD);
    setR(2, 0x11223344);
    vm::stateFlags(s()) = c.mode31 ? vm::kMode31 : 0;
    setCC(3);
    ss(0xDD, uint8_t(c.field.size() - 1), 0x0300, 0x1000);
    runs();
    EXPECT_EQ(r(1), c.r1);
    EXPECT_EQ(r(2), c.r2);
    EXPECT_EQ(cc(), c.cc);
    EXPECT_EQ(get(0x0300, c.field.size()), c.field);
  }
}

TEST_F(TranslateTest, TrtScansAFieldThatWrapsAndStoresNothing) {
  for (int b = 0; b < 256; ++b) s()[0x9000 + b] = 0;
  s()[0x9000 + 0x5B] = 0x01;
  put(0xFFFE, {0x40, 0x40});
  put(0x0000, {0x40, 0x5B});
  setR(1, 0);
  ss(0xDD, 3, 0xFFFE, 0x9000);
  runs();
  EXPECT_EQ(r(1), 0x0001u);
  EXPECT_EQ(r(2) & 0xFF, 0x01u);
  EXPECT_EQ(cc(), kCC2);
}

}  // namespace
}  // namespace vmtest
