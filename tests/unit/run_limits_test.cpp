// The run's limits in the loop: the instruction limit stops the run exactly before the N+1st
// instruction wherever N falls against the keyboard poll (also past the counter's wrap), the
// time limit at the poll that finds the processor time used, and both leave a run without
// limits alone.
#include "cpu/run_limits.h"

#include "cpu/run_outcome.h"
#include "machine_fixture.h"

namespace vmtest {
namespace {

class RunLimitsTest : public MachineTest {
 protected:
  // BCR 15,12 with R12 its own address: a loop that never ends by itself.
  void endlessLoop() {
    setR(12, 0x2000);
    code(0x2000, {0x07, 0xFC});
  }
  vm::RunOutcome start() { return vm::startProcessor(*machine); }
  // The loop from the instruction address, the limits started before.
  vm::RunOutcome run() { return vm::runProgram(*machine, machine->instructionAddress); }
  uint64_t counted() { return vm::instructionsCounted(*machine); }
};

TEST_F(RunLimitsTest, TheInstructionLimitIsExact) {
  struct Case {
    uint32_t counterAtStart;
    uint64_t limit;
  } cases[] = {
      {0, 1},   {0, 2},    {0, 255},   {0, 256},       {0, 257},       {0, 511},
      {0, 512}, {0, 1000}, {0, 65537}, {0x100, 0x1FF}, {0x1F0, 0x300}, {0xFFFFFFF0, 0x100000005},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "counter " << c.counterAtStart << ", limit " << c.limit);
    machine->counterEpochs = 0;
    machine->limitNear = false;
    machine->attention = 1;
    pokeBe32(vm::kInstructionCounter, c.counterAtStart);
    machine->limits.instructions = c.limit;
    endlessLoop();
    vm::RunOutcome o = start();
    EXPECT_EQ(o.kind, vm::EndKind::Stopped);
    EXPECT_EQ(o.reason, vm::StopReason::InstructionLimit);
    EXPECT_EQ(o.address, 0x2000);
    EXPECT_EQ(counted(), c.limit);
  }
}

// EX and its target count as two: a limit that falls between them stops the run before the
// target, at the EX.
TEST_F(RunLimitsTest, TheInstructionLimitStopsBetweenAnExAndItsTarget) {
  for (uint64_t limit : {1, 2, 3, 4, 255, 256, 257, 301}) {
    SCOPED_TRACE(limit);
    pokeBe32(vm::kInstructionCounter, 0);
    machine->limitNear = false;
    machine->attention = 1;
    machine->limits.instructions = limit;
    // 2000 EX 0,16(0,12); 2004 BC 15,0(0,12); the target at 2010: LR 1,2.
    setR(12, 0x2000);
    code(0x2000, {0x44, 0x00, 0xC0, 0x10, 0x47, 0xF0, 0xC0, 0x00});
    poke(0x2010, {0x18, 0x12});
    vm::RunOutcome o = start();
    EXPECT_EQ(o.reason, vm::StopReason::InstructionLimit);
    EXPECT_EQ(counted(), limit);
    EXPECT_EQ(o.address, limit % 3 == 2 ? 0x2004 : 0x2000);
    EXPECT_EQ(vm::stateFlags(s()) & vm::kExecuting, 0);
  }
}

TEST_F(RunLimitsTest, TheTimeLimitIsLookedAtEvery65536Instructions) {
  endlessLoop();
  // Processor time counts from the start of the run.
  machine->limits.cpuMilliseconds = 1500;
  machine->limits.instructions = 200000;
  clock.cpu = 1000;
  vm::startLimits(*machine);
  clock.cpu = 2499;  // not yet: the instruction limit ends the run
  vm::RunOutcome o = run();
  EXPECT_EQ(o.reason, vm::StopReason::InstructionLimit);

  pokeBe32(vm::kInstructionCounter, 0);
  machine->limitNear = false;
  machine->attention = 1;
  clock.cpu = 1000;
  vm::startLimits(*machine);
  clock.cpu = 2500;
  endlessLoop();
  o = run();
  EXPECT_EQ(o.kind, vm::EndKind::Stopped);
  EXPECT_EQ(o.reason, vm::StopReason::TimeLimit);
  EXPECT_EQ(counted(), 65536u);  // the poll of the 65,536th pass, then its instruction
}

TEST_F(RunLimitsTest, ARunWithoutLimitsEndsAsItsProgramDoes) {
  clock.cpu = 1u << 30;
  pokeBe32(vm::kInstructionCounter, 0xFFFFFF00);
  // BCT 3,0(0,12) 300 times, then SVC 0: through the counter's wrap.
  setR(3, 300);
  setR(12, 0x2000);
  code(0x2000, {0x46, 0x30, 0xC0, 0x00, 0x0A, 0x00});
  vm::RunOutcome o = start();
  EXPECT_EQ(o.kind, vm::EndKind::Normal);
  EXPECT_EQ(counted(), uint64_t(0xFFFFFF00) + 301);
}

}  // namespace
}  // namespace vmtest
