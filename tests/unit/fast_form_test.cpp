// Handlers in two forms: a quiet run moves a dispatch entry to the fast form after the first
// pass; the fast form passes the points it does not skip where they stand, so that every point
// is still handled on its first pass; a point turned on again takes the entry back.
#include "instructions/fast_form.h"

#include "cpu/opcode_table.h"
#include "machine_fixture.h"

namespace vmtest {
namespace {

class FastFormTest : public MachineTest {
 protected:
  void SetUp() override {
    if (!vm::kFastFormsEnabled) GTEST_SKIP() << "this build runs the traced forms alone";
  }
  // How many times trace point p has been recorded since the table was cleared.
  int recorded(vm::TracePoint p) {
    int n = 0;
    for (vm::TracePoint q : tracePassed()) n += q == p;
    return n;
  }
  bool fast(uint8_t op) { return machine->dispatch[op] != vm::kOpcodeTable[op]; }
};

TEST_F(FastFormTest, QuietRunMovesToTheFastFormAfterTheFirstPass) {
  code(0x2000, {0x1A, 0x12, 0x1A, 0x12});  // AR 1,2 twice
  setR(1, 5);
  setR(2, 7);
  ASSERT_FALSE(fast(0x1A));
  step();
  EXPECT_EQ(traceNames(tracePassed()),
            traceNames({vm::tpIFL, vm::tpAR, vm::tpFR1, vm::tpFR2, vm::tpA41, vm::tpA42}));
  EXPECT_TRUE(fast(0x1A));
  machine->trace.table = {};
  step();
  EXPECT_TRUE(tracePassed().empty());
  EXPECT_EQ(r(1), 19u);
  EXPECT_EQ(cc(), vm::kCC2);
}

TEST_F(FastFormTest, APointMetFirstByTheFastFormIsStillHandled) {
  // L 4,0(0,12) twice learns the fast form with FX3; L 4,0(5,12) then meets FX2 for the first
  // time and must pass it, with the same result as ever.
  setR(12, 0x3000);
  setR(5, 4);
  pokeBe32(0x3000, 0x11111111);
  pokeBe32(0x3004, 0x22222222);
  code(0x2000, {0x58, 0x40, 0xC0, 0x00, 0x58, 0x40, 0xC0, 0x00, 0x58, 0x45, 0xC0, 0x00, 0x58, 0x45,
                0xC0, 0x00});
  step();
  step();
  ASSERT_TRUE(fast(0x58));
  machine->trace.table = {};
  EXPECT_EQ(step(), 0x200Cu);
  EXPECT_EQ(r(4), 0x22222222u);
  EXPECT_EQ(recorded(vm::tpFX2), 1);
  EXPECT_EQ(recorded(vm::tpL), 0);  // off since the first pass
  EXPECT_TRUE(fast(0x58));
  machine->trace.table = {};
  EXPECT_EQ(step(), 0x2010u);
  EXPECT_EQ(recorded(vm::tpFX2), 0);
}

TEST_F(FastFormTest, AnOverflowAfterTheFastFormPassesItsPoint) {
  setR(1, 0x7FFFFFFF);
  setR(2, 0);
  vm::programMask(s()) = 0;                // overflow continues
  code(0x2000, {0x1A, 0x12, 0x1A, 0x13});  // AR 1,2 ; AR 1,3
  step();
  ASSERT_TRUE(fast(0x1A));
  setR(3, 1);
  machine->trace.table = {};
  EXPECT_EQ(step(), 0x2004u);
  EXPECT_EQ(r(1), 0x80000000u);
  EXPECT_EQ(cc(), vm::kCC3);
  EXPECT_EQ(recorded(vm::tpALO_ADD), 1);
}

TEST_F(FastFormTest, WithKillModeOffEveryPassIsTraced) {
  machine->trace.control.killMode = false;
  code(0x2000, {0x1A, 0x12, 0x1A, 0x12});
  step();
  step();
  EXPECT_FALSE(fast(0x1A));
  EXPECT_EQ(recorded(vm::tpAR), 2);
  EXPECT_EQ(recorded(vm::tpFR1), 2);
}

TEST_F(FastFormTest, AnOverflowMetFirstByTheFastFormReadsItsOperandOnce) {
  // The operand is the work register itself: A, AH, S and SH copy it there before they add, so
  // reading it again after the copy would give another value. Each instruction is learned first
  // without overflow, then overflows in its fast form with the overflow point still on.
  struct Case {
    const char* name;
    uint8_t op;
    std::initializer_list<uint8_t> operand;
    uint32_t r1, result;
  } cases[] = {
      {"A", 0x5A, {0x7F, 0xF0, 0x00, 0x00}, 0x7FF00000, 0xFFE00000},
      {"AH", 0x4A, {0x7F, 0xF0}, 0x7FFFFFFF, 0x80007FEF},
      {"S", 0x5B, {0x80, 0x00, 0x00, 0x00}, 0x00000000, 0x80000000},
      {"SH", 0x4B, {0x80, 0x00}, 0x7FFFFFFF, 0x80007FFF},
  };
  vm::programMask(s()) = 0;  // overflow continues with CC 3
  setR(12, vm::kWorkRegisterSlot);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vm::setTracePoint(*machine, vm::tpALO_ADD, true);
    vm::setTracePoint(*machine, vm::tpALO_SUB, true);
    poke(vm::kWorkRegisterSlot, {0, 0, 0, 0});
    setR(1, 0);
    code(0x2000, {c.op, 0x10, 0xC0, 0x00, c.op, 0x10, 0xC0, 0x00});
    step();
    ASSERT_TRUE(fast(c.op));
    poke(vm::kWorkRegisterSlot, c.operand);
    setR(1, c.r1);
    machine->trace.table = {};
    EXPECT_EQ(step(), 0x2008u);
    EXPECT_EQ(r(1), c.result);
    EXPECT_EQ(cc(), vm::kCC3);
    EXPECT_EQ(recorded(c.op == 0x5A || c.op == 0x4A ? vm::tpALO_ADD : vm::tpALO_SUB), 1);
  }
}

TEST_F(FastFormTest, APointTurnedOnAgainTakesBackTheFastFormsThatSkipIt) {
  code(0x2000, {0x1A, 0x12, 0x1B, 0x12, 0x1A, 0x12, 0x1B, 0x12});  // AR ; SR ; AR ; SR
  step();
  step();
  ASSERT_TRUE(fast(0x1A));
  ASSERT_TRUE(fast(0x1B));
  machine->trace.control.killMode = false;
  vm::setTracePoint(*machine, vm::tpA41, true);  // AR's fast form skips it, SR's does not
  EXPECT_FALSE(fast(0x1A));
  EXPECT_TRUE(fast(0x1B));
  machine->trace.table = {};
  step();
  step();
  EXPECT_EQ(recorded(vm::tpA41), 1);
  EXPECT_FALSE(fast(0x1A));  // stays traced while the point is on
}

}  // namespace
}  // namespace vmtest
