// The 8086 interpreter where the recorded cases do not reach: the string moves (absent from
// the recorded subset), the host trap and the bus, interrupts through the vector table, and the
// run's count and stop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "i8086/processor.h"

namespace vmtest {
namespace {

using namespace vm::i8086;

// The tests put machine code at the start of the code segment of a plain byte vector, set
// registers by hand, and execute it with step for one instruction or run for a limited number.
// They then compare registers, memory and the text log kept by the bus, which stands for ports and
// host traps. GoogleTest builds a new fixture for each test, but the rows of a table share one, so
// the loops reset the instruction pointer and whatever else a row depends on.
constexpr uint16_t kCodeSegment = 0x1000;

// Numbers are logged in decimal: port 0x71 shows as "in 113". The log is kept in call order, so it
// also proves the order of the two halves of a word access.
struct RecordingBus final : Bus {
  std::vector<std::string> log;
  uint8_t inValue = 0x5A;
  bool stopOnTrap = true;
  uint8_t in(uint16_t port) override {
    log.push_back("in " + std::to_string(port));
    return inValue;
  }
  void out(uint16_t port, uint8_t v) override {
    log.push_back("out " + std::to_string(port) + "=" + std::to_string(v));
  }
  void trap(Processor& p, uint8_t number) override {
    // The log line takes ip as it stands during the call, which shows whether the interpreter has
    // already moved past the instruction.
    log.push_back("trap " + std::to_string(number) + " ip " + std::to_string(p.ip));
    // This value lets a test see that a register changed by the host survives the return to the
    // interpreter.
    p.regs[AX] = 0x1234;
    if (stopOnTrap) p.stop = true;
  }
};

class I8086Test : public ::testing::Test {
 protected:
  std::vector<uint8_t> memory = std::vector<uint8_t>(kMemorySize);
  RecordingBus bus;
  Processor p;
  I8086Test() {
    // The processor keeps a raw pointer into the vector, so a test may refill the memory but must
    // not resize it.
    p.memory = memory.data();
    p.bus = &bus;
    p.sregs[CS] = kCodeSegment;
    p.sregs[SS] = 0x5000;
    p.regs[SP] = 0x0100;
  }
  // Writes at the current ip without moving it, and in kCodeSegment whatever CS holds. Set ip
  // first, since a later step starts at the same place.
  void code(std::initializer_list<uint8_t> bytes) {
    uint16_t at = p.ip;
    for (uint8_t b : bytes) memory[linear(kCodeSegment, at++)] = b;
  }
  uint8_t& at(uint16_t seg, uint16_t off) { return memory[linear(seg, off)]; }
};

TEST_F(I8086Test, StringMoves) {
  struct Case {
    const char* name;
    std::vector<uint8_t> code;
    uint16_t cx, si, di;
    bool down;
    uint16_t cxAfter, siAfter, diAfter;
    // With the direction down this shows the first byte copied and what lies above it: {2, 0}
    // means 2 arrived at 0x21 and 0x22 stayed clear.
    std::vector<uint8_t> copied;  // at ES:original DI, upward
  } cases[] = {
      {"MOVSB", {0xA4}, 7, 0x10, 0x20, false, 7, 0x11, 0x21, {1}},
      {"MOVSB down", {0xA4}, 7, 0x10, 0x20, true, 7, 0x0F, 0x1F, {1}},
      {"MOVSW", {0xA5}, 7, 0x10, 0x20, false, 7, 0x12, 0x22, {1, 2}},
      {"REP MOVSB", {0xF3, 0xA4}, 3, 0x10, 0x20, false, 0, 0x13, 0x23, {1, 2, 3}},
      {"REPNE MOVSB repeats alike", {0xF2, 0xA4}, 3, 0x10, 0x20, false, 0, 0x13, 0x23, {1, 2, 3}},
      {"REP MOVSW", {0xF3, 0xA5}, 2, 0x10, 0x20, false, 0, 0x14, 0x24, {1, 2, 3, 4}},
      {"REP MOVSB with CX 0", {0xF3, 0xA4}, 0, 0x10, 0x20, false, 0, 0x10, 0x20, {0}},
      {"REP MOVSB down", {0xF3, 0xA4}, 2, 0x11, 0x21, true, 0, 0x0F, 0x1F, {2, 0}},
      {"the offset wraps", {0xF3, 0xA4}, 2, 0x10, 0xFFFF, false, 0, 0x12, 0x0001, {1}},
      {"ES: override of the source", {0x26, 0xA4}, 1, 0x10, 0x20, false, 1, 0x11, 0x21, {9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this a row could pass on bytes that an earlier row copied to the same destination.
    std::fill(memory.begin(), memory.end(), 0);
    p.ip = 0;
    for (size_t k = 0; k < c.code.size(); ++k) at(kCodeSegment, uint16_t(k)) = c.code[k];
    p.sregs[DS] = 0x2000;
    p.sregs[ES] = 0x3000;
    for (unsigned k = 0; k < 8; ++k) at(0x2000, uint16_t(0x10 + k)) = uint8_t(k + 1);
    // The same offset holds 1 in DS and 9 in ES, so the override row can tell which segment was
    // read.
    at(0x3000, 0x10) = 9;
    at(0x2000, 0x0F) = 0xEE;
    p.regs[CX] = c.cx, p.regs[SI] = c.si, p.regs[DI] = c.di;
    // The two values differ in 0x0400, the direction flag.
    p.flags = c.down ? 0xF402 : 0xF002;
    // One step carries out the whole repetition, so CX is already 0 afterwards. A move without a
    // prefix leaves CX at 7.
    step(p);
    EXPECT_EQ(p.regs[CX], c.cxAfter);
    EXPECT_EQ(p.regs[SI], c.siAfter);
    EXPECT_EQ(p.regs[DI], c.diAfter);
    EXPECT_EQ(p.ip, c.code.size());
    for (size_t k = 0; k < c.copied.size(); ++k)
      EXPECT_EQ(at(0x3000, uint16_t(c.di + k)), c.copied[k]) << "byte " << k;
  }
}

TEST_F(I8086Test, MovsbDownwardCopiesFromTheTop) {
  p.sregs[DS] = 0x2000, p.sregs[ES] = 0x3000;
  at(0x2000, 0x11) = 0xAA, at(0x2000, 0x10) = 0xBB;
  // SI and DI point at the highest byte of each field. The bytes go 0x11 to 0x21, then 0x10 to
  // 0x20, which the upward comparison in the table above does not cover.
  p.regs[CX] = 2, p.regs[SI] = 0x11, p.regs[DI] = 0x21;
  p.flags = 0xF402;
  code({0xF3, 0xA4});
  step(p);
  EXPECT_EQ(at(0x3000, 0x21), 0xAA);
  EXPECT_EQ(at(0x3000, 0x20), 0xBB);
}

// Byte after byte upward: a destination one above the source repeats the first byte, with or
// without a wrap that takes the move off its one-run path.
TEST_F(I8086Test, AnOverlappingRepeatedMoveRepeatsTheFirstByte) {
  // From 0x0010 the four moves stay in one run. From 0xFFFE the source offsets are FFFE, FFFF,
  // 0000 and 0001, so both pointers wrap.
  for (uint16_t si : {uint16_t(0x0010), uint16_t(0xFFFE)}) {
    SCOPED_TRACE(si);
    p.ip = 0;
    code({0xF3, 0xA4});
    p.sregs[DS] = p.sregs[ES] = 0x2000;
    // The bytes start as 1 to 5. A copy that saved the source first would leave 1, 1, 2, 3, 4
    // instead of five ones.
    for (unsigned k = 0; k < 5; ++k) at(0x2000, uint16_t(si + k)) = uint8_t(k + 1);
    p.regs[SI] = si, p.regs[DI] = uint16_t(si + 1), p.regs[CX] = 4;
    p.flags = 0xF002;
    step(p);
    for (unsigned k = 0; k < 5; ++k) EXPECT_EQ(at(0x2000, uint16_t(si + k)), 1) << k;
    EXPECT_EQ(p.regs[SI], uint16_t(si + 4));
    EXPECT_EQ(p.regs[CX], 0);
  }
}

TEST_F(I8086Test, TheHostTrapReachesTheBusPastItsThreeBytes) {
  // The third byte, 0x2A, is the trap number. The 0x90 behind it is a NOP that must not run,
  // because the bus sets stop.
  code({0xFE, 0x38, 0x2A, 0x90});
  EXPECT_EQ(run(p, 100), 1u);
  EXPECT_TRUE(p.stop);
  EXPECT_EQ(p.lastTrap, 0x2A);
  EXPECT_EQ(p.regs[AX], 0x1234);
  ASSERT_EQ(bus.log.size(), 1u);
  EXPECT_EQ(bus.log[0], "trap 42 ip 3");
}

TEST_F(I8086Test, PortsGoThroughTheBus) {
  struct Case {
    const char* name;
    std::vector<uint8_t> code;
    uint16_t dx;
    // A word access is two byte accesses, the low half at the port and the high half at the next
    // one: 0x3F8 gives 1016, then 1017.
    std::vector<std::string> log;
    uint16_t ax;
  } cases[] = {
      {"IN AL,71", {0xE4, 0x71}, 0, {"in 113"}, 0xAA5A},
      {"IN AX,DX", {0xED}, 0x3F8, {"in 1016", "in 1017"}, 0x5A5A},
      {"OUT 70,AL", {0xE6, 0x70}, 0, {"out 112=187"}, 0xAABB},
      {"OUT DX,AX", {0xEF}, 0x3F8, {"out 1016=187", "out 1017=170"}, 0xAABB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bus.log.clear();
    p.ip = 0;
    for (size_t k = 0; k < c.code.size(); ++k) at(kCodeSegment, uint16_t(k)) = c.code[k];
    // AL is 0xBB (187) and AH 0xAA (170). IN AL replaces the low half alone, which gives 0xAA5A.
    p.regs[AX] = 0xAABB;
    p.regs[DX] = c.dx;
    step(p);
    EXPECT_EQ(bus.log, c.log);
    EXPECT_EQ(p.regs[AX], c.ax);
  }
}

TEST_F(I8086Test, WithoutABusPortsReadAllOnes) {
  p.bus = nullptr;
  // Starting from 0 shows that the missing bus fills AL with ones and leaves AH as it was.
  p.regs[AX] = 0;
  code({0xE4, 0x71});
  step(p);
  EXPECT_EQ(p.regs[AX], 0x00FF);
}

// INT n through the vector table to a handler that returns with IRET.
TEST_F(I8086Test, InterruptsGoThroughTheVectorTable) {
  // The entry for 0x21 lies at 0x84: the offset word first, then the segment word, both low byte
  // first.
  at(0, 0x21 * 4) = 0x00, at(0, 0x21 * 4 + 1) = 0x02;  // 0700:0200
  at(0, 0x21 * 4 + 2) = 0x00, at(0, 0x21 * 4 + 3) = 0x07;
  uint8_t handler[] = {0x40, 0xCF};  // INC AX; IRET
  for (unsigned k = 0; k < 2; ++k) at(0x0700, uint16_t(0x200 + k)) = handler[k];
  code({0xCD, 0x21, 0xF4});
  p.flags = 0xF202;  // IF on
  p.regs[AX] = 5;
  // A single step executes INT alone, so the state on entry to the handler can be checked before
  // the handler runs.
  step(p);
  EXPECT_EQ(p.sregs[CS], 0x0700);
  EXPECT_EQ(p.ip, 0x200);
  EXPECT_EQ(p.flags & 0x0200, 0) << "IF cleared";
  // FLAGS, CS and IP are pushed, six bytes: 0x0100 - 6 = 0x00FA.
  EXPECT_EQ(p.regs[SP], 0x00FA);
  EXPECT_EQ(run(p, 100), 3u);  // INC, IRET, HLT
  EXPECT_EQ(p.regs[AX], 6);
  EXPECT_EQ(p.sregs[CS], kCodeSegment);
  EXPECT_EQ(p.ip, 3);
  // IRET takes FLAGS back from the stack, which turns IF on again without an STI.
  EXPECT_EQ(p.flags & 0x0200, 0x0200) << "IF back";
  EXPECT_EQ(p.regs[SP], 0x0100);
}

TEST_F(I8086Test, ARunCountsEachRepetitionAndStopsAtItsLimit) {
  p.sregs[DS] = 0x2000, p.sregs[ES] = 0x3000;
  code({0xB9, 0x10, 0x00, 0xF3, 0xA4, 0xEB, 0xFE});  // MOV CX,16; REP MOVSB; JMP $
  EXPECT_EQ(run(p, 1), 1u);
  // The limit is 1 but the count is 16: a repeated move is not split, so a run can return more
  // than its limit.
  EXPECT_EQ(run(p, 1), 16u) << "one REP MOVSB of 16 bytes";
  EXPECT_EQ(run(p, 50), 50u) << "the endless JMP stops at the limit";
  EXPECT_FALSE(p.stop);
}

TEST_F(I8086Test, RegistersConvertBothWays) {
  vm::Registers8086 r;
  // The values are all different, so two registers exchanged in the conversion would show.
  r.ax = 1, r.bx = 2, r.cx = 3, r.dx = 4, r.si = 5, r.di = 6, r.bp = 7, r.sp = 8;
  r.cs = 9, r.ds = 10, r.es = 11, r.ss = 12, r.ip = 13, r.flags = 0x0001;
  setRegisters(p, r);
  EXPECT_EQ(p.regs[BX], 2);
  EXPECT_EQ(p.regs[SP], 8);
  EXPECT_EQ(p.sregs[ES], 11);
  EXPECT_EQ(p.flags, 0xF003) << "the fixed bits of FLAGS";
  vm::Registers8086 back = registers(p);
  // The expected copy needs the fixed bits 0xF002 added to its 0x0001, or the round trip would not
  // compare equal.
  r.flags = 0xF003;
  EXPECT_EQ(back, r);
}

}  // namespace
}  // namespace vmtest
