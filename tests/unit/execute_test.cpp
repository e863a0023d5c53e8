// EXECUTE: the target's second byte ORed with R1, where the program continues afterwards
// (after the EX, or where the target branched), link addresses of targets that branch and
// link, the execute exception, and the execute state left behind.
#include <vector>

#include "machine_fixture.h"

namespace vmtest {
namespace {

constexpr uint16_t kAt = 0x2000;      // the EX
constexpr uint16_t kAfter = 0x2004;   // the instruction after it
constexpr uint16_t kTarget = 0x3000;  // the target, addressed through R12
constexpr uint16_t kBranch = 0x4000;  // where branching targets go (R11, R15)
constexpr uint16_t kBuffer = vm::kExecuteBufferAddress;

class ExecuteTest : public MachineTest {
 protected:
  // Runs EX r1,0(12) with the target bytes at kTarget.
  uint32_t execute(uint8_t r1, const std::vector<uint8_t>& target) {
    for (size_t i = 0; i < target.size(); ++i) s()[kTarget + i] = target[i];
    setR(12, kTarget);
    code(kAt, {0x44, uint8_t(r1 << 4), 0xC0, 0x00});
    return step();
  }
  uint8_t& flags() { return vm::stateFlags(s()); }
};

TEST_F(ExecuteTest, TargetsRunWithTheirSecondByteOredWithR1) {
  struct Case {
    const char* name;
    uint8_t r1;
    uint32_t r1Value;
    std::vector<uint8_t> target;
    uint32_t next;
    uint16_t checkAt;  // storage byte to check, or 0 for register 2
    uint32_t expected;
    bool branched;
  } cases[] = {
      {"MVI with its own I2", 0, 0, {0x92, 0x5C, 0xB0, 0x00}, kAfter, kBranch, 0x5C, false},
      {"R0 is never ORed in", 0, 0xFF, {0x92, 0x5C, 0xB0, 0x00}, kAfter, kBranch, 0x5C, false},
      {"MVI with a variable I2",
       1,
       0xFFFFFFF0,
       {0x92, 0x0C, 0xB0, 0x00},
       kAfter,
       kBranch,
       0xFC,
       false},
      {"LR 0,0 becomes LR 2,3", 1, 0x23, {0x18, 0x00}, kAfter, 0, 0x33333333, false},
      {"BCR 0,15 becomes BCR 15,15", 1, 0xF0, {0x07, 0x0F}, kBranch, 0, 0x22222222, true},
      {"BC 0 does not branch", 0, 0, {0x47, 0x00, 0xB0, 0x00}, kAfter, 0, 0x22222222, false},
      {"BCT branches", 0, 0, {0x46, 0x20, 0xB0, 0x00}, kBranch, 0, 0x22222221, true},
      {"BCT to zero does not", 0, 0, {0x46, 0x90, 0xB0, 0x00}, kAfter, 0, 0x22222222, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setR(c.r1, c.r1Value);
    setR(2, 0x22222222);
    setR(3, 0x33333333);
    setR(9, 1);
    setR(11, kBranch);
    setR(15, kBranch);
    poke(kBranch, {0});
    flags() = vm::kBranched;  // left over from an earlier EX: cleared when this one begins
    EXPECT_EQ(execute(c.r1, c.target), c.next);
    if (c.checkAt) {
      EXPECT_EQ(peek(c.checkAt), c.expected);
    } else {
      EXPECT_EQ(r(2), c.expected);
    }
    EXPECT_EQ(flags(), c.branched ? vm::kBranched : 0);
    EXPECT_EQ(vm::rbWord(s(), vm::rb::kExecuteReturn), kAfter);
  }
}

TEST_F(ExecuteTest, R1SuppliesTheLengthOfAMove) {
  poke(kTarget + 0x10, {1, 2, 3, 4, 5});
  poke(kBranch, {0, 0, 0, 0, 0});
  setR(1, 3);
  setR(11, kBranch);
  // EX 1 of MVC 0(1,11),16(12): a four-byte move.
  EXPECT_EQ(execute(1, {0xD2, 0x00, 0xB0, 0x00, 0xC0, 0x10}), kAfter);
  const uint8_t moved[5] = {1, 2, 3, 4, 0};
  for (uint16_t i = 0; i < 5; ++i) EXPECT_EQ(peek(kBranch + i), moved[i]) << i;
}

TEST_F(ExecuteTest, BranchAndLinkTargetsLinkToTheInstructionAfterTheEx) {
  struct Case {
    const char* name;
    std::vector<uint8_t> target;
    uint32_t next, r14;
  } cases[] = {
      {"BALR 14,0", {0x05, 0xE0}, kAfter, 0x4F000000u | kAfter},
      {"BALR 14,15", {0x05, 0xEF}, kBranch, 0x4F000000u | kAfter},
      {"BAL keeps its length code", {0x45, 0xE0, 0xB0, 0x00}, kBranch, 0x8F000000u | kAfter},
      {"BASR 14,15", {0x0D, 0xEF}, kBranch, kAfter},
      {"BAS", {0x4D, 0xE0, 0xB0, 0x00}, kBranch, kAfter},
      {"BASSM 14,0", {0x0C, 0xE0}, kAfter, kAfter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setR(11, kBranch);
    setR(15, kBranch);
    setR(14, 0);
    EXPECT_EQ(execute(0, c.target), c.next);
    EXPECT_EQ(r(14), c.r14);
    EXPECT_EQ(flags() & vm::kExecuting, 0);
  }
}

TEST_F(ExecuteTest, ExecuteOfExecuteIsAnExecuteException) {
  EXPECT_EQ(execute(0, {0x44, 0x00, 0xC0, 0x00}), exitAt(vm::code::kExecute, kBuffer));
  EXPECT_EQ(flags() & vm::kExecuting, 0);
}

TEST_F(ExecuteTest, ExAndItsTargetCountAsTwoInstructions) {
  poke(vm::kInstructionCounter, {0, 0, 0, 7});
  execute(0, {0x18, 0x12});
  EXPECT_EQ(peekBe32(vm::kInstructionCounter), 9u);
}

TEST_F(ExecuteTest, TheCopyWrapsAtTheTopOfStorage) {
  poke(0xFFFE, {0x18, 0x12});  // LR 1,2
  poke(0x0000, {0xA0, 0xA1, 0xA2, 0xA3});
  setR(2, 0x12345678);
  setR(11, 0xFFFE);
  code(kAt, {0x44, 0x00, 0xB0, 0x00});  // EX 0,0(11)
  EXPECT_EQ(step(), kAfter);
  EXPECT_EQ(r(1), 0x12345678u);
  const uint8_t copy[6] = {0x18, 0x12, 0xA0, 0xA1, 0xA2, 0xA3};
  for (unsigned i = 0; i < 6; ++i) EXPECT_EQ(peek(uint16_t(kBuffer + i)), copy[i]) << i;
}

// A program check in the target reports the address within the execute buffer. The target
// has ended, so the execute state is clear: a program resumed after the check (by its
// program-interrupt exit) can execute again, and its links are its own.
TEST_F(ExecuteTest, AProgramCheckInTheTargetEndsTheExecute) {
  setR(11, 0x807E);
  EXPECT_EQ(execute(0, {0x50, 0x10, 0xB0, 0x00}), exitAt(vm::code::kProtection, kBuffer + 4));
  EXPECT_EQ(flags() & vm::kExecuting, 0);
  EXPECT_EQ(execute(0, {0x18, 0x12}), kAfter);
  setR(15, kBranch);
  code(0x0100, {0x0D, 0xEF});  // BASR 14,15
  EXPECT_EQ(step(), kBranch);
  EXPECT_EQ(r(14), 0x0102u);
}

TEST_F(ExecuteTest, TracePointsOfExAndTheExecuteReturn) {
  using namespace vm;
  recordTrace();
  execute(0, {0x18, 0x12});
  EXPECT_EQ(traceNames(tracePassed()), traceNames({tpIFL, tpEX, tpFX1, tpFX3, tpME1, tpIFL, tpLR,
                                                   tpFR1, tpFR2, tpME2, tpME3}));
}

}  // namespace
}  // namespace vmtest
