// SVC 14 and the program-interrupt exit: the old PSW for every exit code in both addressing
// modes, nested exits, the exit stack's bound, and an exit taken inside an EX target.
#include "cpu/program_interrupt_exit.h"

#include "cpu/run_outcome.h"
#include "machine/exit_status.h"
#include "machine_fixture.h"
#include "runtime/end_of_run.h"

namespace vmtest {
namespace {

constexpr uint16_t kMain = 0x2000;  // SVC 14 sets the exit, the failing instruction follows
constexpr uint16_t kExit = 0x3000;  // the exit routine
constexpr uint16_t kCopy = 0x0F00;  // where the exit routine copies the old PSW
constexpr uint16_t kData = 0x0E00;  // packed operands
constexpr uint16_t kOldPsw = vm::kRegisterBlock + vm::rb::kOldPsw;

class ProgramInterruptExitTest : public MachineTest {
 protected:
  // The exit routine: keeps R1 in R9, copies the old PSW, removes the exit and ends.
  void exitRoutineCopiesThePsw() {
    poke(kExit, {0x18, 0x91,                          // LR 9,1
                 0xD2, 0x07, 0x0F, 0x00, 0x10, 0x00,  // MVC X'F00'(8),0(1)
                 0x1B, 0x11,                          // SR 1,1
                 0x0A, 0x0E,                          // SVC 14
                 0x0A, 0x00});                        // SVC 0
  }
  // A new machine in the state the fixture starts from.
  void freshMachine() {
    machine = vm::newMachine(&host);
    vm::rawPutLe16(s() + vm::kPspTopOfStorage, 0xFFF0);
    machine->trace.control.traceMode = vm::TraceMode::Quiet;
    machine->trace.control.killMode = true;
    vm::programMask(s()) = 0x0F;
    vm::setInstructionLength(s(), 2);
    vm::setRbWord(s(), vm::rb::kWorkRegisterAddress, vm::kWorkRegisterSlot);
    vm::setRbWord(s(), vm::rb::kBlockSignature, vm::kBlockSignatureValue);
  }
  uint16_t pswAddress() { return uint16_t(peek(kOldPsw + 6) << 8 | peek(kOldPsw + 7)); }
  uint32_t runProgram() { return vm::runProgram(*machine, machine->instructionAddress).result; }
  std::vector<uint8_t> copiedPsw() { return {s() + kCopy, s() + kCopy + 8}; }
};

TEST_F(ProgramInterruptExitTest, TheOldPswOfEveryExitCodeInBothModes) {
  struct Case {
    const char* name;
    std::vector<uint8_t> failing;  // at kMain + 2
    uint8_t code;
    uint16_t address;  // the instruction address the PSW holds
    uint8_t lengthBits;
    unsigned cc;  // the condition code when the exit is taken (CC 1 before)
  } cases[] = {
      {"SVC 0", {0x0A, 0x00}, 0, kMain + 4, 0x40, 1},
      {"operation", {0x00, 0x00}, 1, kMain + 2, 0x40, 1},
      {"privileged SSM", {0x80, 0x00, 0x00, 0x00}, 2, kMain + 2, 0x40, 1},
      {"EX of EX",
       {0x44, 0x00, 0x50, 0x06, 0x44, 0x00, 0x50, 0x06},
       3,
       vm::kExecuteBufferAddress,
       0x80,
       1},
      {"protection MVI", {0x92, 0x00, 0x00, 0x00}, 4, kMain + 6, 0x80, 1},
      {"SVC 209 without a terminator", {0x0A, 0xD1}, 5, kMain + 4, 0x40, 1},
      {"odd register pair of MR", {0x1C, 0x12}, 6, kMain + 4, 0x40, 1},
      {"data AP", {0xFA, 0x00, 0x0E, 0x08, 0x0E, 0x08}, 7, kMain + 8, 0xC0, 1},
      {"fixed-point overflow AR", {0x1A, 0x34}, 8, kMain + 4, 0x40, 3},
      {"fixed-point divide CVB", {0x4F, 0x30, 0x0E, 0x10}, 9, kMain + 6, 0x80, 1},
      {"decimal overflow AP", {0xFA, 0x00, 0x0E, 0x00, 0x0E, 0x01}, 0x0A, kMain + 8, 0xC0, 3},
      {"decimal divide DP", {0xFD, 0x10, 0x0E, 0x02, 0x0E, 0x04}, 0x0B, kMain + 8, 0xC0, 1},
      {"undefined service", {0x0A, 0x17}, 0x13, kMain + 4, 0x40, 1},
  };
  for (bool mode31 : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (mode31 ? ", 31-bit" : ", 24-bit"));
      freshMachine();
      if (mode31) vm::stateFlags(s()) |= vm::kMode31;
      exitRoutineCopiesThePsw();
      poke(kData, {0x9C, 0x9C, 0x00, 0x1C, 0x0C, 0x00, 0x00, 0x00, 0x11});  // 0x11: no sign
      poke(kData + 0x10, {0x00, 0x00, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9C});
      std::vector<uint8_t> program = {0x0A, 0x0E};
      program.insert(program.end(), c.failing.begin(), c.failing.end());
      for (size_t k = 0; k < program.size(); ++k) s()[kMain + k] = program[k];
      machine->instructionAddress = kMain;
      setR(1, kExit);
      setR(3, 0x7FFFFFFF);
      setR(4, 1);
      setR(5, kMain);
      setR(2, 0x5000);  // 255 bytes of zeros: no EBCDIC dollar sign
      vm::rbByte(s(), vm::rb::kEbcdicConsole) = c.code == 5 ? 1 : 0;
      setCC(1);

      EXPECT_EQ(runProgram(), exitAt(0, kExit + 14));
      EXPECT_EQ(r(9) & 0xFFFF, kOldPsw);
      uint8_t mask = uint8_t(c.lengthBits | c.cc << 4 | 0x0F);
      std::vector<uint8_t> expected =
          mode31 ? std::vector<uint8_t>{0x07, 0x0D, uint8_t(mask & 0x3F), c.code, 0x80, 0}
                 : std::vector<uint8_t>{0xFF, 0x05, 0x00, c.code, mask, 0};
      expected.push_back(uint8_t(c.address >> 8));
      expected.push_back(uint8_t(c.address));
      EXPECT_EQ(copiedPsw(), expected);
      EXPECT_EQ(vm::programMask(s()), mask) << "programMask keeps the bits";
      EXPECT_EQ(vm::stateFlags(s()) & vm::kExecuting, 0);
      EXPECT_EQ(machine->exitCount, 0);
    }
  }
}

// Taking the exit on its own: the condition code's number, the length code, the signature.
TEST_F(ProgramInterruptExitTest, TheOldPswFromTheStatusBytes) {
  struct Case {
    const char* name;
    uint8_t conditionCode, length, mask;
    bool signature;
    std::vector<uint8_t> psw;
    uint8_t maskAfter;
  } cases[] = {
      {"CC 0, length 2", vm::kCC0, 2, 0x0F, true, {0xFF, 0x05, 0, 6, 0x4F, 0, 0x12, 0x34}, 0x4F},
      {"CC 1, length 4", vm::kCC1, 4, 0x03, true, {0xFF, 0x05, 0, 6, 0x93, 0, 0x12, 0x34}, 0x93},
      {"CC 2, length 6", vm::kCC2, 6, 0x0C, true, {0xFF, 0x05, 0, 6, 0xEC, 0, 0x12, 0x34}, 0xEC},
      {"CC 3", vm::kCC3, 2, 0x00, true, {0xFF, 0x05, 0, 6, 0x70, 0, 0x12, 0x34}, 0x70},
      {"two bits count as 3", 0xC0, 2, 0x00, true, {0xFF, 0x05, 0, 6, 0x70, 0, 0x12, 0x34}, 0x70},
      {"old length bits replaced",
       vm::kCC0,
       2,
       0xFF,
       true,
       {0xFF, 0x05, 0, 6, 0x4F, 0, 0x12, 0x34},
       0x4F},
      {"no signature: the code alone",
       vm::kCC1,
       4,
       0x0F,
       false,
       {0xAA, 0xAA, 0xAA, 6, 0xAA, 0xAA, 0xAA, 0xAA},
       0x0F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (unsigned k = 0; k < 8; ++k) s()[kOldPsw + k] = 0xAA;
    s()[kOldPsw + 5] = c.signature ? 0 : 0xAA;
    vm::setRbWord(s(), vm::rb::kBlockSignature, c.signature ? vm::kBlockSignatureValue : 0);
    vm::conditionCode(s()) = c.conditionCode;
    vm::setInstructionLength(s(), c.length);
    vm::programMask(s()) = c.mask;
    machine->exitCount = 1;
    machine->exitStack[0] = kExit;
    setR(1, 0xABCD0000);
    EXPECT_EQ(vm::takeProgramInterruptExit(*machine, vm::exitWith(6, 0x1234)), kExit);
    EXPECT_EQ(std::vector<uint8_t>(s() + kOldPsw, s() + kOldPsw + 8), c.psw);
    EXPECT_EQ(vm::programMask(s()), c.maskAfter);
    EXPECT_EQ(vm::conditionCode(s()), c.conditionCode) << "the condition code stays";
    EXPECT_EQ(r(1), 0xABCD0000u | kOldPsw);
    EXPECT_EQ(machine->exitCount, 1) << "the exit stays set";
  }
}

TEST_F(ProgramInterruptExitTest, WithoutAnExitTheLoopExitRuns) {
  EXPECT_EQ(vm::takeProgramInterruptExit(*machine, vm::exitWith(8, 0x2004)),
            vm::exitWith(8, 0x2004));
  code(kMain, {0x1A, 0x34});
  setR(3, 0x7FFFFFFF);
  setR(4, 1);
  EXPECT_EQ(runProgram(), exitAt(8, kMain + 2));
}

// Exits at A and then at B: a check enters B; once B is removed the next enters A; removing
// with none set does nothing.
TEST_F(ProgramInterruptExitTest, NestedExitsAreEnteredLastSetFirst) {
  constexpr uint16_t kA = 0x3000, kB = 0x3100;
  // main: SVC 14 (A), SVC 14 (B), an operation exception.
  code(kMain, {0x0A, 0x0E, 0x18, 0x12, 0x0A, 0x0E, 0x00, 0x00});
  setR(1, kA);
  setR(2, kB);
  // B: note it in R6, remove B, a second operation exception.
  poke(kB, {0x41, 0x60, 0x00, 0x0B, 0x1B, 0x11, 0x0A, 0x0E, 0x00, 0x00});
  // A: note it in R7, remove A, remove again with none set, end.
  poke(kA, {0x41, 0x70, 0x00, 0x0A, 0x1B, 0x11, 0x0A, 0x0E, 0x0A, 0x0E, 0x0A, 0x00});
  recordTrace();
  EXPECT_EQ(runProgram(), exitAt(0, kA + 12));
  EXPECT_EQ(r(6), 0x0Bu);
  EXPECT_EQ(r(7), 0x0Au);
  EXPECT_EQ(machine->exitCount, 0);
  EXPECT_EQ(peek(kOldPsw + 3), 1);
  EXPECT_EQ(pswAddress(), kB + 8);
}

TEST_F(ProgramInterruptExitTest, SettingAndRemovingPassTheirPoints) {
  struct Case {
    uint16_t r1;
    const char* trace;
    unsigned count;
  } cases[] = {
      {kExit, "IFL@800C SVC@8700 MMS@8706 SPI@87AA SPS@8800", 1},
      {0, "IFL@800C SVC@8700 MMS@8706 SPI@87AA SPR@8802", 0},
      {0, "IFL@800C SVC@8700 MMS@8706 SPI@87AA SPR@8802", 0},
  };
  for (const Case& c : cases) {
    recordTrace();
    setR(1, c.r1);
    code(kMain, {0x0A, 0x0E});
    EXPECT_EQ(step(), kMain + 2u);
    EXPECT_EQ(traceNames(tracePassed()), c.trace);
    EXPECT_EQ(machine->exitCount, c.count);
  }
}

// kExitStackDepth exits can be set and removed; one more ends the run with its own status.
TEST_F(ProgramInterruptExitTest, TheExitStackHasABound) {
  for (unsigned extra : {0u, 1u}) {
    SCOPED_TRACE(extra);
    machine->exitCount = 0;
    // main: SVC 14 R3 times (BCT 3), then SVC 0. The exit: SVC 14 removes one, R6 times.
    code(kMain, {0x0A, 0x0E, 0x46, 0x30, 0x50, 0x00, 0x0A, 0x00});
    poke(kExit, {0x1B, 0x11, 0x0A, 0x0E, 0x46, 0x60, 0x70, 0x00, 0x0A, 0x00});
    setR(1, kExit);
    setR(3, vm::kExitStackDepth + extra);
    setR(5, kMain);
    setR(6, vm::kExitStackDepth);
    setR(7, kExit);
    uint32_t end = runProgram();
    if (extra == 0) {
      EXPECT_EQ(end, exitAt(0, kExit + 10));
      EXPECT_EQ(machine->exitCount, 0);
    } else {
      EXPECT_EQ(end, vm::stopRun(vm::StopReason::ExitStackFull, kMain + 2u));
      EXPECT_EQ(machine->exitCount, vm::kExitStackDepth);
      EXPECT_EQ(vm::endRun(*machine, vm::outcomeOf(end)), vm::status::kExitStackFull);
    }
  }
}

// An end the run is asked for (here the display lost) is not handed to the exit: the run ends.
TEST_F(ProgramInterruptExitTest, AnEndAskedForIsNotTakenByTheExit) {
  // main: SVC 14, then a loop of BCR 15,5 with R5 = its own address. The exit ends as well.
  code(kMain, {0x0A, 0x0E, 0x07, 0xF5});
  poke(kExit, {0x0A, 0x00});
  setR(1, kExit);
  setR(5, kMain + 2);
  console.loseDisplay();
  EXPECT_EQ(runProgram(), vm::stopRun(vm::StopReason::DisplayLost, kMain + 2));
  EXPECT_EQ(machine->exitCount, 1) << "the exit is still set, and was not entered";
}

// The same when the exit routine's first instruction raises a check each time it is entered:
// no instruction boundary is ever reached, and the end is still not handed to the exit again.
TEST_F(ProgramInterruptExitTest, AnEndAskedForEndsAnExitThatChecksAtOnce) {
  // main: SVC 14, an operation exception; the exit: an operation exception.
  code(kMain, {0x0A, 0x0E, 0x00, 0x00});
  poke(kExit, {0x00, 0x00});
  setR(1, kExit);
  console.loseDisplay();
  EXPECT_EQ(runProgram(), vm::stopRun(vm::StopReason::DisplayLost, kExit));
  EXPECT_EQ(machine->exitCount, 1) << "the exit is still set";
}

// A check raised by an EX target enters the exit with the execute state cleared: the exit
// routine can use EX again, and BALR as a target links past that EX.
TEST_F(ProgramInterruptExitTest, AnExitTakenInsideAnExTarget) {
  // main: SVC 14, EX 0,X where X holds an operation exception.
  code(kMain, {0x0A, 0x0E, 0x44, 0x00, 0x50, 0x10});
  poke(kMain + 0x10, {0x00, 0x00});
  // exit: SR 1,1; SVC 14; EX 0,Y (Y: BALR 14,0); SVC 0.
  poke(kExit, {0x1B, 0x11, 0x0A, 0x0E, 0x44, 0x00, 0x70, 0x20, 0x0A, 0x00});
  poke(kExit + 0x20, {0x05, 0xE0});
  setR(1, kExit);
  setR(5, kMain);
  setR(7, kExit);
  EXPECT_EQ(runProgram(), exitAt(0, kExit + 10));
  EXPECT_EQ(peek(kOldPsw + 3), 1);
  EXPECT_EQ(r(14) & 0xFFFF, kExit + 8u) << "BALR as a target links past its EX";
}

}  // namespace
}  // namespace vmtest
