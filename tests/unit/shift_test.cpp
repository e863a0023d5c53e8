// Shift instructions: results, condition codes, overflow and exits for single and double
// shifts, the shift amount from the address, the work flags, and the step trace points.
#include <array>

#include "machine_fixture.h"

namespace vmtest {
namespace {

constexpr uint16_t kAt = 0x2000;
// Lies outside 0-3, so it cannot be taken for a condition code. kContinues has the same value but
// belongs to the exit column, where the table's real codes are 6 and 8.
constexpr int kUnchanged = -1;
constexpr int kContinues = -1;

// RS instruction with R1 = `r1` and the shift amount as displacement (base 0).
constexpr std::array<uint8_t, 4> rs(uint8_t op, unsigned amount, uint8_t r1 = 2) {
  // The third byte holds the base register in its high half and the top of the displacement in its
  // low half, so `amount` must stay below 0x1000 or it would name a base. 0xFC1 gives 0x0F, 0xC1:
  // base 0, displacement 0xFC1, whose low six bits are 1.
  return {op, uint8_t(r1 << 4), uint8_t(amount >> 8), uint8_t(amount)};
}

// The opcodes count up from 0x88 to 0x8F, so the order of the names is their encoding; SLA, the
// fourth, is 0x8B.
enum : uint8_t { SRL = 0x88, SLL, SRA, SLA, SRDL, SLDL, SRDA, SLDA };

struct Case {
  const char* name;
  std::array<uint8_t, 4> instruction;
  // Single shifts use R2 alone, and their rows put 7 in R3 to show that it stays. Double shifts
  // take R2 as the high half and R3 as the low half.
  uint32_t r2, r3;  // before
  uint32_t r2After, r3After;
  int cc;    // 0-3, or kUnchanged
  int exit;  // exit code past the instruction, or kContinues
};

// Amounts of 8 and more also try the whole-byte steps: SRL 9 takes 0xFFFFFFFF to 0x00FFFFFF by a
// byte and to 0x007FFFFF by a bit. For SLA, ones by 31 push out only ones and leave a one as sign,
// so there is no overflow; by 32 the new sign is zero, unlike the ones that went out, which gives
// CC 3 and exit 8. The shifted result is stored even then. An odd R1 in a double shift gives exit
// 6 with registers and condition code untouched.
const Case kCases[] = {
    // Logical single shifts: zeros in, condition code unchanged.
    {"SRL 4", rs(SRL, 4), 0x80000000, 7, 0x08000000, 7, kUnchanged, kContinues},
    {"SRL 9, bytes then bits", rs(SRL, 9), 0xFFFFFFFF, 7, 0x007FFFFF, 7, kUnchanged, kContinues},
    {"SRL 31", rs(SRL, 31), 0x80000000, 7, 1, 7, kUnchanged, kContinues},
    {"SRL 63", rs(SRL, 63), 0xFFFFFFFF, 7, 0, 7, kUnchanged, kContinues},
    {"SRL 0", rs(SRL, 0), 0x12345678, 7, 0x12345678, 7, kUnchanged, kContinues},
    {"SLL 32", rs(SLL, 32), 0xFFFFFFFF, 7, 0, 7, kUnchanged, kContinues},
    {"SLL 12", rs(SLL, 12), 0x12345678, 7, 0x45678000, 7, kUnchanged, kContinues},
    {"SLL amount is the low six bits", rs(SLL, 0xFC1), 0x40000001, 7, 0x80000002, 7, kUnchanged,
     kContinues},

    // SRA: sign bits in, CC from the result.
    {"SRA most negative by 63", rs(SRA, 63), 0x80000000, 7, 0xFFFFFFFF, 7, 1, kContinues},
    {"SRA positive", rs(SRA, 30), 0x7FFFFFFF, 7, 1, 7, 2, kContinues},
    {"SRA to zero", rs(SRA, 1), 1, 7, 0, 7, 0, kContinues},
    {"SRA negative by 9", rs(SRA, 9), 0x80001000, 7, 0xFFC00008, 7, 1, kContinues},
    {"SRA by 0 still sets CC", rs(SRA, 0), 0xFFFFFFFE, 7, 0xFFFFFFFE, 7, 1, kContinues},

    // SLA: the whole operand is shifted; overflow when a bit unlike the new sign goes out.
    {"SLA into the sign", rs(SLA, 1), 0x40000000, 7, 0x80000000, 7, 3, 8},
    {"SLA ones by 31", rs(SLA, 31), 0xFFFFFFFF, 7, 0x80000000, 7, 1, kContinues},
    {"SLA zero by 63", rs(SLA, 63), 0, 7, 0, 7, 0, kContinues},
    {"SLA positive", rs(SLA, 30), 1, 7, 0x40000000, 7, 2, kContinues},
    {"SLA 1 by 31", rs(SLA, 31), 1, 7, 0x80000000, 7, 3, 8},
    {"SLA ones by 32", rs(SLA, 32), 0xFFFFFFFF, 7, 0, 7, 3, 8},
    {"SLA byte step, new sign one", rs(SLA, 8), 0x00800000, 7, 0x80000000, 7, 3, 8},
    {"SLA byte step, ones out, new sign one", rs(SLA, 8), 0xFF800000, 7, 0x80000000, 7, 1,
     kContinues},
    {"SLA byte step, positive", rs(SLA, 8), 0x00400000, 7, 0x40000000, 7, 2, kContinues},
    {"SLA negative by 1", rs(SLA, 1), 0xC0000001, 7, 0x80000002, 7, 1, kContinues},
    {"SLA negative loses its sign", rs(SLA, 1), 0x80000000, 7, 0, 7, 3, 8},
    {"SLA overflow early, later bits fine", rs(SLA, 9), 0x00C00000, 7, 0x80000000, 7, 3, 8},

    // Double logical shifts: the pair as one 64-bit value, condition code unchanged.
    {"SRDL 4", rs(SRDL, 4), 0x12345678, 0x9ABCDEF0, 0x01234567, 0x89ABCDEF, kUnchanged, kContinues},
    {"SRDL 32", rs(SRDL, 32), 0x12345678, 0x9ABCDEF0, 0, 0x12345678, kUnchanged, kContinues},
    {"SRDL 63", rs(SRDL, 63), 0x80000000, 0, 0, 1, kUnchanged, kContinues},
    {"SRDL odd R1", rs(SRDL, 4, 3), 0x12345678, 0x9ABCDEF0, 0x12345678, 0x9ABCDEF0, kUnchanged, 6},
    {"SLDL 8", rs(SLDL, 8), 0x12345678, 0x9ABCDEF0, 0x3456789A, 0xBCDEF000, kUnchanged, kContinues},
    {"SLDL 63", rs(SLDL, 63), 0, 1, 0x80000000, 0, kUnchanged, kContinues},
    {"SLDL 36", rs(SLDL, 36), 0xFFFFFFFF, 0x12345678, 0x23456780, 0, kUnchanged, kContinues},
    {"SLDL odd R1", rs(SLDL, 1, 3), 0x12345678, 0x9ABCDEF0, 0x12345678, 0x9ABCDEF0, kUnchanged, 6},

    // SRDA: ones in for a negative operand; CC 1 when the operand was negative.
    {"SRDA negative by 4", rs(SRDA, 4), 0x80000000, 0, 0xF8000000, 0, 1, kContinues},
    {"SRDA ones by 63", rs(SRDA, 63), 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 1,
     kContinues},
    {"SRDA positive to zero", rs(SRDA, 63), 0x7FFFFFFF, 0xFFFFFFFF, 0, 0, 0, kContinues},
    {"SRDA positive", rs(SRDA, 4), 0, 0x10, 0, 1, 2, kContinues},
    {"SRDA zero", rs(SRDA, 0), 0, 0, 0, 0, 0, kContinues},
    {"SRDA across the halves", rs(SRDA, 36), 0x87654321, 0, 0xFFFFFFFF, 0xF8765432, 1, kContinues},
    {"SRDA odd R1", rs(SRDA, 4, 3), 0x80000000, 0, 0x80000000, 0, kUnchanged, 6},

    // SLDA: overflow over all 64 bits.
    {"SLDA into the sign", rs(SLDA, 33), 0, 0x40000000, 0x80000000, 0, 3, 8},
    {"SLDA ones by 63", rs(SLDA, 63), 0xFFFFFFFF, 0xFFFFFFFF, 0x80000000, 0, 1, kContinues},
    {"SLDA zero by 63", rs(SLDA, 63), 0, 0, 0, 0, 0, kContinues},
    {"SLDA positive", rs(SLDA, 32), 0, 1, 1, 0, 2, kContinues},
    {"SLDA low half only", rs(SLDA, 1), 0, 0x80000000, 1, 0, 2, kContinues},
    {"SLDA negative", rs(SLDA, 4), 0xF8000000, 0x0000000F, 0x80000000, 0x000000F0, 1, kContinues},
    {"SLDA byte step overflow", rs(SLDA, 8), 0x00800000, 0, 0x80000000, 0, 3, 8},
    {"SLDA odd R1", rs(SLDA, 1, 3), 0, 0x40000000, 0, 0x40000000, kUnchanged, 6},
};

class ShiftTest : public MachineTest {
 protected:
  uint32_t runShift(const std::array<uint8_t, 4>& i) {
    code(kAt, {i[0], i[1], i[2], i[3]});
    return step();
  }
  uint8_t shiftFlags() { return s()[vm::kRegisterBlock + vm::rb::kShiftFlags]; }
};

TEST_F(ShiftTest, ResultsConditionCodesAndExits) {
  for (const Case& c : kCases) {
    // Each row runs twice, since an instruction that wrongly set the code to 0 would still pass a
    // kUnchanged row that started at 0. Starting from 3 as well exposes it.
    for (unsigned ccBefore : {0u, 3u}) {
      SCOPED_TRACE(testing::Message() << c.name << ", CC " << ccBefore << " before");
      setR(2, c.r2);
      setR(3, c.r3);
      // R4 takes no part in any row. It would be the second register if an odd R1 of 3 were
      // accepted as a pair, so it is checked for being left alone.
      setR(4, 0x44444444);
      setCC(ccBefore);
      uint32_t result = runShift(c.instruction);
      // Both outcomes name the address past the four-byte instruction. The rows with exit 8 need
      // the overflow bit of the program mask to be on; the test with mask 0x07 shows the other
      // side.
      EXPECT_EQ(result, c.exit == kContinues ? kAt + 4u : exitAt(uint8_t(c.exit), kAt + 4));
      EXPECT_EQ(r(2), c.r2After);
      EXPECT_EQ(r(3), c.r3After);
      EXPECT_EQ(r(4), 0x44444444u);
      EXPECT_EQ(cc(), vm::ccBit(c.cc == kUnchanged ? ccBefore : unsigned(c.cc)));
    }
  }
}

TEST_F(ShiftTest, AmountComesFromTheEffectiveAddress) {
  // SLL 1,0(5) with R5 = X'00000041' shifts by 1; the high halfword of R5 plays no part.
  for (uint32_t r5 : {0x00000041u, 0xFFFF0041u, 0x00001001u}) {
    SCOPED_TRACE(testing::Message() << std::hex << r5);
    setR(1, 3);
    setR(5, r5);
    // Written out by hand because rs() fixes the base at 0. Base 5 with displacement 0 makes R5
    // the whole amount: 0x41 is 64 + 1 and 0x1001 is 4096 + 1, both with 1 in the low six bits, so
    // 3 becomes 6.
    code(kAt, {SLL, 0x10, 0x50, 0x00});
    EXPECT_EQ(step(), kAt + 4u);
    EXPECT_EQ(r(1), 6u);
  }
}

TEST_F(ShiftTest, LeftArithmeticOverflowWithTheMaskOffContinues) {
  // Clears the 0x08 bit, the fixed-point overflow mask, and leaves the other three on. The
  // operands are those of the "into the sign" rows of kCases: result and CC 3 are the same, but
  // the run goes on at kAt + 4 instead of leaving with exit 8.
  vm::programMask(s()) = 0x07;
  setR(2, 0x40000000);
  EXPECT_EQ(runShift(rs(SLA, 1)), kAt + 4u);
  EXPECT_EQ(r(2), 0x80000000u);
  EXPECT_EQ(cc(), vm::kCC3);
  setR(2, 0);
  setR(3, 0x40000000);
  EXPECT_EQ(runShift(rs(SLDA, 33)), kAt + 4u);
  EXPECT_EQ(r(2), 0x80000000u);
  EXPECT_EQ(r(3), 0u);
  EXPECT_EQ(cc(), vm::kCC3);
}

// The flags add up from three bits: 0x01 for an arithmetic shift, 0x02 for a negative operand and
// 0x04 for overflow. SLDA of 0x80000000 by 1 sets all three, 0x07, while SLA of 0x40000000 sets
// 0x01 and 0x04. Logical shifts leave 0 even for a negative operand.
TEST_F(ShiftTest, WorkFlagsTellArithmeticFillAndOverflow) {
  struct Flags {
    const char* name;
    std::array<uint8_t, 4> instruction;
    uint32_t r2, r3;
    uint8_t flags;
  } cases[] = {
      {"SRL of a negative", rs(SRL, 1), 0x80000000, 0, 0x00},
      {"SRA of a negative", rs(SRA, 1), 0x80000000, 0, 0x03},
      {"SRA of a positive", rs(SRA, 1), 1, 0, 0x01},
      {"SLA overflow", rs(SLA, 1), 0x40000000, 0, 0x05},
      {"SLA negative, no overflow", rs(SLA, 1), 0xC0000000, 0, 0x03},
      {"SLDA negative overflow", rs(SLDA, 1), 0x80000000, 0, 0x07},
      {"SRDA of a negative", rs(SRDA, 1), 0x80000000, 0, 0x03},
      {"SLDL of a negative", rs(SLDL, 1), 0x80000000, 0, 0x00},
      {"SRDA odd R1 sets only the arithmetic flag", rs(SRDA, 1, 3), 0x80000000, 0, 0x01},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vm::programMask(s()) = 0x07;
    // Cleared for each row, so that bits from the row before cannot pass for this one's.
    s()[vm::kRegisterBlock + vm::rb::kShiftFlags] = 0;
    setR(2, c.r2);
    setR(3, c.r3);
    runShift(c.instruction);
    EXPECT_EQ(shiftFlags(), c.flags);
  }
}

// Right and double shifts pass their bit-step point once more than there are bits left after the
// whole bytes. SRL 9 is one byte and one bit, so SR1_SRL comes twice; SRL 16 leaves no bits and
// passes it once. Double shifts also pass a point for each byte: SRDL 17 gives DR8 twice, then DR1
// twice. SLL and SLA have no step points.
TEST_F(ShiftTest, StepTracePointsFollowTheBytesAndBits) {
  using namespace vm;
  // Takes the list by value and returns the extended copy, so calls can be nested to append
  // several runs of points.
  auto repeat = [](std::vector<TracePoint> v, TracePoint p, int n) {
    v.insert(v.end(), size_t(n), p);
    return v;
  };
  struct Traced {
    const char* name;
    std::array<uint8_t, 4> instruction;
    std::vector<TracePoint> expected;
  } cases[] = {
      {"SRL 9", rs(SRL, 9), {tpIFL, tpSRL, tpF21, tpF22, tpSR1_SRL, tpSR1_SRL}},
      {"SRL 16", rs(SRL, 16), {tpIFL, tpSRL, tpF21, tpF22, tpSR1_SRL}},
      {"SRA 0", rs(SRA, 0), {tpIFL, tpSRA, tpF21, tpF22, tpSR1_SRA}},
      {"SRA 3", rs(SRA, 3), repeat({tpIFL, tpSRA, tpF21, tpF22}, tpSR1_SRA, 4)},
      {"SLL 9", rs(SLL, 9), {tpIFL, tpSLL, tpF21, tpF22}},
      {"SLA 9", rs(SLA, 9), {tpIFL, tpSLA, tpF21, tpF22}},
      {"SRDL 17", rs(SRDL, 17), {tpIFL, tpSRD, tpF21, tpF22, tpDR8, tpDR8, tpDR1, tpDR1, tpRDE}},
      {"SRDA 0", rs(SRDA, 0), {tpIFL, tpSRD, tpF21, tpF22, tpDR1, tpRDE}},
      {"SLDL 8", rs(SLDL, 8), {tpIFL, tpSLD, tpF21, tpF22, tpLD8, tpLD1, tpLDE}},
      {"SLDA 63", rs(SLDA, 63),
       [&] {
         // 63 is 7 bytes and 7 bits: LD8 seven times, then LD1 7 + 1 = 8 times.
         auto v = repeat(repeat({tpIFL, tpSLD, tpF21, tpF22}, tpLD8, 7), tpLD1, 8);
         v.push_back(tpLDE);
         return v;
       }()},
      {"SLDL odd R1", rs(SLDL, 1, 3), {tpIFL, tpSLD, tpF21, tpF22}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vm::programMask(s()) = 0x07;
    // Zero operands keep the arithmetic left shifts clear of overflow, so the trace depends on the
    // amount alone.
    setR(2, 0);
    setR(3, 0);
    recordTrace();
    runShift(c.instruction);
    EXPECT_EQ(traceNames(tracePassed()), traceNames(c.expected));
  }
}

TEST_F(ShiftTest, KillModeSwitchesStepTracePointsOffAfterTheirFirstPass) {
  // In a quiet run the repeated step point is recorded once and costs nothing afterwards.
  using namespace vm;
  recordTrace();
  machine->trace.control.killMode = true;
  setR(2, 0);
  // Without kill mode a shift by 7 would pass the step point 7 + 1 = 8 times. Here the trace holds
  // it once, and its `live` entry is 0 afterwards.
  runShift(rs(SRL, 7));
  EXPECT_EQ(traceNames(tracePassed()), traceNames({tpIFL, tpSRL, tpF21, tpF22, tpSR1_SRL}));
  EXPECT_EQ(machine->trace.live[tpSR1_SRL], 0);
}

}  // namespace
}  // namespace vmtest
