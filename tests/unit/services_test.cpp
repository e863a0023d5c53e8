// The SVC dispatcher and the service group 0-22: the three groups and the undefined numbers,
// the instruction address and length every service leaves, program end, the program trace
// point, free storage, translation, the instruction counter's address and the clock.
#include <string>
#include <vector>

#include "machine_fixture.h"

namespace vmtest {
namespace {

constexpr uint16_t kAt = 0x2000;  // where the SVC lies

class ServicesTest : public MachineTest {
 protected:
  // Lays a two-byte SVC at kAt and runs that one instruction. The result is kAt + 2 when the
  // service returns to the program, or an exitAt() value when it ends the run.
  uint32_t svc(uint8_t number) {
    code(kAt, {0x0A, number});
    return step();
  }
};

// The rows are the edges of the two gaps, 23 to 127 and 237 to 255. The trace shows that the
// refusal comes from inside a group: 23 and 127 pass MMS, 237 and 255 pass CPM, and all four end
// at SVE. The 13 in the name is hexadecimal.
TEST_F(ServicesTest, UndefinedNumbersEndTheRunWithCode13) {
  struct Case {
    uint8_t number;
    const char* trace;
  } cases[] = {
      {23, "IFL@800C SVC@8700 MMS@8706 SVE@8708"},
      {127, "IFL@800C SVC@8700 MMS@8706 SVE@8708"},
      {237, "IFL@800C SVC@8700 CPM@8702 SVE@8708"},
      {255, "IFL@800C SVC@8700 CPM@8702 SVE@8708"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.number));
    recordTrace();
    EXPECT_EQ(svc(c.number), exitAt(0x13, kAt + 2));
    EXPECT_EQ(traceNames(tracePassed()), c.trace);
  }
}

// Takes the lowest and highest number of each range: 0 and 22 go through MMS, 128 and 199 through
// I86, 200 and 236 through CPM.
TEST_F(ServicesTest, EachGroupIsReachedFromItsRange) {
  struct Case {
    uint8_t number;
    const char* trace;
  } cases[] = {
      {0, "IFL@800C SVC@8700 MMS@8706 M00@8780"},
      {22, "IFL@800C SVC@8700 MMS@8706 M22@87A8 OT1@87CA OT2@87CC"},
      {128, "IFL@800C SVC@8700 I86@8704 IT1@870A IT2@870C"},
      {199, "IFL@800C SVC@8700 I86@8704 IT1@870A IT2@870C"},
      {200, "IFL@800C SVC@8700 CPM@8702 C00@870E"},
      {236, "IFL@800C SVC@8700 CPM@8702 CXX@8724"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.number));
    recordTrace();
    svc(c.number);
    EXPECT_EQ(traceNames(tracePassed()), c.trace);
  }
}

TEST_F(ServicesTest, ServicesSeeTheAddressPastTheSvcAndALengthOf2) {
  for (uint8_t number : {16, 130, 211}) {
    SCOPED_TRACE(int(number));
    // Plants a wrong length, so that the 2 found afterwards must have been stored by this call.
    // The three numbers take one service from each group.
    vm::setInstructionLength(s(), 6);
    EXPECT_EQ(svc(number), kAt + 2u);
    EXPECT_EQ(vm::rbByte(s(), vm::rb::kInstructionLength), 2);
    EXPECT_EQ(vm::rawLe16(s() + vm::kCommInstructionAddressWord), kAt + 2);
  }
}

TEST_F(ServicesTest, SvcZeroIsANormalEnd) { EXPECT_EQ(svc(0), exitAt(0, kAt + 2)); }

TEST_F(ServicesTest, GetStorage) {
  struct Case {
    const char* what;
    uint16_t length;
    uint32_t r0, r1, r2;
  } cases[] = {
      {"granted, length rounded up", 5, 0xABCDEF00, 0x55550008, 0x66661000},
      {"length 0 fails without looking", 0, 0xABCDEF01, 0x55550000, 0x66667777},
      {"too large: R1 the largest size", 0x104, 0xABCDEF01, 0x55550100, 0x66667777},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    machine->upperBlockPrepared = true;
    // Builds the free queue anew for each row, as a granted request changes it: one block at
    // 0x1000 with link 0 and size 0x100. A request for 5 bytes is rounded up to 8 and gets 0x1000
    // in the low half of R2; 0x104 does not fit, so R1 reports 0x100.
    vm::putLe16(s(), vm::kQueueAnchor, 0x1000);
    vm::putLe16(s(), 0x1000, 0);
    vm::putLe16(s(), 0x1002, 0x100);
    setR(0, 0xABCDEFFF);
    setR(1, 0x55550000 | c.length);
    setR(2, 0x66667777);
    setCC(2);
    EXPECT_EQ(svc(10), kAt + 2u);
    EXPECT_EQ(r(0), c.r0);
    EXPECT_EQ(r(1), c.r1);
    EXPECT_EQ(r(2), c.r2);
    EXPECT_EQ(cc(), vm::kCC2);
  }
}

// The 16 bytes freed at 0x1000 end where the free block at 0x1010 begins, so the two join and the
// size at 0x1002 becomes 0x10 + 0x10 = 0x20. The second pass depends on the state the first one
// left: it gets code 1 in R0 and must not add to the size.
TEST_F(ServicesTest, FreeStorage) {
  machine->upperBlockPrepared = true;
  vm::putLe16(s(), vm::kQueueAnchor, 0x1010);
  vm::putLe16(s(), 0x1010, 0);
  vm::putLe16(s(), 0x1012, 0x10);
  struct Case {
    uint16_t address, length;
    uint8_t r0;
  } cases[] = {{0x1000, 16, 0}, {0x1000, 16, 1}};  // the second time it is already free
  for (const Case& c : cases) {
    setR(0, 0x12345678);
    setR(1, c.length);
    setR(2, 0xFFFF0000 | c.address);
    EXPECT_EQ(svc(11), kAt + 2u);
    EXPECT_EQ(r(0), 0x12345600u | c.r0);
  }
  EXPECT_EQ(vm::fetchLe16(s(), 0x1002), 0x20);
}

// The service number alone sets the direction. The two are not inverses on every byte: SVC 12
// leaves 0xC1 as it is, while SVC 13 turns it into 'A'.
TEST_F(ServicesTest, TranslateServicesIgnoreTheConsoleOption) {
  struct Case {
    const char* what;
    uint8_t number, option;
    uint16_t at, length;
    std::vector<uint8_t> before, after;
  } cases[] = {
      {"SVC 12, ASCII to EBCDIC", 12, 0, 0x3000, 3, {'a', 0xC1, '$'}, {0x81, 0xC1, 0x5B}},
      {"SVC 13, EBCDIC to ASCII", 13, 1, 0x3000, 3, {0x81, 0xC1, 0x5B}, {'a', 'A', '$'}},
      {"length 0", 13, 1, 0x3000, 0, {0x81}, {0x81}},
      {"no store check", 12, 0, 0xC000, 1, {'0'}, {0xF0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vm::rbByte(s(), vm::rb::kEbcdicConsole) = c.option;
    for (size_t i = 0; i < c.before.size(); ++i) s()[c.at + i] = c.before[i];
    setR(0, 0x123456FF);
    setR(1, 0xAAAA0000 | c.at);
    setR(2, 0xBBBB0000 | c.length);
    EXPECT_EQ(svc(c.number), kAt + 2u);
    for (size_t i = 0; i < c.after.size(); ++i) EXPECT_EQ(peek(uint16_t(c.at + i)), c.after[i]);
    EXPECT_EQ(r(0), 0x12345600u);
  }
}

TEST_F(ServicesTest, LocateTheInstructionCounter) {
  setR(1, 0xDEAD0000);
  svc(16);
  EXPECT_EQ(r(1), 0xDEAD8149u);
}

TEST_F(ServicesTest, DateAndTime) {
  // All ones beforehand expose a byte the service fails to store, such as the zero at the low end
  // of R2. Each field is a binary byte: 0x0D050932 is 13, 5, 9 and 0x32 = 50 hundredths.
  setR(0, 0xFFFFFFFF);
  setR(1, 0xFFFFFFFF);
  setR(2, 0xFFFFFFFF);
  setCC(1);
  EXPECT_EQ(svc(18), kAt + 2u);
  EXPECT_EQ(r(1), 1985u);
  EXPECT_EQ(r(2), 0x07040400u);  // July, 4th, Thursday
  EXPECT_EQ(r(0), 0x0D050932u);  // 13:05:09.50
  EXPECT_EQ(cc(), vm::kCC1);
}

class ProgramTracePoint : public ServicesTest {
 protected:
  // SVC 9 with its ID and filler at kAt.
  uint32_t passId(std::vector<uint8_t> id, uint8_t option) {
    vm::rbByte(s(), vm::rb::kEbcdicConsole) = option;
    // The ID lies in line behind the SVC: 2 bytes of instruction, 3 of ID and 1 of filler, so the
    // program resumes at kAt + 6, again on a halfword boundary.
    poke(kAt, {0x0A, 0x09, id[0], id[1], id[2], 0x00});
    machine->instructionAddress = kAt;
    return step();
  }
  vm::TraceControl& control() { return machine->trace.control; }
};

TEST_F(ProgramTracePoint, SwitchIdsWorkInBothCharacterSets) {
  struct Case {
    const char* what;
    std::vector<uint8_t> id;
    uint8_t option;
  } cases[] = {
      {"ASCII", {'O', 'N', ' '}, 0},
      {"EBCDIC", {0xD6, 0xD5, 0x40}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    control().traceMode = vm::TraceMode::Quiet;
    EXPECT_EQ(passId(c.id, c.option), kAt + 6u);
    EXPECT_EQ(control().traceMode, vm::TraceMode::Trace);
    for (unsigned i = 0; i < 3; ++i)
      EXPECT_EQ(peek(kAt + 2 + i), c.id[i]);  // as the program wrote it
    // The point is recorded at the ID's address, for both addresses.
    const vm::TraceTable& t = machine->trace.table;
    // `next` is the slot to be filled next, so the newest entry lies one before it. Adding the
    // table size first keeps the index from falling below 0 when `next` is 0.
    const vm::TraceTableEntry& e =
        t.entries[(t.next + vm::kTraceTableEntries - 1) % vm::kTraceTableEntries];
    EXPECT_EQ(e.location, kAt + 2);
    EXPECT_EQ(e.instructionAddress, kAt + 2);
  }
}

// In the 370 view a killed point removes itself: the SVC and the first two ID bytes become 07 00
// 47 00, and the last two bytes serve as the address field of the BC. In the EBCDIC row the third
// byte goes in as 0xC3 and is found as ASCII 'C'.
TEST_F(ProgramTracePoint, KillModeInThe370ViewRewritesThePlaceAsNoOperations) {
  struct Case {
    const char* what;
    vm::DebugView view;
    uint8_t option;
    std::vector<uint8_t> id, after;
  } cases[] = {
      {"Z86 view: left in place",
       vm::DebugView::Z86,
       1,
       {0xC1, 0xC2, 0xC3},
       {0x0A, 0x09, 0xC1, 0xC2, 0xC3, 0x00}},
      {"370 view, ASCII",
       vm::DebugView::S370,
       0,
       {'A', 'B', 'C'},
       {0x07, 0x00, 0x47, 0x00, 'C', 0x00}},
      {"370 view, EBCDIC: the third character stays as the handling left it",
       vm::DebugView::S370,
       1,
       {0xC1, 0xC2, 0xC3},
       {0x07, 0x00, 0x47, 0x00, 'C', 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    control().debugView = c.view;
    control().killMode = true;
    control().traceMode = vm::TraceMode::Quiet;
    EXPECT_EQ(passId(c.id, c.option), kAt + 6u);
    for (unsigned i = 0; i < 6; ++i) EXPECT_EQ(peek(kAt + i), c.after[i]) << i;
  }
  // The rewritten place runs as BCR 0,0 and BC 0 without a service call.
  machine->instructionAddress = kAt;
  // Storage still holds the last row's bytes. Mask 0 never branches, so the 2-byte BCR and the
  // 4-byte BC fall through to kAt + 6, where the service call resumed as well.
  EXPECT_EQ(step(), kAt + 2u);
  EXPECT_EQ(step(), kAt + 6u);
}

}  // namespace
}  // namespace vmtest
