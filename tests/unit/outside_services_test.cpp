// SVC 19 and 20 over MS-DOS's memory arena, MVCS and MVCP into the memory they hand out, and
// SVC 21 and 22 over the port bus with its CMOS clock and port log.
#include <string>
#include <vector>

#include "dos/memory_arena.h"
#include "machine_fixture.h"

namespace vmtest {
namespace {

constexpr uint16_t kAt = 0x2000;

class OutsideServicesTest : public MachineTest {
 protected:
  OutsideServicesTest() {
    vm::layMemoryArena(vm::RealMemory{machine->memory}, vm::kStorageParagraph);
  }
  void svc(uint8_t number) {
    code(kAt, {0x0A, number});
    EXPECT_EQ(step(), kAt + 2u);
  }
};

// One run of requests, each on the arena the ones before it left.
TEST_F(OutsideServicesTest, AllocateAndFreeOnTheArena) {
  struct Case {
    const char* what;
    uint8_t svc;
    uint32_t r1, r2;  // inputs (R2 the size for 19, R1 the address for 20)
    uint32_t r0After, r1After, r2After;
  } cases[] = {
      {"100 bytes: 6 paragraphs after the shrink to 64 KiB", 19, 0, 100, 0, 0x20010, 96},
      {"more than is free: the largest block", 19, 0, 0x80000, 8, 0, 0x7FF80},
      {"exactly the largest", 19, 0, 0x7FF80, 0, 0x20080, 0x7FF80},
      {"nothing left", 19, 0, 16, 8, 0, 0},
      {"free the first", 20, 0x20010, 0, 0, 0x20010, 0},
      {"first fit takes the freed block", 19, 0, 32, 0, 0x20010, 32},
      {"free what is no block", 20, 0x30000, 0, 9, 0x30000, 0},
      {"free the large one", 20, 0x20080, 0, 0, 0x20080, 0},
      {"the freed blocks are joined", 19, 0, 0x7FF80 + 48, 0, 0x20040, 0x7FFB0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setR(0, 0xFFFFFFFF);
    setR(1, c.r1);
    setR(2, c.r2);
    svc(c.svc);
    EXPECT_EQ(r(0), c.r0After);
    EXPECT_EQ(r(1), c.r1After);
    if (c.svc == 19) {
      EXPECT_EQ(r(2), c.r2After);
    }
  }
}

TEST_F(OutsideServicesTest, ABrokenArenaGivesError7) {
  setR(2, 64);
  svc(19);
  ASSERT_EQ(r(0), 0u);
  machine->memory[r(1) - 16 + 4 * 16 + 16] = 'X';  // the free block after the 4 paragraphs
  setR(2, 64);
  svc(19);
  EXPECT_EQ(r(0), 7u);
}

TEST_F(OutsideServicesTest, TheServicesPassTheirPoints) {
  recordTrace();
  setR(2, 100);
  svc(19);
  EXPECT_EQ(traceNames(tracePassed()),
            "IFL@800C SVC@8700 MMS@8706 M19@87A2 SB1@87BA SB2@87BC AB1@87BE AB2@87C0");
  recordTrace();
  svc(20);
  EXPECT_EQ(traceNames(tracePassed()), "IFL@800C SVC@8700 MMS@8706 M20@87A4 DB1@87C2 DB2@87C4");
}

// MVCS moves eight bytes into the block SVC 19 handed out, MVCP brings them back.
TEST_F(OutsideServicesTest, MvcsAndMvcpReachTheAllocatedMemory) {
  setR(2, 100);
  svc(19);
  ASSERT_EQ(r(0), 0u);
  uint32_t block = r(1);
  poke(0x0F00, {1, 2, 3, 4, 5, 6, 7, 8});
  setR(4, 8);
  setR(5, block);
  code(kAt, {0xDB, 0x45, 0x00, 0x00, 0x0F, 0x00});  // MVCS 0(4),X'F00',5
  EXPECT_EQ(step(), kAt + 6u);
  for (unsigned k = 0; k < 8; ++k) EXPECT_EQ(machine->memory[block + k], k + 1) << k;
  code(kAt, {0xDA, 0x45, 0x0E, 0x00, 0x00, 0x00});  // MVCP X'E00'(4),0,5
  EXPECT_EQ(step(), kAt + 6u);
  for (unsigned k = 0; k < 8; ++k) EXPECT_EQ(peek(uint16_t(0x0E00 + k)), k + 1) << k;
}

// The clock reads 4 July 1985, a Thursday, 13:05:09.
TEST_F(OutsideServicesTest, TheCmosClockAndThePorts) {
  struct Case {
    const char* what;
    uint8_t index;
    int write;  // -1: none; else written to 0x71 first
    uint32_t r0;
  } cases[] = {
      {"seconds", 0x00, -1, 0x09},
      {"minutes", 0x02, -1, 0x05},
      {"hours", 0x04, -1, 0x13},
      {"weekday, Sunday 1", 0x06, -1, 0x05},
      {"day", 0x07, -1, 0x04},
      {"month", 0x08, -1, 0x07},
      {"year", 0x09, -1, 0x85},
      {"century", 0x32, -1, 0x19},
      {"status B: 24 hours, BCD", 0x0B, -1, 0x02},
      {"the clock ignores writes", 0x00, 0x45, 0x09},
      {"CMOS memory keeps a byte", 0x20, 0x5A, 0x5A},
      {"the NMI bit is not part of the index", 0x84, -1, 0x13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setR(1, 0x12340070);
    setR(0, c.index);
    svc(22);
    if (c.write >= 0) {
      setR(1, 0x71);
      setR(0, uint32_t(c.write));
      svc(22);
    }
    setR(0, 0xAABBCCDD);
    setR(1, 0x00000071);
    svc(21);
    EXPECT_EQ(r(0), c.r0);
  }
  setR(0, 0xAABBCCDD);
  setR(1, 0xFFFF0060);
  svc(21);
  EXPECT_EQ(r(0), 0xFFu) << "another port reads 0xFF, bits 0-23 zero";
}

TEST_F(OutsideServicesTest, ThePortLogRecordsEveryAccess) {
  ScriptedPrinter log;
  host.portLog = &log;
  recordTrace();
  setR(1, 0x70);
  setR(0, 0x04);
  svc(22);
  EXPECT_EQ(traceNames(tracePassed()), "IFL@800C SVC@8700 MMS@8706 M22@87A8 OT1@87CA OT2@87CC");
  recordTrace();
  setR(1, 0x71);
  svc(21);
  EXPECT_EQ(traceNames(tracePassed()), "IFL@800C SVC@8700 MMS@8706 M21@87A6 IN1@87C6 IN2@87C8");
  setR(1, 0x3F8);
  svc(21);
  EXPECT_EQ(log.output, "OUT 0070 04\nIN  0071 13\nIN  03F8 FF\n");
}

}  // namespace
}  // namespace vmtest
