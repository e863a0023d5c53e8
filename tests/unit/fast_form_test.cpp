// Handlers in two forms: a quiet run moves a dispatch entry to the fast form after the first
// pass, and the fast form hands an instruction back to the traced form when it meets a trace
// point that is still on, so that every point is still handled on its first pass.
#include "cpu/opcode_table.h"
#include "machine_fixture.h"

namespace vmtest {
namespace {

class FastFormTest : public MachineTest {
 protected:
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

}  // namespace
}  // namespace vmtest
