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

// The operation codes as the architecture assigns them, written out by hand from the
// principles of operation rather than from the instruction table: a row of the table with a
// wrong opcode or mnemonic fails here, where the tests above, built from the same table,
// would pass it.
struct Assigned {
  uint16_t opcode;
  const char* mnemonic;
};

// Instructions a program in the problem state runs (floating point aside), the ASSIST ones
// included.
constexpr Assigned kProblemState[] = {
    {0x04, "SPM"},     {0x05, "BALR"},    {0x06, "BCTR"},    {0x07, "BCR"},    {0x0A, "SVC"},
    {0x0B, "BSM"},     {0x0C, "BASSM"},   {0x0D, "BASR"},    {0x0E, "MVCL"},   {0x0F, "CLCL"},
    {0x10, "LPR"},     {0x11, "LNR"},     {0x12, "LTR"},     {0x13, "LCR"},    {0x14, "NR"},
    {0x15, "CLR"},     {0x16, "OR"},      {0x17, "XR"},      {0x18, "LR"},     {0x19, "CR"},
    {0x1A, "AR"},      {0x1B, "SR"},      {0x1C, "MR"},      {0x1D, "DR"},     {0x1E, "ALR"},
    {0x1F, "SLR"},     {0x40, "STH"},     {0x41, "LA"},      {0x42, "STC"},    {0x43, "IC"},
    {0x44, "EX"},      {0x45, "BAL"},     {0x46, "BCT"},     {0x47, "BC"},     {0x48, "LH"},
    {0x49, "CH"},      {0x4A, "AH"},      {0x4B, "SH"},      {0x4C, "MH"},     {0x4D, "BAS"},
    {0x4E, "CVD"},     {0x4F, "CVB"},     {0x50, "ST"},      {0x52, "XDECO"},  {0x53, "XDECI"},
    {0x54, "N"},       {0x55, "CL"},      {0x56, "O"},       {0x57, "X"},      {0x58, "L"},
    {0x59, "C"},       {0x5A, "A"},       {0x5B, "S"},       {0x5C, "M"},      {0x5D, "D"},
    {0x5E, "AL"},      {0x5F, "SL"},      {0x86, "BXH"},     {0x87, "BXLE"},   {0x88, "SRL"},
    {0x89, "SLL"},     {0x8A, "SRA"},     {0x8B, "SLA"},     {0x8C, "SRDL"},   {0x8D, "SLDL"},
    {0x8E, "SRDA"},    {0x8F, "SLDA"},    {0x90, "STM"},     {0x91, "TM"},     {0x92, "MVI"},
    {0x93, "TS"},      {0x94, "NI"},      {0x95, "CLI"},     {0x96, "OI"},     {0x97, "XI"},
    {0x98, "LM"},      {0xAF, "MC"},      {0xB1, "LRA"},     {0xB205, "STCK"}, {0xB222, "IPM"},
    {0xBD, "CLM"},     {0xBE, "STCM"},    {0xBF, "ICM"},     {0xD1, "MVN"},    {0xD2, "MVC"},
    {0xD3, "MVZ"},     {0xD4, "NC"},      {0xD5, "CLC"},     {0xD6, "OC"},     {0xD7, "XC"},
    {0xDA, "MVCP"},    {0xDB, "MVCS"},    {0xDC, "TR"},      {0xDD, "TRT"},    {0xDE, "ED"},
    {0xDF, "EDMK"},    {0xE200, "XREAD"}, {0xE201, "XPRNT"}, {0xE202, "XFI"},  {0xE203, "XFO"},
    {0xE204, "XDUMP"}, {0xE8, "MVCIN"},   {0xF0, "SRP"},     {0xF1, "MVO"},    {0xF2, "PACK"},
    {0xF3, "UNPK"},    {0xF8, "ZAP"},     {0xF9, "CP"},      {0xFA, "AP"},     {0xFB, "SP"},
    {0xFC, "MP"},      {0xFD, "DP"},
};

// Assigned, and left to the operation exception by this run-time (floating point, the storage
// keys, compare and swap): a program that uses them learns so at once.
constexpr Assigned kUndefinedHere[] = {
    {0x08, "SSK"}, {0x09, "ISK"}, {0xBA, "CS"}, {0xBB, "CDS"}, {0x28, "LDR"}, {0x2A, "ADR"},
    {0x38, "LER"}, {0x60, "STD"}, {0x68, "LD"}, {0x70, "STE"}, {0x78, "LE"},
};

// Control instructions: a program in the problem state that issues one meets a
// privileged-operation exception.
constexpr Assigned kPrivileged[] = {
    {0x80, "SSM"},    {0x82, "LPSW"},    {0x9C00, "SIO"}, {0x9C01, "SIOF"},
    {0x9D00, "TIO"},  {0x9E00, "HIO"},   {0x9F00, "TCH"}, {0xAC, "STNSM"},
    {0xAD, "STOSM"},  {0xB6, "STCTL"},   {0xB7, "LCTL"},  {0xB204, "SCK"},
    {0xB206, "SCKC"}, {0xB207, "STCKC"}, {0xB208, "SPT"}, {0xB209, "STPT"},
};

const Row* rowOf(uint16_t opcode) {
  for (const Row& row : kRows)
    if (row.opcode == opcode) return &row;
  return nullptr;
}

bool runsAHandlerOfItsOwn(const Row& row) {
  return row.handler != vm::opUndefined && row.handler != vm::opInvalid &&
         row.handler != vm::opPrivileged && row.handler != vm::opRefused;
}

TEST(OpcodeAssignment, TheTableHoldsTheArchitecturesOpcodesAndMnemonics) {
  std::set<uint16_t> assigned;
  for (const Assigned& a : kProblemState) {
    SCOPED_TRACE(a.mnemonic);
    assigned.insert(a.opcode);
    const Row* row = rowOf(a.opcode);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->mnemonic, a.mnemonic);
    EXPECT_TRUE(runsAHandlerOfItsOwn(*row));
  }
  for (const Assigned& a : kUndefinedHere) {
    SCOPED_TRACE(a.mnemonic);
    const Row* row = rowOf(a.opcode);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->mnemonic, a.mnemonic);
    EXPECT_TRUE(row->handler == vm::opUndefined || row->handler == vm::opInvalid);
  }
  for (const Assigned& a : kPrivileged) {
    SCOPED_TRACE(a.mnemonic);
    const Row* row = rowOf(a.opcode);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->mnemonic, a.mnemonic);
    EXPECT_TRUE(row->handler == vm::opPrivileged || row->handler == vm::opRefused);
  }
  // And no row runs a handler for an opcode the list above does not assign.
  for (const Row& row : kRows) {
    if (runsAHandlerOfItsOwn(row)) {
      EXPECT_TRUE(assigned.count(row.opcode)) << row.mnemonic;
    }
  }
}

}  // namespace
}  // namespace vmtest
