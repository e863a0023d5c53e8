// Branch instructions: the branch decision, the link information in both addressing modes,
// the `branched` and `mode31` flags, branch on count and branch on index, and the trace points
// each passes. No branch changes the condition code.
#include <vector>

#include "machine_fixture.h"

namespace vmtest {
namespace {

constexpr uint16_t kTarget = 0x3000;  // R12 and the low half of R15 hold it

class BranchTest : public MachineTest {
 protected:
  // Stores the instruction, points the machine at it and executes one step, returning the next
  // instruction address. Registers, flags and condition code stay as they were, so each test sets
  // those it depends on, and successive calls can build on each other.
  uint32_t exec(uint16_t at, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) s()[uint16_t(at + i)] = bytes[i];
    machine->instructionAddress = at;
    return step();
  }
  // Returned by reference, so that tests can clear or preset the flags through it.
  uint8_t& flags() { return vm::stateFlags(s()); }
  bool branched() { return flags() & vm::kBranched; }
  bool mode31() { return flags() & vm::kMode31; }
};

TEST_F(BranchTest, BranchOnConditionTestsTheMaskAgainstTheConditionCode) {
  // The mask bits 8, 4, 2 and 1 select CC 0, 1, 2 and 3. BC 13 is 8 + 4 + 1, every code but 2, and
  // so does not branch with CC 2. Mask 15 takes any code and mask 0 none.
  struct Case {
    const char* name;
    std::vector<uint8_t> instruction;
    unsigned cc;
    bool taken;
  } cases[] = {
      {"BC 2 with CC 2", {0x47, 0x20, 0xC0, 0x00}, 2, true},
      {"BC 13 with CC 2", {0x47, 0xD0, 0xC0, 0x00}, 2, false},
      {"BC 8 with CC 0", {0x47, 0x80, 0xC0, 0x00}, 0, true},
      {"BC 1 with CC 3", {0x47, 0x10, 0xC0, 0x00}, 3, true},
      {"BC 14 with CC 3", {0x47, 0xE0, 0xC0, 0x00}, 3, false},
      {"BC 15 with CC 0", {0x47, 0xF0, 0xC0, 0x00}, 0, true},
      {"BC 15 with CC 3", {0x47, 0xF0, 0xC0, 0x00}, 3, true},
      {"BC 0 with CC 0", {0x47, 0x00, 0xC0, 0x00}, 0, false},
      {"BC 0 with CC 3", {0x47, 0x00, 0xC0, 0x00}, 3, false},
      {"BC 4 indexed", {0x47, 0x4A, 0xB0, 0x00}, 1, true},
      {"BCR 2,15 with CC 2", {0x07, 0x2F}, 2, true},
      {"BCR 4,15 with CC 2", {0x07, 0x4F}, 2, false},
      {"BCR 15,15", {0x07, 0xFF}, 1, true},
      {"BCR 0,15", {0x07, 0x0F}, 0, false},
      {"BCR 15,0 does nothing", {0x07, 0xF0}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // R0 holds the target as well, so BCR 15,0 would visibly branch if register 0 were taken as an
    // address instead of as "no branch".
    setR(0, kTarget);
    // For the indexed case R10 is the index and R11 the base: 0x1000 + 0x2000 gives kTarget.
    setR(10, 0x1000);
    setR(11, kTarget - 0x1000);
    setR(12, kTarget);
    setR(15, 0xFFFF0000 | kTarget);  // only the low halfword is the address
    // Starts with `branched` off, so that finding it on is the doing of this instruction.
    flags() = 0;
    setCC(c.cc);
    uint32_t next = 0x2000 + uint32_t(c.instruction.size());
    EXPECT_EQ(exec(0x2000, c.instruction), c.taken ? kTarget : next);
    EXPECT_EQ(branched(), c.taken);
    EXPECT_EQ(cc(), vm::ccBit(c.cc));
  }
}

TEST_F(BranchTest, ReturnThroughTheInitialR14ReachesTheEndOfProgram) {
  // R14 is deliberately not set here; the test depends on the value the fixture's machine starts
  // with.
  EXPECT_EQ(exec(0x2000, {0x07, 0xFE}), vm::kExitInstruction);  // BR 14
  EXPECT_EQ(peek(vm::kExitInstruction), 0x0A);                  // SVC 0
  EXPECT_EQ(peek(vm::kExitInstruction + 1), 0x00);
}

// In 24-bit mode BAL and BALR build the top byte of the link from the instruction length in
// halfwords (2 bits), the condition code (2 bits) and the program mask (4 bits). BALR with CC 1
// and mask F is 01 01 1111, 0x5F; the four-byte BAL with CC 0 is 10 00 1111, 0x8F. The mask byte
// 0xD5 contributes only its low 5: with CC 3 that is 01 11 0101, 0x75.
TEST_F(BranchTest, LinkingBranchesStoreTheirLinkInformation) {
  // R1 = R14 = `before`, R2 = R15 = `r2`; `checked` is the register that receives the link.
  struct Case {
    // Cases whose link register is also the branch register, such as BALR 15,15, BAL 12,0(12) and
    // BSM 2,2, require the target to be taken before the link is stored. In BSM 2,2 the old R2
    // sets 31-bit mode and gives the address, while the stored R2 loses its high bit because the
    // mode left was 24-bit.
    const char* name;
    std::vector<uint8_t> instruction;
    uint16_t at;
    bool mode31;
    unsigned cc;
    uint8_t mask;  // the whole programMask byte
    uint32_t r2, before;
    unsigned checked;
    uint32_t link;
    bool taken, mode31After;
  } cases[] = {
      {"BALR 14,15", {0x05, 0xEF}, 0x0204, false, 1, 0x0F, kTarget, 0, 14, 0x5F000206, true, false},
      {"BALR 14,0", {0x05, 0xE0}, 0x0204, false, 0, 0x0F, kTarget, 0, 14, 0x4F000206, false, false},
      {"BALR mask bits only",
       {0x05, 0xEF},
       0x0204,
       false,
       3,
       0xD5,
       kTarget,
       0,
       14,
       0x75000206,
       true,
       false},
      {"BALR 31-bit", {0x05, 0xEF}, 0x0204, true, 1, 0x0F, kTarget, 0, 14, 0x00000206, true, true},
      {"BALR 15,15", {0x05, 0xFF}, 0x0204, false, 2, 0x08, kTarget, 0, 15, 0x68000206, true, false},
      {"BAL 14,0(12)",
       {0x45, 0xE0, 0xC0, 0x00},
       0x0300,
       false,
       0,
       0x0F,
       0,
       0,
       14,
       0x8F000304,
       true,
       false},
      {"BAL 31-bit",
       {0x45, 0xE0, 0xC0, 0x00},
       0x0300,
       true,
       0,
       0x0F,
       0,
       0,
       14,
       0x00000304,
       true,
       true},
      {"BAL 12,0(12)",
       {0x45, 0xC0, 0xC0, 0x00},
       0x0300,
       false,
       3,
       0x00,
       0,
       0,
       12,
       0xB0000304,
       true,
       false},
      {"BASR 14,15", {0x0D, 0xEF}, 0x0204, false, 1, 0x0F, kTarget, ~0u, 14, 0x0206, true, false},
      {"BASR 31-bit", {0x0D, 0xEF}, 0x0204, true, 1, 0x0F, kTarget, ~0u, 14, 0x0206, true, true},
      {"BASR 14,0", {0x0D, 0xE0}, 0x0204, false, 1, 0x0F, kTarget, ~0u, 14, 0x0206, false, false},
      {"BAS 14,0(12)",
       {0x4D, 0xE0, 0xC0, 0x00},
       0x0300,
       false,
       2,
       0x0F,
       0,
       ~0u,
       14,
       0x0304,
       true,
       false},
      {"BASSM into 31-bit",
       {0x0C, 0xEF},
       0x0204,
       false,
       0,
       0x0F,
       0x80000000 | kTarget,
       ~0u,
       14,
       0x00000206,
       true,
       true},
      {"BASSM into 24-bit",
       {0x0C, 0xEF},
       0x0204,
       true,
       0,
       0x0F,
       kTarget,
       ~0u,
       14,
       0x80000206,
       true,
       false},
      {"BASSM 14,0", {0x0C, 0xE0}, 0x0204, true, 0, 0x0F, 0, ~0u, 14, 0x80000206, false, true},
      {"BSM 0,2 sets 31-bit",
       {0x0B, 0x02},
       0x0204,
       false,
       0,
       0x0F,
       0x80000000 | kTarget,
       0,
       0,
       0x80000000 | kTarget,
       true,
       true},
      {"BSM 1,2 saves the mode",
       {0x0B, 0x12},
       0x0204,
       true,
       0,
       0x0F,
       kTarget,
       0x12345678,
       1,
       0x92345678,
       true,
       false},
      {"BSM 1,0 keeps bits 1-31",
       {0x0B, 0x10},
       0x0204,
       false,
       0,
       0x0F,
       0,
       ~0u,
       1,
       0x7FFFFFFF,
       false,
       false},
      {"BSM 2,2",
       {0x0B, 0x22},
       0x0204,
       false,
       0,
       0x0F,
       0x80000000 | kTarget,
       0,
       2,
       kTarget,
       true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A `before` of ~0u shows which bits an instruction replaces: BAS and BASR overwrite the whole
    // register, whereas BSM changes only the high bit, so BSM 1,0 in 24-bit mode leaves
    // 0x7FFFFFFF.
    for (unsigned n : {1u, 14u}) setR(n, c.before);
    for (unsigned n : {2u, 15u}) setR(n, c.r2);
    setR(0, c.r2);  // R2 = 0 means no branch, whatever R0 holds
    setR(12, kTarget);
    // The mode in force before the instruction. BASSM and BSM save it in the high bit of the first
    // register and take the new one from the high bit of the second: 0x12345678 becomes 0x92345678
    // when BSM leaves 31-bit mode.
    flags() = c.mode31 ? vm::kMode31 : 0;
    // Written as a whole byte, so that bits outside the four-bit mask are present and must not
    // leak into the link.
    vm::programMask(s()) = c.mask;
    setCC(c.cc);
    uint32_t next = c.at + uint32_t(c.instruction.size());
    EXPECT_EQ(exec(c.at, c.instruction), c.taken ? kTarget : next);
    EXPECT_EQ(r(c.checked), c.link);
    EXPECT_EQ(branched(), c.taken);
    // With register 0 as the second operand BASSM saves the mode but neither branches nor changes
    // it, so the mode after is the mode before.
    EXPECT_EQ(mode31(), c.mode31After);
    EXPECT_EQ(cc(), vm::ccBit(c.cc));
  }
}

TEST_F(BranchTest, ThirtyOneBitModeReachesLoadAddress) {
  // The high bit selects 31-bit mode and the rest is the branch address, 0x1000.
  setR(2, 0x80001000);
  EXPECT_EQ(exec(0x2000, {0x0B, 0x02}), 0x1000u);              // BSM 0,2
  // Relies on the mode set by the BSM, which exec() leaves in place. R2 still has its high bit on,
  // and the loaded address must come without it.
  EXPECT_EQ(exec(0x1000, {0x41, 0x10, 0x20, 0x00}), 0x1004u);  // LA 1,0(0,2)
  EXPECT_EQ(r(1), 0x00001000u);
}

TEST_F(BranchTest, BranchOnCountSubtractsFirst) {
  // BCT and BCTR differ in when the target is fixed. BCT 12,0(12) computes it first and goes to
  // kTarget although R12 ends as kTarget - 1. BCTR 15,15 reads the register after the count, so it
  // has to start at kTarget + 1. A count of zero wraps to 0xFFFFFFFF, which is not zero, and so
  // branches.
  struct Case {
    const char* name;
    std::vector<uint8_t> instruction;
    unsigned r1;
    uint32_t before, after;
    bool taken;
  } cases[] = {
      {"BCT 1 to zero", {0x46, 0x10, 0xC0, 0x00}, 1, 1, 0, false},
      {"BCT 1 from zero", {0x46, 0x10, 0xC0, 0x00}, 1, 0, 0xFFFFFFFF, true},
      {"BCT 1 from 2", {0x46, 0x10, 0xC0, 0x00}, 1, 2, 1, true},
      {"BCT address before the count", {0x46, 0xC0, 0xC0, 0x00}, 12, kTarget, kTarget - 1, true},
      {"BCTR 1,15", {0x06, 0x1F}, 1, 2, 1, true},
      {"BCTR 1,15 to zero", {0x06, 0x1F}, 1, 1, 0, false},
      {"BCTR 1,0 counts without branching", {0x06, 0x10}, 1, 5, 4, false},
      {"BCTR 15,15 reads R2 after the count", {0x06, 0xFF}, 15, kTarget + 1, kTarget, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setR(0, kTarget);
    setR(12, kTarget);
    setR(15, kTarget);
    // Comes last because it replaces the target in R12 or R15 for the cases that count in those
    // registers.
    setR(c.r1, c.before);
    flags() = 0;
    setCC(1);
    uint32_t next = 0x2000 + uint32_t(c.instruction.size());
    EXPECT_EQ(exec(0x2000, c.instruction), c.taken ? kTarget : next);
    EXPECT_EQ(r(c.r1), c.after);
    EXPECT_EQ(branched(), c.taken);
    // The count reaches zero, wraps or stays positive, and CC 1 survives each of these.
    EXPECT_EQ(cc(), vm::kCC1);
  }
}

TEST_F(BranchTest, BranchOnIndexComparesTheSumWithTheSavedComparand) {
  // The third register is added to the first and the sum compared with a comparand: the third
  // register itself if its number is odd, the one after it if even. With R3 = -1, BXH 1,3 adds 1 +
  // -1 = 0, which is higher than -1. BXH 5,4 adds into R5, its own comparand: 10 + 1 = 11 is
  // compared with the old 10 and branches, where a comparison with the new value would find them
  // equal.
  struct Case {
    const char* name;
    uint8_t op, regs;
    uint32_t r1, r3, r4;  // registers 1, 3 and 4, and R5 = 10
    unsigned sumReg;
    uint32_t sum;
    bool taken;
  } cases[] = {
      {"BXH 1,3: 0 > -1", 0x86, 0x13, 1, 0xFFFFFFFF, 0, 1, 0, true},
      {"BXH 1,4: equal is not high", 0x86, 0x14, 9, 0, 1, 1, 10, false},
      {"BXLE 1,4: equal", 0x87, 0x14, 9, 0, 1, 1, 10, true},
      {"BXLE 1,4: greater", 0x87, 0x14, 10, 0, 1, 1, 11, false},
      {"BXLE overflow wraps and is ignored", 0x87, 0x14, 0x7FFFFFFF, 0, 1, 1, 0x80000000, true},
      {"BXH compares signed", 0x86, 0x14, 0x7FFFFFFF, 0, 1, 1, 0x80000000, false},
      {"BXH 5,4: R1 is the comparand", 0x86, 0x54, 0, 0, 1, 5, 11, true},
      {"BXLE 5,4: R1 is the comparand", 0x87, 0x54, 0, 0, 1, 5, 11, false},
      {"BXH 4,4: R3 is R1", 0x86, 0x44, 0, 0, 6, 4, 12, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setR(1, c.r1);
    setR(3, c.r3);
    setR(4, c.r4);
    // The comparand for the cases with R4 as increment, and the first operand in the 5,4 cases.
    setR(5, 10);
    setR(12, kTarget);
    flags() = 0;
    setCC(2);
    EXPECT_EQ(exec(0x2000, {c.op, c.regs, 0xC0, 0x00}), c.taken ? kTarget : 0x2004u);
    // The sum is stored whether or not the branch is taken. 0x7FFFFFFF + 1 wraps to 0x80000000,
    // which compares as negative: low for BXLE, not high for BXH.
    EXPECT_EQ(r(c.sumReg), c.sum);
    EXPECT_EQ(branched(), c.taken);
    EXPECT_EQ(cc(), vm::kCC2);
  }
  // The comparand is kept in the work register.
  EXPECT_EQ(vm::rawLe32(s() + vm::kWorkRegisterSlot), 10u);
}

TEST_F(BranchTest, BranchOnIndexLowOrEqualCountsALoop) {
  setR(3, 1);
  setR(4, 1);
  setR(5, 10);
  // Base register 0 adds nothing, so the displacement 0x800 is the address of the instruction
  // itself and the loop consists of this one BXLE.
  poke(0x0800, {0x87, 0x34, 0x08, 0x00});  // LOOP BXLE 3,4,LOOP
  machine->instructionAddress = 0x0800;
  // R3 goes from 1 through 2 to 10 with the branch taken, nine times; the tenth step makes it 11,
  // above R5, and falls through. step() moves the instruction address on, so it is set only once.
  int taken = 0;
  while (step() == 0x0800) ++taken;
  EXPECT_EQ(taken, 9);
  EXPECT_EQ(r(3), 11u);
  EXPECT_EQ(machine->instructionAddress, 0x0804u);
}

TEST_F(BranchTest, EachInstructionPassesItsOwnTracePointThenTheDecoders) {
  using namespace vm;
  // An RX instruction with an index passes tpFX2, as BAL with index 15 does; with index 0 it
  // passes tpFX3. In the last case 0x7FFFFFFF + 1 overflows, and tpALO_ADD takes the place of
  // tpA42.
  struct Case {
    std::vector<uint8_t> instruction;
    uint32_t r1;
    std::vector<TracePoint> points;
  } cases[] = {
      {{0x07, 0xFF}, 0, {tpIFL, tpBCR, tpFR1, tpFR2}},
      {{0x47, 0xF0, 0xC0, 0x00}, 0, {tpIFL, tpBC, tpFX1, tpFX3}},
      {{0x05, 0xEF}, 0, {tpIFL, tpBALR, tpFR1, tpFR2}},
      {{0x45, 0xEF, 0xC0, 0x00}, 0, {tpIFL, tpBAL, tpFX1, tpFX2}},
      {{0x0D, 0xEF}, 0, {tpIFL, tpBASR, tpFR1, tpFR2}},
      {{0x4D, 0xE0, 0xC0, 0x00}, 0, {tpIFL, tpBAS, tpFX1, tpFX3}},
      {{0x0B, 0xEF}, 0, {tpIFL, tpBSM, tpFR1, tpFR2}},
      {{0x0C, 0xEF}, 0, {tpIFL, tpBASSM, tpFR1, tpFR2}},
      {{0x06, 0x1F}, 2, {tpIFL, tpBCTR, tpFR1, tpFR2}},
      {{0x46, 0x10, 0xC0, 0x00}, 2, {tpIFL, tpBCT, tpFX1, tpFX3}},
      {{0x86, 0x13, 0xC0, 0x00}, 0, {tpIFL, tpBXH, tpF31, tpF32, tpA41, tpA42}},
      {{0x87, 0x13, 0xC0, 0x00}, 0, {tpIFL, tpBXLE, tpF31, tpF32, tpA41, tpA42}},
      {{0x87, 0x13, 0xC0, 0x00}, 0x7FFFFFFF, {tpIFL, tpBXLE, tpF31, tpF32, tpA41, tpALO_ADD}},
  };
  for (const Case& c : cases) {
    // Only the points passed are compared here, not where the branch goes. R1 matters for the
    // count instructions and for the additions of BXH and BXLE.
    setR(1, c.r1);
    setR(3, 1);
    setR(12, kTarget);
    setR(15, kTarget);
    // Recording starts again for each case, since the lists compared below hold the points of one
    // instruction.
    recordTrace();
    exec(0x2000, c.instruction);
    EXPECT_EQ(traceNames(tracePassed()), traceNames(c.points));
  }
}

}  // namespace
}  // namespace vmtest
