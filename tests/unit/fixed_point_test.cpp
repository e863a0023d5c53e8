// Binary arithmetic and compare instructions: results, condition codes and exits for each
// family, the work register and multiply work area, and the trace points of the routines.
#include <array>

#include "machine_fixture.h"

namespace vmtest {
namespace {

// Executes one instruction at a time on the machine from the shared fixture and compares what it
// leaves behind with tables. A test loads registers and the storage operand, places the code at
// kAt and calls step, whose result is either the next address or an exit code combined with it.
// The large table covers registers, condition code and exit. The tests after it look at what an
// instruction leaves besides its result: the work register, the multiply work area, and the trace
// points that tell which routine or divide method ran.
constexpr uint16_t kAt = 0x2000;       // where the instruction is placed
// The rx helper spells this address out as its last two bytes, 08 and 01, and so do several
// instructions written in full below. Change them together.
constexpr uint16_t kOperand = 0x0801;  // storage operand (deliberately not aligned)

// RX instruction with R1 = 2, X2 = 0, addressing kOperand.
constexpr std::array<uint8_t, 4> rx(uint8_t op) { return {op, 0x20, 0x08, 0x01}; }
// RR instruction with byte 1 `regs` (R1 in the high four bits).
constexpr std::array<uint8_t, 4> rr(uint8_t op, uint8_t regs) { return {op, regs, 0, 0}; }

// Both markers are -1, outside the condition codes 0 to 3 and the exit codes used here. They
// belong to different fields of Case: this one to cc, the next to exit.
constexpr int kUnchanged = -1;
constexpr int kContinues = -1;

// One instruction with the state before and after it. Two-byte instructions fill only the first
// half of the instruction array; the zeros that rr adds are not placed in storage.
struct Case {
  const char* name;
  std::array<uint8_t, 4> instruction;
  std::array<uint32_t, 4> before;  // R2-R5
  uint32_t operand;                // big-endian at kOperand; a halfword operand is its top half
  // All four registers are listed, including those the instruction must leave alone, so a stray
  // change to a neighbour shows up.
  std::array<uint32_t, 4> after;   // R2-R5
  int cc;                          // 0-3, or kUnchanged
  // Expected only as a number here; the test joins it to the address after the instruction, 0x2002
  // for a two-byte one.
  int exit;                        // exit code past the instruction, or kContinues
};

// Some rows worked out: MR takes the multiplicand from R3 and ignores R2, so -3 times 5 gives -15
// across the pair, FFFFFFFF FFFFFFF1. DR rounds toward zero and the remainder takes the dividend's
// sign: -7 by 2 leaves -1 in R2 and -3 in R3. A quotient of -2^31 fits, while +2^31 exits with 8.
// Logical subtract takes its carry from adding the complement: 5 - 3 carries and gives CC 3, 3 - 5
// does not and gives CC 1.
const Case kCases[] = {
    // Signed add and subtract: every negative result is CC 1; overflow stores the wrapped sum,
    // then exits with code 8 under the initial mask.
    {"AR positive", rr(0x1A, 0x24), {1, 0, 2, 0}, 0, {3, 0, 2, 0}, 2, kContinues},
    {"AR zero", rr(0x1A, 0x24), {5, 0, 0xFFFFFFFB, 0}, 0, {0, 0, 0xFFFFFFFB, 0}, 0, kContinues},
    {"AR negative",
     rr(0x1A, 0x24),
     {0xFF800000, 0, 0xFFFFFFFF, 0},
     0,
     {0xFF7FFFFF, 0, 0xFFFFFFFF, 0},
     1,
     kContinues},
    {"AR overflow", rr(0x1A, 0x24), {0x7FFFFFFF, 0, 1, 0}, 0, {0x80000000, 0, 1, 0}, 3, 8},
    {"AR negative overflow",
     rr(0x1A, 0x24),
     {0x80000000, 0, 0x80000000, 0},
     0,
     {0, 0, 0x80000000, 0},
     3,
     8},
    {"AR register to itself",
     rr(0x1A, 0x22),
     {0x40000000, 0, 0, 0},
     0,
     {0x80000000, 0, 0, 0},
     3,
     8},
    {"A fullword", rx(0x5A), {0x20, 7, 7, 7}, 0x00000010, {0x30, 7, 7, 7}, 2, kContinues},
    {"A overflow", rx(0x5A), {0x80000000, 0, 0, 0}, 0xFFFFFFFF, {0x7FFFFFFF, 0, 0, 0}, 3, 8},
    {"AH sign-extends", rx(0x4A), {0, 0, 0, 0}, 0x80001234, {0xFFFF8000, 0, 0, 0}, 1, kContinues},
    {"AH overflow", rx(0x4A), {0x7FFFFFFF, 0, 0, 0}, 0x0001FFFF, {0x80000000, 0, 0, 0}, 3, 8},
    {"SR zero", rr(0x1B, 0x24), {5, 0, 5, 0}, 0, {0, 0, 5, 0}, 0, kContinues},
    {"SR negative", rr(0x1B, 0x24), {3, 0, 5, 0}, 0, {0xFFFFFFFE, 0, 5, 0}, 1, kContinues},
    {"SR overflow", rr(0x1B, 0x24), {0x80000000, 0, 1, 0}, 0, {0x7FFFFFFF, 0, 1, 0}, 3, 8},
    {"SR minus the most negative",
     rr(0x1B, 0x24),
     {0, 0, 0x80000000, 0},
     0,
     {0x80000000, 0, 0x80000000, 0},
     3,
     8},
    {"S fullword", rx(0x5B), {10, 0, 0, 0}, 0xFFFFFFFF, {11, 0, 0, 0}, 2, kContinues},
    {"SH sign-extends", rx(0x4B), {10, 0, 0, 0}, 0xFFFF0000, {11, 0, 0, 0}, 2, kContinues},
    {"SH overflow", rx(0x4B), {0x80000000, 0, 0, 0}, 0x00010000, {0x7FFFFFFF, 0, 0, 0}, 3, 8},

    // Logical add and subtract: CC from carry and zero, no exception.
    {"ALR zero no carry", rr(0x1E, 0x24), {0, 0, 0, 0}, 0, {0, 0, 0, 0}, 0, kContinues},
    {"ALR nonzero no carry", rr(0x1E, 0x24), {1, 0, 1, 0}, 0, {2, 0, 1, 0}, 1, kContinues},
    {"ALR zero carry", rr(0x1E, 0x24), {0xFFFFFFFF, 0, 1, 0}, 0, {0, 0, 1, 0}, 2, kContinues},
    {"ALR nonzero carry",
     rr(0x1E, 0x24),
     {0xFFFFFFFF, 0, 0xFFFFFFFF, 0},
     0,
     {0xFFFFFFFE, 0, 0xFFFFFFFF, 0},
     3,
     kContinues},
    {"ALR no overflow exit",
     rr(0x1E, 0x24),
     {0x7FFFFFFF, 0, 1, 0},
     0,
     {0x80000000, 0, 1, 0},
     1,
     kContinues},
    {"AL fullword carry", rx(0x5E), {0x80000000, 0, 0, 0}, 0x80000001, {1, 0, 0, 0}, 3, kContinues},
    {"SLR register from itself", rr(0x1F, 0x22), {0x1234, 0, 0, 0}, 0, {0, 0, 0, 0}, 2, kContinues},
    {"SLR nonzero carry", rr(0x1F, 0x24), {5, 0, 3, 0}, 0, {2, 0, 3, 0}, 3, kContinues},
    {"SLR no carry", rr(0x1F, 0x24), {3, 0, 5, 0}, 0, {0xFFFFFFFE, 0, 5, 0}, 1, kContinues},
    {"SLR zero from zero", rr(0x1F, 0x24), {0, 0, 0, 0}, 0, {0, 0, 0, 0}, 2, kContinues},
    {"SL fullword", rx(0x5F), {0x80000000, 0, 0, 0}, 1, {0x7FFFFFFF, 0, 0, 0}, 3, kContinues},

    // Doubleword multiply: condition code unchanged; odd R1 changes nothing.
    {"MR squares when R2 is R1+1",
     rr(0x1C, 0x23),
     {0x12345678, 0xFFFFFFFE, 9, 9},
     0,
     {0, 4, 9, 9},
     kUnchanged,
     kContinues},
    {"MR largest positive",
     rr(0x1C, 0x24),
     {0, 0x7FFFFFFF, 0x7FFFFFFF, 0},
     0,
     {0x3FFFFFFF, 1, 0x7FFFFFFF, 0},
     kUnchanged,
     kContinues},
    {"MR most negative squared",
     rr(0x1C, 0x24),
     {0, 0x80000000, 0x80000000, 0},
     0,
     {0x40000000, 0, 0x80000000, 0},
     kUnchanged,
     kContinues},
    {"MR negative product",
     rr(0x1C, 0x24),
     {0, 0xFFFFFFFD, 5, 0},
     0,
     {0xFFFFFFFF, 0xFFFFFFF1, 5, 0},
     kUnchanged,
     kContinues},
    {"MR by zero", rr(0x1C, 0x24), {7, 0xFFFFFFFD, 0, 0}, 0, {0, 0, 0, 0}, kUnchanged, kContinues},
    {"MR odd R1", rr(0x1C, 0x34), {1, 2, 3, 4}, 0, {1, 2, 3, 4}, kUnchanged, 6},
    {"M fullword", rx(0x5C), {0, 0x10000, 0, 0}, 0x00010000, {1, 0, 0, 0}, kUnchanged, kContinues},
    {"M odd R1", {0x5C, 0x30, 0x08, 0x01}, {1, 2, 3, 4}, 5, {1, 2, 3, 4}, kUnchanged, 6},

    // MH: low 32 bits of the signed product, no overflow, condition code unchanged.
    {"MH",
     rx(0x4C),
     {0x00010000, 0, 0, 0},
     0x00020000,
     {0x00020000, 0, 0, 0},
     kUnchanged,
     kContinues},
    {"MH negative halfword",
     rx(0x4C),
     {0x12345678, 0, 0, 0},
     0x8000FFFF,
     {0xD4C40000, 0, 0, 0},
     kUnchanged,
     kContinues},
    {"MH negative register",
     rx(0x4C),
     {0xFFFFFFFD, 0, 0, 0},
     0x7FFF0000,
     {0xFFFE8003, 0, 0, 0},
     kUnchanged,
     kContinues},
    {"MH drops the high part",
     rx(0x4C),
     {0x7FFFFFFF, 0, 0, 0},
     0x00040000,
     {0xFFFFFFFC, 0, 0, 0},
     kUnchanged,
     kContinues},

    // Doubleword divide: remainder to R1, quotient to R1+1; failure leaves the pair.
    {"DR negative dividend",
     rr(0x1D, 0x24),
     {0xFFFFFFFF, 0xFFFFFFF9, 2, 0},
     0,
     {0xFFFFFFFF, 0xFFFFFFFD, 2, 0},
     kUnchanged,
     kContinues},
    {"DR both negative",
     rr(0x1D, 0x24),
     {0xFFFFFFFF, 0xFFFFFFF9, 0xFFFFFFFE, 0},
     0,
     {0xFFFFFFFF, 3, 0xFFFFFFFE, 0},
     kUnchanged,
     kContinues},
    {"DR negative divisor",
     rr(0x1D, 0x24),
     {0, 7, 0xFFFFFFFE, 0},
     0,
     {1, 0xFFFFFFFD, 0xFFFFFFFE, 0},
     kUnchanged,
     kContinues},
    {"DR exact negative",
     rr(0x1D, 0x24),
     {0xFFFFFFFF, 0xFFFFFFFA, 3, 0},
     0,
     {0, 0xFFFFFFFE, 3, 0},
     kUnchanged,
     kContinues},
    {"DR long dividend",
     rr(0x1D, 0x24),
     {1, 0x23456789, 0x10, 0},
     0,
     {9, 0x12345678, 0x10, 0},
     kUnchanged,
     kContinues},
    {"DR zero divisor", rr(0x1D, 0x24), {0, 7, 0, 0}, 0, {0, 7, 0, 0}, 3, 8},
    {"DR zero divisor, large dividend",
     rr(0x1D, 0x24),
     {0, 0x80000000, 0, 0},
     0,
     {0, 0x80000000, 0, 0},
     3,
     8},
    {"DR quotient too long", rr(0x1D, 0x24), {0x10, 0, 0x10, 0}, 0, {0x10, 0, 0x10, 0}, 3, 8},
    {"DR largest dividend by largest divisor",
     rr(0x1D, 0x24),
     {0x7FFFFFFF, 0xFFFFFFFF, 0x7FFFFFFF, 0},
     0,
     {0x7FFFFFFF, 0xFFFFFFFF, 0x7FFFFFFF, 0},
     3,
     8},
    {"DR positive quotient 2^31",
     rr(0x1D, 0x24),
     {0, 0x80000000, 1, 0},
     0,
     {0, 0x80000000, 1, 0},
     3,
     8},
    {"DR negative quotient -2^31 fits",
     rr(0x1D, 0x24),
     {0xFFFFFFFF, 0x80000000, 1, 0},
     0,
     {0, 0x80000000, 1, 0},
     kUnchanged,
     kContinues},
    {"DR odd R1", rr(0x1D, 0x34), {1, 2, 3, 4}, 0, {1, 2, 3, 4}, kUnchanged, 6},
    {"D fullword", rx(0x5D), {0, 100, 0, 0}, 7, {2, 14, 0, 0}, kUnchanged, kContinues},
    {"D quotient 2^31 fails",
     rx(0x5D),
     {0xFFFFFFFF, 0x80000000, 0, 0},
     0xFFFFFFFF,
     {0xFFFFFFFF, 0x80000000, 0, 0},
     3,
     8},

    // Compare: signed and unsigned ordering.
    {"CR low", rr(0x19, 0x24), {1, 0, 2, 0}, 0, {1, 0, 2, 0}, 1, kContinues},
    {"CR negative is low",
     rr(0x19, 0x24),
     {0xFFFFFFFF, 0, 1, 0},
     0,
     {0xFFFFFFFF, 0, 1, 0},
     1,
     kContinues},
    {"CR high",
     rr(0x19, 0x24),
     {0x7FFFFFFF, 0, 0x80000000, 0},
     0,
     {0x7FFFFFFF, 0, 0x80000000, 0},
     2,
     kContinues},
    {"CR equal", rr(0x19, 0x24), {9, 0, 9, 0}, 0, {9, 0, 9, 0}, 0, kContinues},
    {"C fullword", rx(0x59), {0x100, 0, 0, 0}, 0x00000101, {0x100, 0, 0, 0}, 1, kContinues},
    {"CH sign-extended halfword equal",
     rx(0x49),
     {0xFFFF8000, 0, 0, 0},
     0x80000000,
     {0xFFFF8000, 0, 0, 0},
     0,
     kContinues},
    {"CH high", rx(0x49), {0x00008000, 0, 0, 0}, 0x80000000, {0x00008000, 0, 0, 0}, 2, kContinues},
    {"CLR negative is high",
     rr(0x15, 0x24),
     {0xFFFFFFFF, 0, 1, 0},
     0,
     {0xFFFFFFFF, 0, 1, 0},
     2,
     kContinues},
    {"CLR low in the last byte",
     rr(0x15, 0x24),
     {0x12345677, 0, 0x12345678, 0},
     0,
     {0x12345677, 0, 0x12345678, 0},
     1,
     kContinues},
    {"CLR equal",
     rr(0x15, 0x24),
     {0x80000000, 0, 0x80000000, 0},
     0,
     {0x80000000, 0, 0x80000000, 0},
     0,
     kContinues},
    {"CL fullword",
     rx(0x55),
     {0x7FFFFFFF, 0, 0, 0},
     0x80000000,
     {0x7FFFFFFF, 0, 0, 0},
     1,
     kContinues},

    // Load positive, negative, and test, complement: no program check even for X'80000000'.
    {"LPR negative",
     rr(0x10, 0x24),
     {0, 0, 0xFFFFFFFB, 0},
     0,
     {5, 0, 0xFFFFFFFB, 0},
     2,
     kContinues},
    {"LPR zero", rr(0x10, 0x24), {9, 0, 0, 0}, 0, {0, 0, 0, 0}, 0, kContinues},
    {"LPR most negative",
     rr(0x10, 0x24),
     {0, 0, 0x80000000, 0},
     0,
     {0x80000000, 0, 0x80000000, 0},
     3,
     kContinues},
    {"LNR positive", rr(0x11, 0x24), {0, 0, 5, 0}, 0, {0xFFFFFFFB, 0, 5, 0}, 1, kContinues},
    {"LNR negative",
     rr(0x11, 0x24),
     {0, 0, 0xFFFFFFFB, 0},
     0,
     {0xFFFFFFFB, 0, 0xFFFFFFFB, 0},
     1,
     kContinues},
    {"LNR zero", rr(0x11, 0x24), {9, 0, 0, 0}, 0, {0, 0, 0, 0}, 0, kContinues},
    {"LNR most negative",
     rr(0x11, 0x24),
     {0, 0, 0x80000000, 0},
     0,
     {0x80000000, 0, 0x80000000, 0},
     1,
     kContinues},
    {"LTR negative",
     rr(0x12, 0x24),
     {0, 0, 0x80000000, 0},
     0,
     {0x80000000, 0, 0x80000000, 0},
     1,
     kContinues},
    {"LTR positive", rr(0x12, 0x24), {0, 0, 1, 0}, 0, {1, 0, 1, 0}, 2, kContinues},
    {"LTR zero in place", rr(0x12, 0x22), {0, 0, 0, 0}, 0, {0, 0, 0, 0}, 0, kContinues},
    {"LCR positive", rr(0x13, 0x24), {0, 0, 5, 0}, 0, {0xFFFFFFFB, 0, 5, 0}, 1, kContinues},
    {"LCR negative",
     rr(0x13, 0x24),
     {0, 0, 0xFFFFFFFB, 0},
     0,
     {5, 0, 0xFFFFFFFB, 0},
     2,
     kContinues},
    {"LCR zero", rr(0x13, 0x24), {9, 0, 0, 0}, 0, {0, 0, 0, 0}, 0, kContinues},
    {"LCR most negative",
     rr(0x13, 0x24),
     {0, 0, 0x80000000, 0},
     0,
     {0x80000000, 0, 0x80000000, 0},
     3,
     kContinues},
};

// Adds a runner for table rows to the shared machine. Tests that must prepare or record something
// between loading the operand and stepping place their instruction themselves.
class FixedPointTest : public MachineTest {
 protected:
  // Runs one case with the given condition code beforehand; returns the handler's result.
  uint32_t runCase(const Case& c, unsigned ccBefore) {
    // The four values go to R2 through R5. Opcodes with R1 = 2 thus have their even-odd pair in
    // the first two, and R4 serves as the usual second operand.
    for (unsigned n = 0; n < 4; ++n) setR(2 + n, c.before[n]);
    // Done for register instructions too, where the operand is 0 and not used.
    pokeBe32(kOperand, c.operand);
    setCC(ccBefore);
    const auto& i = c.instruction;
    // Opcodes below 0x40 are the two-byte register format, the rest in this table take four bytes.
    // The expected next address in the test below relies on the same limit.
    if (i[0] < 0x40)
      code(kAt, {i[0], i[1]});
    else
      code(kAt, {i[0], i[1], i[2], i[3]});
    // The fields after, cc and exit are not looked at here; comparing them is left to the caller.
    return step();
  }
};

TEST_F(FixedPointTest, ResultsConditionCodesAndExits) {
  // A row that sets CC 3 proves it in the run that starts from 0, and a row that sets CC 0 in the
  // run that starts from 3. One starting value alone could hide an instruction that never touched
  // the code.
  for (const Case& c : kCases) {
    // Two different codes beforehand show whether the instruction set one.
    for (unsigned ccBefore : {0u, 3u}) {
      SCOPED_TRACE(testing::Message() << c.name << ", CC " << ccBefore << " before");
      uint32_t result = runCase(c, ccBefore);
      // Either 0x2002 or 0x2004. An exit carries this same address, so even a failing instruction
      // is reported as already passed.
      uint16_t next = uint16_t(kAt + (c.instruction[0] < 0x40 ? 2 : 4));
      EXPECT_EQ(result, c.exit == kContinues ? next : exitAt(uint8_t(c.exit), next));
      for (unsigned n = 0; n < 4; ++n) EXPECT_EQ(r(2 + n), c.after[n]) << "R" << 2 + n;
      // For an unchanged code the expectation is the one set beforehand, so both 0 and 3 have to
      // survive. The comparison goes through ccBit because cc() gives the machine's stored form,
      // not the plain number.
      EXPECT_EQ(cc(), vm::ccBit(c.cc == kUnchanged ? ccBefore : unsigned(c.cc)));
    }
  }
}

TEST_F(FixedPointTest, OverflowWithTheMaskOffContinuesWithCC3) {
  // The divide by zero belongs in this table because a failed divide obeys the mask here just as
  // an overflow does: it continues with CC 3 and keeps R2 and R3 as they were.
  struct Overflow {
    const char* name;
    std::array<uint8_t, 4> instruction;
    std::array<uint32_t, 4> before, after;
  } cases[] = {
      {"AR", rr(0x1A, 0x24), {0x7FFFFFFF, 0, 1, 0}, {0x80000000, 0, 1, 0}},
      {"SR", rr(0x1B, 0x24), {0x80000000, 0, 1, 0}, {0x7FFFFFFF, 0, 1, 0}},
      {"DR", rr(0x1D, 0x24), {0, 7, 0, 0}, {0, 7, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Of the low four bits only the one worth 8 is clear. With this mask the rows that exited with
    // code 8 in the big table go on to the next instruction.
    vm::programMask(s()) = 0x07;
    // Builds a full Case to reuse the runner. Starting from CC 0 makes the CC 3 checked below the
    // work of the instruction.
    uint32_t result = runCase({c.name, c.instruction, c.before, 0, c.after, 3, kContinues}, 0);
    EXPECT_EQ(result, kAt + 2u);
    for (unsigned n = 0; n < 4; ++n) EXPECT_EQ(r(2 + n), c.after[n]) << "R" << 2 + n;
    EXPECT_EQ(cc(), vm::kCC3);
  }
}

TEST_F(FixedPointTest, StorageOperandsGoThroughTheWorkRegister) {
  // Fullword opcodes must show the operand as it is, and halfword opcodes its top half with the
  // sign extended: 8001FFFF becomes FFFF8001, while 7FFF0000 becomes 00007FFF.
  struct Operand {
    uint8_t opcode;
    uint32_t storage;
    uint32_t work;
  } cases[] = {
      {0x5A, 0x12345678, 0x12345678}, {0x4A, 0x8001FFFF, 0xFFFF8001},
      {0x5B, 0xCAFEF00D, 0xCAFEF00D}, {0x4B, 0x7FFF0000, 0x00007FFF},
      {0x5E, 0x01020304, 0x01020304}, {0x5F, 0xA0B0C0D0, 0xA0B0C0D0},
      {0x59, 0x00000001, 0x00000001}, {0x49, 0xFFFE0000, 0xFFFFFFFE},
      {0x55, 0x80000000, 0x80000000}, {0x4C, 0x00030000, 0x00000003},
      {0x5C, 0x00000005, 0x00000005}, {0x5D, 0x00000002, 0x00000002},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.opcode));
    // A filler that equals none of the expected values, so a slot the instruction did not write
    // cannot pass.
    vm::rawPutLe32(s() + vm::kWorkRegisterSlot, 0xEEEEEEEE);
    pokeBe32(kOperand, c.storage);
    // R2 and R3 hold the doubleword 1, which lets the divide row (1 by 2) complete normally. The
    // result of step is ignored, since only the slot matters here.
    setR(2, 0);
    setR(3, 1);
    auto i = rx(c.opcode);
    code(kAt, {i[0], i[1], i[2], i[3]});
    step();
    // Register format: low-order byte first.
    EXPECT_EQ(vm::rawLe32(s() + vm::kWorkRegisterSlot), c.work);
  }
}

TEST_F(FixedPointTest, OddPairLeavesTheWorkRegisterAlone) {
  vm::rawPutLe32(s() + vm::kWorkRegisterSlot, 0xEEEEEEEE);
  pokeBe32(kOperand, 7);
  // Both opcodes are placed with R1 = 3, an odd register. The pair is checked before the operand
  // is loaded: the exit is 6, and the filler survives although storage holds a usable 7.
  for (uint8_t op : {0x5C, 0x5D}) {
    code(kAt, {op, 0x30, 0x08, 0x01});
    EXPECT_EQ(step(), exitAt(6, kAt + 4));
    EXPECT_EQ(vm::rawLe32(s() + vm::kWorkRegisterSlot), 0xEEEEEEEEu);
  }
}

TEST_F(FixedPointTest, MultiplyHalfwordFillsTheMultiplyWorkArea) {
  // The machine's state stays in place between steps, so one pointer serves all rows. Offset 0 has
  // the register's magnitude, offset 8 the halfword's, and offset 12 the sign flag.
  const uint8_t* work = s() + vm::kRegisterBlock + vm::rb::kMultiplyWork;
  struct Product {
    uint32_t r2, storage;
    // Magnitudes, read as unsigned numbers: FFFFFFFD gives 3, the halfword 8000 gives 32768, and
    // the register 80000000 stays 2^31, which would not fit a signed word.
    uint32_t first, second;
    // The flag is 0 in the rows where the operands' signs differ and 1 where both are negative, -1
    // times -32768.
    uint8_t positive;
  } cases[] = {
      {0xFFFFFFFD, 0x00050000, 3, 5, 0},
      {0x00000007, 0xFFFE0000, 7, 2, 0},
      {0xFFFFFFFF, 0x80000000, 1, 0x8000, 1},
      {0x80000000, 0x00010000, 0x80000000, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.r2 << " x " << c.storage);
    setR(2, c.r2);
    pokeBe32(kOperand, c.storage);
    code(kAt, {0x4C, 0x20, 0x08, 0x01});
    step();
    EXPECT_EQ(vm::rawLe32(work), c.first);
    EXPECT_EQ(vm::rawLe32(work + 8), c.second);
    EXPECT_EQ(work[12], c.positive);
  }
}

TEST_F(FixedPointTest, AddAndSubtractPassTheirRoutinesTracePoints) {
  using namespace vm;
  // The storage rows set no operand. Their path does not depend on it: 0 plus or minus a halfword
  // cannot overflow, and the multiplies have no overflow exit.
  struct Traced {
    std::array<uint8_t, 4> instruction;
    uint32_t r2, r4;
    // A common decoder prefix, then the routine. Add ends in tpA42 normally but in tpALO_ADD on
    // overflow, with 7FFFFFFF + 1 as the example. MR with odd R1 stops after the decoder, before
    // any multiply point, and the logical, compare and complement rows have no routine points of
    // their own.
    std::vector<TracePoint> expected;
  } cases[] = {
      {rr(0x1A, 0x24), 1, 2, {tpIFL, tpAR, tpFR1, tpFR2, tpA41, tpA42}},
      {rr(0x1A, 0x24), 0x7FFFFFFF, 1, {tpIFL, tpAR, tpFR1, tpFR2, tpA41, tpALO_ADD}},
      {rr(0x1B, 0x24), 0x80000000, 1, {tpIFL, tpSR, tpFR1, tpFR2, tpS41, tpALO_SUB}},
      {rx(0x4A), 0, 0, {tpIFL, tpAH, tpFX1, tpFX3, tpA41, tpA42}},
      {rx(0x4B), 0, 0, {tpIFL, tpSH, tpFX1, tpFX3, tpS41, tpS42}},
      {rx(0x4C), 0, 0, {tpIFL, tpMH, tpFX1, tpFX3, tpM41, tpM42}},
      {rx(0x5C), 0, 0, {tpIFL, tpM, tpFX1, tpFX3, tpM81, tpM82}},
      {rr(0x1C, 0x34), 0, 0, {tpIFL, tpMR, tpFR1, tpFR2}},
      {rr(0x1E, 0x24), 0, 0, {tpIFL, tpALR, tpFR1, tpFR2}},
      {rr(0x15, 0x24), 0, 0, {tpIFL, tpCLR, tpFR1, tpFR2}},
      {rr(0x13, 0x24), 0, 0, {tpIFL, tpLCR, tpFR1, tpFR2}},
  };
  for (const auto& c : cases) {
    setR(2, c.r2);
    setR(4, c.r4);
    const auto& i = c.instruction;
    if (i[0] < 0x40)
      code(kAt, {i[0], i[1]});
    else
      code(kAt, {i[0], i[1], i[2], i[3]});
    // Called after the code is in place and right before the step, so that the trace covers this
    // one instruction.
    recordTrace();
    step();
    EXPECT_EQ(traceNames(tracePassed()), traceNames(c.expected));
  }
}

TEST_F(FixedPointTest, DivideMethodIsChosenOnTheMagnitudes) {
  using namespace vm;
  // The count of trace points is one past the last real one, so it cannot be mistaken for a
  // method.
  constexpr TracePoint kNone = kTracePointCount;
  // The rows sit on both sides of each limit. 7EFF by 127 has the high byte 126, below the
  // divisor, and takes the byte method; 7FFF has 127 there, not below, and moves to the halfword
  // method. The halfword method gives way to the word method in the same manner, as 7FFFFFFF by
  // 7FFF shows. A dividend whose magnitude needs the high word takes the long method.
  struct Method {
    const char* name;
    // The dividend is the pair high and low, so a negative one needs FFFFFFFF in high: FFFFFFFF
    // FFFFFC18 is -1000. It still takes the byte method, because the choice is made on magnitudes.
    uint32_t high, low, divisor;
    TracePoint method;  // kNone: fails before a method is chosen
    bool fails;
  } cases[] = {
      {"byte", 0, 1000, 10, tpD08, false},
      {"byte, negative operands", 0xFFFFFFFF, 0xFFFFFC18, 0xFFFFFFF6, tpD08, false},
      {"byte, divisor largest", 0, 0x7EFF, 127, tpD08, false},
      {"halfword: high byte equals 127", 0, 0x7FFF, 127, tpD16, false},
      {"halfword: divisor not above the high byte", 0, 0x0FFF, 15, tpD16, false},
      {"halfword: divisor 128", 0, 1000, 128, tpD16, false},
      {"halfword: dividend 65536", 0, 0x10000, 2, tpD16, false},
      {"word: divisor 32768", 0, 1000, 32768, tpD32, false},
      {"word: divisor not above the high halfword", 0, 0x7FFFFFFF, 0x7FFF, tpD32, false},
      {"word: dividend 2^31", 0, 0x80000000, 2, tpD32, false},
      {"word: quotient 2^31", 0, 0x80000000, 1, tpD32, true},
      {"word: zero divisor, dividend 2^31", 0, 0x80000000, 0, tpD32, true},
      {"zero divisor, small dividend", 0, 5, 0, kNone, true},
      {"zero divisor, zero dividend", 0, 0, 0, kNone, true},
      {"long", 1, 0, 16, tpD64, false},
      {"long, quotient too long", 16, 0, 16, tpD64, true},
      {"long, zero divisor", 1, 0, 0, tpD64, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setR(2, c.high);
    setR(3, c.low);
    setR(4, c.divisor);
    code(kAt, {0x1D, 0x24});
    recordTrace();
    uint32_t result = step();
    // These points come first in every row, since the method is chosen after tpD81.
    std::vector<TracePoint> expected = {tpIFL, tpDR, tpFR1, tpFR2, tpD81};
    // A zero divisor fails before the choice when the dividend is 5 or 0, but inside the word
    // method when it is 2^31 and inside the long one when the high word is in use. The failure
    // point therefore comes last, with or without a method before it.
    if (c.method != kNone) expected.push_back(c.method);
    if (c.fails) expected.push_back(tpALO_DIV);
    EXPECT_EQ(traceNames(tracePassed()), traceNames(expected));
    EXPECT_EQ(result, c.fails ? exitAt(8, kAt + 2) : kAt + 2u);
    // Failed rows must skip this check, as dividing by zero in the test itself would be undefined.
    if (!c.fails) {
      // The pair holds remainder and quotient of the exact signed division.
      int64_t dividend = int64_t(uint64_t(c.high) << 32 | c.low);
      // Converting through int32_t extends the sign, so FFFFFFF6 becomes -10. C++ division also
      // rounds toward zero and gives the remainder the dividend's sign, so it can serve as the
      // reference: -1000 by -10 gives 100 and 0.
      int64_t divisor = int32_t(c.divisor);
      EXPECT_EQ(int32_t(r(2)), dividend % divisor);
      EXPECT_EQ(int32_t(r(3)), dividend / divisor);
    }
  }
}

TEST_F(FixedPointTest, StorageDivideTracesItsDecoderBeforeTheRoutine) {
  using namespace vm;
  // The dividend is 100000, or 186A0 hex. Its high halfword is 1, below the divisor 1000, which is
  // too large for the byte method, so the halfword method is expected.
  setR(2, 0);
  setR(3, 100000);
  pokeBe32(kOperand, 1000);
  code(kAt, {0x5D, 0x20, 0x08, 0x01});
  recordTrace();
  EXPECT_EQ(step(), kAt + 4u);
  // Only the decoder part differs from the register form: tpD, tpFX1 and tpFX3 replace tpDR, tpFR1
  // and tpFR2, and from tpD81 on the routine is shared.
  EXPECT_EQ(traceNames(tracePassed()), traceNames({tpIFL, tpD, tpFX1, tpFX3, tpD81, tpD16}));
  EXPECT_EQ(r(3), 100u);
}

}  // namespace
}  // namespace vmtest
