// The opcode tables as the loop dispatches through them: every row of the instruction table
// reaches its own handler (the first level, or the second-level table on the second byte), the
// immediate exits end the run as their kind says, and every opcode no row names is an invalid
// operation.
#include "cpu/opcode_table.h"

#include <set>

#include "instructions/handlers.h"
#include "machine_fixture.h"

namespace vmtest {
namespace {

struct Row {
  uint16_t opcode;
  const char* mnemonic;
  vm::Handler handler;
  int point;  // the row's own trace point, or -1
};

const Row kRows[] = {
#define INSTRUCTION(op, mnemonic, format, handler, forms, id, location) \
  {op, #mnemonic, vm::handler, vm::tp##mnemonic},
#define INSTRUCTION_NO_POINT(op, mnemonic, format, handler, forms) {op, #mnemonic, vm::handler, -1},
#include "isa/instructions.def"
#undef INSTRUCTION_NO_POINT
#undef INSTRUCTION
};

constexpr uint16_t kAt = 0x2000;

class OpcodeTableTest : public MachineTest {
 protected:
  // Runs the instruction that begins with b0 b1 (zeros after) with every trace point on and kill
  // mode switching each off once handled; returns the handler's result and the points handled.
  uint32_t dispatch(uint8_t b0, uint8_t b1, std::set<int>& handled) {
    vm::setAllTracePoints(*machine, true);
    machine->trace.control.killMode = true;
    code(kAt, {b0, b1, 0, 0, 0, 0});
    uint32_t r = step();
    handled.clear();
    for (int p = 0; p < vm::kTracePointCount; ++p)
      if (!machine->trace.live[vm::TracePoint(p)] && p != vm::tpIFL) handled.insert(p);
    return r;
  }
};

TEST_F(OpcodeTableTest, EveryRowReachesItsHandler) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.mnemonic);
    const bool twoBytes = row.opcode > 0xFF;
    const uint8_t b0 = twoBytes ? uint8_t(row.opcode >> 8) : uint8_t(row.opcode);
    const uint8_t b1 = twoBytes ? uint8_t(row.opcode) : 0;
    std::set<int> handled;
    uint32_t r = dispatch(b0, b1, handled);
    if (row.point >= 0) {
      EXPECT_TRUE(handled.count(row.point)) << "its own point was not passed";
    } else if (row.handler == vm::opUndefined) {
      EXPECT_EQ(r, exitAt(vm::code::kOperation, kAt));
      EXPECT_EQ(handled, std::set<int>{vm::tpUND});
    } else if (row.handler == vm::opPrivileged) {
      EXPECT_EQ(r, exitAt(vm::code::kPrivileged, kAt));
      EXPECT_EQ(handled, std::set<int>{vm::tpPRV});
    } else if (row.handler == vm::opRefused) {
      EXPECT_EQ(r, exitAt(vm::code::kPrivileged, kAt));
      EXPECT_TRUE(handled.empty());
    } else if (row.handler == vm::opInvalid) {
      EXPECT_EQ(r, exitAt(vm::code::kOperation, kAt));
      EXPECT_TRUE(handled.empty());
    }
  }
}

TEST_F(OpcodeTableTest, EveryOpcodeNoRowNamesIsAnInvalidOperation) {
  std::set<uint16_t> named;
  std::set<uint8_t> leading;  // first bytes of the two-byte opcodes
  for (const Row& row : kRows) {
    named.insert(row.opcode);
    if (row.opcode > 0xFF) leading.insert(uint8_t(row.opcode >> 8));
  }
  ASSERT_EQ(leading, (std::set<uint8_t>{0x9C, 0x9D, 0x9E, 0x9F, 0xB2, 0xE2, 0xE5}));
  int unnamed = 0;
  for (unsigned b0 = 0; b0 < 256; ++b0)
    for (unsigned b1 = 0; b1 < (leading.count(uint8_t(b0)) ? 256u : 1u); ++b1) {
      uint16_t opcode = uint16_t(leading.count(uint8_t(b0)) ? b0 << 8 | b1 : b0);
      if (named.count(opcode)) continue;
      ++unnamed;
      SCOPED_TRACE(testing::Message() << std::hex << opcode);
      std::set<int> handled;
      EXPECT_EQ(dispatch(uint8_t(b0), uint8_t(b1), handled), exitAt(vm::code::kOperation, kAt));
      EXPECT_TRUE(handled.empty());
    }
  EXPECT_GT(unnamed, 0);
}

}  // namespace
}  // namespace vmtest
