// The fetch-and-dispatch loop: immediate exits, the instruction counter, the keyboard poll.
#include "cpu/run_outcome.h"
#include "machine/exit_status.h"
#include "machine_fixture.h"
#include "runtime/end_of_run.h"

namespace vmtest {
namespace {

class LoopTest : public MachineTest {};

TEST_F(LoopTest, ImmediateExitsLeaveTheAddressOnTheInstruction) {
  struct Case {
    uint8_t b0, b1;
    uint8_t code;
  } cases[] = {
      {0x00, 0x00, 1}, {0xE5, 0x02, 1}, {0xB2, 0x40, 1}, {0xE2, 0x05, 1}, {0x9C, 0x03, 1},
      {0x80, 0x00, 2}, {0x08, 0x00, 1}, {0x20, 0x00, 1}, {0xB2, 0x2D, 1}, {0xB2, 0x00, 2},
      {0xB2, 0x0C, 1}, {0xD9, 0x00, 2}, {0xE5, 0x00, 2}, {0x99, 0x00, 2}, {0xBA, 0x00, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.b0) << " " << int(c.b1));
    vm::setInstructionLength(s(), 4);
    code(0x2000, {c.b0, c.b1, 0, 0, 0, 0});
    EXPECT_EQ(step(), exitAt(c.code, 0x2000));
    EXPECT_EQ(s()[vm::kRegisterBlock + vm::rb::kInstructionLength], 4);
  }
}

TEST_F(LoopTest, CounterCountsEveryFetchAndCarries) {
  poke(vm::kInstructionCounter, {0x00, 0x00, 0x00, 0xFE});
  code(0x2000, {0x07, 0x00, 0x07, 0x00, 0x07, 0x00});  // NOPR x3
  step();
  EXPECT_EQ(peekBe32(vm::kInstructionCounter), 0xFFu);
  step();
  EXPECT_EQ(peekBe32(vm::kInstructionCounter), 0x100u);
  poke(vm::kInstructionCounter, {0xFF, 0xFF, 0xFF, 0xFF});
  step();
  EXPECT_EQ(peekBe32(vm::kInstructionCounter), 0u);
}

TEST_F(LoopTest, RunsOfFastFormsCountAndPollLikeSinglePasses) {
  // AR 1,2 ; BCT 3,0(0,12) ; then an invalid opcode: the loop runs on from handler to handler
  // in the fast forms, and every fetch is still counted, carries included.
  setR(2, 1);
  setR(3, 1000);
  setR(12, 0x2000);
  code(0x2000, {0x1A, 0x12, 0x46, 0x30, 0xC0, 0x00, 0x00, 0x00});
  poke(vm::kInstructionCounter, {0x00, 0x00, 0xFF, 0xF0});
  EXPECT_EQ(run(), exitAt(vm::code::kOperation, 0x2006));
  EXPECT_EQ(r(1), 1000u);
  EXPECT_EQ(peekBe32(vm::kInstructionCounter), 0xFFF0u + 2001u);

  // A key waiting interrupts such a run at the next carry.
  onlyTracePoints({vm::tpINT});
  console.keyIsWaiting = true;
  console.type("x");
  setR(3, 1000);
  poke(vm::kInstructionCounter, {0, 0, 0, 0});
  machine->instructionAddress = 0x2000;
  run();
  EXPECT_EQ(console.output.substr(0, 9), "INTERRUPT");
  EXPECT_EQ(machine->trace.control.traceMode, vm::TraceMode::Debug);
}

TEST_F(LoopTest, KeyboardIsPolledOnlyWhenTheLowByteWraps) {
  // Every trace point but "INT" switched off, as kill mode leaves a quiet run: a waiting key
  // is seen by the poll of the 256th fetch, which passes "INT"; the key is read and echoed.
  onlyTracePoints({vm::tpINT});
  console.keyIsWaiting = true;
  console.type("x");
  poke(vm::kInstructionCounter, {0, 0, 0, 0xFE});
  code(0x2000, {0x07, 0x00, 0x07, 0x00});
  step();
  EXPECT_EQ(console.output, "");
  step();
  EXPECT_EQ(console.output.substr(0, 12), "INTERRUPT\r\nx");
  EXPECT_EQ(machine->trace.control.traceMode, vm::TraceMode::Debug);
}

TEST_F(LoopTest, ALostDisplayEndsARunThatWouldNotEnd) {
  // BC 15,0(0,12) loops on itself; once the display is gone the keyboard poll stops the run at
  // the instruction boundary after the 256th fetch.
  setR(12, 0x2000);
  code(0x2000, {0x47, 0xF0, 0xC0, 0x00});
  console.loseDisplay();
  EXPECT_EQ(run(), vm::stopRun(vm::StopReason::DisplayLost, 0x2000));
  EXPECT_EQ(peekBe32(vm::kInstructionCounter), 256u);
}

uint32_t unknownResult(vm::Machine&, uint32_t) { return 0x04000000; }

TEST_F(LoopTest, AResultOfNoKnownKindEndsTheRunAsAnInternalError) {
  code(0x2000, {0x00, 0x00});
  machine->dispatch[0x00] = unknownResult;
  testing::internal::CaptureStderr();
  EXPECT_EQ(vm::endRun(*machine, vm::outcomeOf(run())), vm::status::kInternalError);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("internal error"), std::string::npos);
}

}  // namespace
}  // namespace vmtest
