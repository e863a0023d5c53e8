// The pre-decoded engine against the traced forms: stores into code that is already decoded,
// a trace point turned on over decoded code, and random programs run to their end on the
// engine and on the traced forms alone, which must leave the same registers, status, storage
// and console output.
#include "cpu/engine.h"

#include <cstring>
#include <random>
#include <vector>

#include "cpu/run_limits.h"
#include "instructions/fast_form.h"
#include "machine_fixture.h"

namespace vmtest {
namespace {

class EngineTest : public MachineTest {
 protected:
  void SetUp() override {
    if (!vm::kEngineEnabled) GTEST_SKIP() << "this build runs without the engine";
  }
  void place(uint16_t at, const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) s()[at++] = b;
  }
  // Runs the machine under test and a copy of it on the traced forms alone, each to the end of
  // the loop, and compares the two.
  void runBothAndCompare() {
    std::unique_ptr<Copy> reference = copyMachine();
    reference->machine->tracedFormsOnly = true;
    uint32_t expected = vm::runLoop(*reference->machine, reference->machine->instructionAddress);
    uint32_t got = run();
    EXPECT_EQ(got, expected);
    const vm::Machine& a = *reference->machine;
    bool same = std::memcmp(a.memory, machine->memory, vm::kRealMemorySize) == 0;
    for (uint32_t k = 0; !same && k < vm::kRealMemorySize; ++k) {
      if (a.memory[k] != machine->memory[k]) {
        ADD_FAILURE() << "memory differs first at linear " << std::hex << k << ": traced "
                      << int(a.memory[k]) << ", engine " << int(machine->memory[k]);
        break;
      }
    }
    EXPECT_EQ(reference->console.output, console.output);
  }
};

// A loop of five passes over LA 1,1(0,1), which the store before it rewrites: with the bytes it
// already holds on the first four passes (so that the engine has decoded it, with the store as
// a pair where it fuses them), as LA 1,2(0,1) on the fifth. R5 is the value stored (or MVC's
// source address); R7 to R10 the next ones.
TEST_F(EngineTest, AStoreIntoTheNextInstructionChangesWhatRuns) {
  struct Case {
    const char* name;
    std::vector<uint8_t> store;  // addressing the LA from R11 = 0x2000
    uint32_t same, changed;      // R5 on the first two passes, and on the third
  } cases[] = {
      {"STC", {0x42, 0x50, 0xB0, 0x07}, 0x01, 0x02},                  // STC 5,7(0,11)
      {"STH", {0x40, 0x50, 0xB0, 0x06}, 0x1001, 0x1002},              // STH 5,6(0,11)
      {"ST", {0x50, 0x50, 0xB0, 0x04}, 0x41101001, 0x41101002},       // ST 5,4(0,11)
      {"MVC", {0xD2, 0x00, 0xB0, 0x09, 0x50, 0x00}, 0x2100, 0x2101},  // MVC 9(1,11),0(5)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> program = c.store;
    uint16_t end = uint16_t(0x2000 + program.size() + 16);
    program.insert(program.end(), {0x41, 0x10, 0x10, 0x01,  // LA  1,1(0,1)
                                   0x18, 0x57,              // LR  5,7
                                   0x18, 0x78,              // LR  7,8
                                   0x18, 0x89,              // LR  8,9
                                   0x18, 0x9A,              // LR  9,10
                                   0x46, 0x30, 0xB0, 0x00,  // BCT 3,0(0,11)
                                   0x00, 0x00});            // the end: operation exception
    place(0x2000, program);
    machine->instructionAddress = 0x2000;
    poke(0x2100, {0x01, 0x02});
    setR(11, 0x2000);
    setR(1, 0);
    setR(3, 5);
    for (unsigned k : {5, 7, 8, 9}) setR(k, c.same);
    setR(10, c.changed);
    std::unique_ptr<Copy> reference = copyMachine();
    reference->machine->tracedFormsOnly = true;
    EXPECT_EQ(run(), exitAt(vm::code::kOperation, end));
    EXPECT_EQ(r(1), 6u);  // 1 + 1 + 1 + 1 + 2
    EXPECT_EQ(vm::runLoop(*reference->machine, 0x2000), exitAt(vm::code::kOperation, end));
    EXPECT_EQ(vm::reg(reference->machine->s(), 1), 6u);
  }
}

// A pair that loops on itself, a store and BCT back to it, where the store puts a byte over the
// BCT's R1 and X2: the byte it holds (0x50) in a first run, which decodes the pair; in a second
// run 0x40, which makes the BCT count R4 (twice) in place of R5. STC stores R6's low byte; MVC
// the byte at R6 (0x50 at 0x2100, 0x40 at 0x2101).
TEST_F(EngineTest, APairThatLoopsOnItselfSeesItsStoreIntoItself) {
  struct Case {
    const char* name;
    std::vector<uint8_t> store;
    uint32_t same, changed;  // R6 in the first run and in the second
  } cases[] = {
      {"STC", {0x42, 0x60, 0xB0, 0x05}, 0x50, 0x40},                  // STC 6,5(0,11)
      {"MVC", {0xD2, 0x00, 0xB0, 0x07, 0x60, 0x00}, 0x2100, 0x2101},  // MVC 7(1,11),0(6)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> program = c.store;
    program.insert(program.end(), {0x46, 0x50, 0xB0, 0x00,  // BCT 5,0(0,11)
                                   0x00, 0x00});
    place(0x2000, program);
    poke(0x2100, {0x50, 0x40});
    uint16_t end = uint16_t(0x2000 + c.store.size() + 4);
    setR(11, 0x2000);
    setR(5, 3);
    setR(6, c.same);
    machine->instructionAddress = 0x2000;
    EXPECT_EQ(run(), exitAt(vm::code::kOperation, end));
    machine->instructionAddress = 0x2000;
    setR(4, 2);
    setR(5, 10);
    setR(6, c.changed);
    runBothAndCompare();
    EXPECT_EQ(r(4), 0u);
    EXPECT_EQ(r(5), 10u);
  }
}

// A condition code byte that is none of the four (the debugger stores any byte) is tested by
// a branch as its bits stand: BC 8 takes 0xC0 as CC 0.
TEST_F(EngineTest, AConditionCodeOfOtherBitsIsTestedAsItStands) {
  code(0x2000, {0x47, 0x80, 0xB0, 0x0A,  // BC 8,10(0,11)
                0x41, 0x10, 0x00, 0x05,  // LA 1,5
                0x00, 0x00,              // the end
                0x41, 0x10, 0x00, 0x07,  // LA 1,7
                0x00, 0x00});
  setR(11, 0x2000);
  vm::conditionCode(s()) = 0xC0;
  runBothAndCompare();
  EXPECT_EQ(r(1), 7u);
}

// Code the engine has decoded, changed from outside the instructions between two runs (as the
// debugger's M, the ASSIST input or native code change storage), runs as it now stands.
TEST_F(EngineTest, CodeChangedFromOutsideBetweenRunsRunsAsItNowStands) {
  code(0x2000, {0x1A, 0x12,              // AR  1,2
                0x46, 0x30, 0xB0, 0x00,  // BCT 3,0(0,11)
                0x00, 0x00});
  setR(11, 0x2000);
  setR(2, 1);
  setR(4, 100);
  setR(3, 5);
  EXPECT_EQ(run(), exitAt(vm::code::kOperation, 0x2006));
  EXPECT_EQ(r(1), 5u);
  vm::requestStore(*machine, 0x2001, 0x14);  // AR 1,4, as the debugger's M stores it
  setR(3, 2);
  machine->instructionAddress = 0x2000;
  EXPECT_EQ(run(), exitAt(vm::code::kOperation, 0x2006));
  EXPECT_EQ(r(1), 205u);
}

// Decoded code runs its traced forms again once a point that they skip is turned on.
TEST_F(EngineTest, APointTurnedOnOverDecodedCodeIsPassed) {
  code(0x2000, {0x1A, 0x12,              // AR  1,2
                0x46, 0x30, 0xB0, 0x00,  // BCT 3,0(0,11)
                0x00, 0x00});
  setR(11, 0x2000);
  setR(2, 1);
  setR(3, 10);
  EXPECT_EQ(run(), exitAt(vm::code::kOperation, 0x2006));
  EXPECT_EQ(r(1), 10u);
  machine->trace.control.killMode = false;
  vm::setTracePoint(*machine, vm::tpAR, true);
  machine->trace.table = {};
  setR(3, 3);
  machine->instructionAddress = 0x2000;
  EXPECT_EQ(run(), exitAt(vm::code::kOperation, 0x2006));
  EXPECT_EQ(r(1), 13u);
  int passes = 0;
  for (vm::TracePoint p : tracePassed()) passes += p == vm::tpAR;
  EXPECT_EQ(passes, 3);
}

// Random programs over the engine's instructions and some that it leaves to their handlers
// (LPR, STM, EX), with stores into data and into the code, branches forward and a loop
// of several passes, so that the pass count carries many times. They are made to hold the
// pairs that the engine fuses into one entry: a test and a branch on its condition code,
// chains of loads, arithmetic and stores, a store into the instruction that follows, and inner
// loops of one or two instructions closed by BCT (a test and a branch on it make a triple with
// the BCT).
class RandomProgram {
 public:
  explicit RandomProgram(uint32_t seed) : random_(seed) {}

  // The program, from 0x2000; data at 0x3000 (R12), code addressed from R11 = 0x2000.
  std::vector<uint8_t> make() {
    std::vector<std::vector<uint8_t>> body;
    std::vector<bool> inLoop;  // an inner loop's instructions after its LA
    unsigned n = pick(4, 40);
    for (unsigned k = 0; k < n; ++k) {
      switch (pick(0, 5)) {
        case 0:  // a test and a branch on its condition code
          body.push_back(test());
          body.push_back({0x47, uint8_t(pick(0, 15) << 4), 0, 0});
          break;
        case 1: {  // an inner loop of one or two instructions, R10 times
          body.push_back({0x41, 0xA0, 0x00, uint8_t(pick(1, 4))});  // LA 10,n
          unsigned inside = pick(1, 3);
          if (inside == 3) {  // a test and a branch on it, closed by the BCT: a triple
            inside = 2;
            body.push_back(test());
            body.push_back({0x47, uint8_t(pick(0, 15) << 4), 0, 0});
          } else {
            for (unsigned i = 0; i < inside; ++i) body.push_back(chained());
          }
          body.push_back({kInnerLoop, uint8_t(inside), 0, 0});
          inLoop.resize(body.size() - inside - 1);
          inLoop.resize(body.size(), true);
          break;
        }
        case 2:  // a chain
          body.push_back(chained());
          body.push_back(chained());
          break;
        default: body.push_back(instruction());
      }
    }
    inLoop.resize(body.size());
    // Forward branches: BC M,offset(11) to the start of a later instruction.
    std::vector<uint16_t> at;
    uint16_t a = 0x2000;
    for (auto& i : body) {
      at.push_back(a);
      a = uint16_t(a + i.size());
    }
    uint16_t loopEnd = a;  // the BCT
    // Stores into the code: MVI over the register byte of an RR instruction of the engine's, with
    // registers that keep the loop's count and bases as they are.
    for (size_t k = 0; k < body.size(); ++k) {
      if (body[k][0] != kPatch) continue;
      // A later instruction, or (from the second pass on) an earlier one.
      size_t to = pick(0, 1) ? k + 1 + pick(0, 4) : pick(0, unsigned(k));
      while (to < body.size() && !(body[to].size() == 2 && body[to][0] >= 0x12 &&
                                   body[to][0] != 0x10 && body[to][0] != 0x13))
        ++to;
      if (to >= body.size()) {
        body[k] = {0x41, uint8_t(r() << 4), 0xC0, 0x00};  // nothing to patch: LA R,0(12)
        continue;
      }
      uint16_t d = uint16_t(at[to] + 1 - 0x2000);
      body[k] = {0x92, uint8_t(r() << 4 | anyR()), uint8_t(0xB0 | d >> 8), uint8_t(d)};
    }
    for (size_t k = 0; k < body.size(); ++k) {
      if (body[k][0] != 0x47) continue;
      size_t to = k + 1 + pick(0, 3);
      while (to < body.size() && inLoop[to]) ++to;  // never into an inner loop past its LA
      // Past the last: the BCT, or the end after it, whose program check shows the branch's
      // instruction length.
      uint16_t target = to < body.size() ? at[to] : pick(0, 1) ? loopEnd : uint16_t(loopEnd + 4);
      uint16_t d = uint16_t(target - 0x2000);
      body[k][2] = uint8_t(0xB0 | d >> 8);
      body[k][3] = uint8_t(d);
    }
    // Inner loops: BCT 10 back to the instruction one or two before it (R10 counts them).
    for (size_t k = 0; k < body.size(); ++k) {
      if (body[k][0] != kInnerLoop) continue;
      size_t back = body[k][1];
      uint16_t d = uint16_t(at[k > back ? k - back : 0] - 0x2000);
      body[k] = {0x46, 0xA0, uint8_t(0xB0 | d >> 8), uint8_t(d)};
    }
    std::vector<uint8_t> program;
    for (auto& i : body) program.insert(program.end(), i.begin(), i.end());
    program.insert(program.end(), {0x46, 0x30, 0xB0, 0x00});  // BCT 3,0(0,11)
    program.insert(program.end(), {0x00, 0x00});              // the end
    return program;
  }

  unsigned pick(unsigned low, unsigned high) {
    return std::uniform_int_distribution<unsigned>(low, high)(random_);
  }

 private:
  uint8_t r() { return uint8_t(kWorking[pick(0, 5)]); }  // a working register
  uint8_t anyR() { return uint8_t(kAny[pick(0, 7)]); }   // also R0 and the loop count
  // A data address from R12.
  std::vector<uint8_t> operand(unsigned length) {
    unsigned d = pick(0, 0xF0 - length);
    return {uint8_t(0xC0 | d >> 8), uint8_t(d)};
  }
  std::vector<uint8_t> rx(uint8_t op, unsigned length) {
    std::vector<uint8_t> o = operand(length);
    uint8_t x = pick(0, 5) == 0 ? 9 : 0;  // R9 is a small even index
    return {op, uint8_t(r() << 4 | x), o[0], o[1]};
  }
  // An instruction that sets the condition code for a branch, often as it ends up equal.
  std::vector<uint8_t> test() {
    switch (pick(0, 5)) {
      case 0: return {uint8_t(pick(0, 1) ? 0x19 : 0x15), uint8_t(r() << 4 | anyR())};  // CR, CLR
      case 1: return {0x12, uint8_t(r() << 4 | anyR())};                               // LTR
      case 2: {  // C, CH, CL, N
        static const uint8_t kOps[] = {0x59, 0x49, 0x55, 0x54};
        return rx(kOps[pick(0, 3)], 4);
      }
      case 3: {  // CLI, TM
        std::vector<uint8_t> o = operand(1);
        return {pick(0, 1) ? uint8_t(0x95) : uint8_t(0x91), uint8_t(pick(0, 255)), o[0], o[1]};
      }
      case 4: {  // CLC of fields that are often equal, up to 20 bytes
        unsigned l = pick(0, 19);
        std::vector<uint8_t> a = operand(l + 1), b = pick(0, 1) ? a : operand(l + 1);
        return {0xD5, uint8_t(l), a[0], a[1], b[0], b[1]};
      }
      default: return instruction();
    }
  }
  // An instruction of the chains of loads, register arithmetic and stores.
  std::vector<uint8_t> chained() {
    static const uint8_t kRR[] = {0x18, 0x12, 0x1A, 0x1B, 0x19, 0x14};
    static const uint8_t kRX[] = {0x58, 0x48, 0x43, 0x50, 0x40, 0x42, 0x5A,
                                  0x5B, 0x4A, 0x4B, 0x59, 0x49, 0x54};
    switch (pick(0, 3)) {
      case 0: return {kRR[pick(0, sizeof kRR - 1)], uint8_t(r() << 4 | anyR())};
      case 1: {
        uint8_t op = kRX[pick(0, sizeof kRX - 1)];
        return rx(op, 4);
      }
      case 2: return {uint8_t(0x88 + pick(0, 1)), uint8_t(r() << 4), 0x00, uint8_t(pick(0, 40))};
      default: return instruction();
    }
  }
  std::vector<uint8_t> instruction() {
    static const uint8_t kRR[] = {0x18, 0x12, 0x1A, 0x1B, 0x19, 0x15, 0x1E,
                                  0x1F, 0x14, 0x16, 0x17, 0x10, 0x13, 0x06};
    switch (pick(0, 9)) {
      case 0:
      case 1: {
        uint8_t op = kRR[pick(0, sizeof kRR - 1)];
        if (op == 0x06) return {0x06, uint8_t(r() << 4)};  // BCTR R,0: no branch
        return {op, uint8_t(r() << 4 | anyR())};
      }
      case 2: {
        static const uint8_t kStorage[] = {0x58, 0x48, 0x43, 0x5A, 0x5B, 0x4A, 0x4B, 0x59,
                                           0x49, 0x55, 0x54, 0x56, 0x57, 0x4C, 0x4F};
        uint8_t op = kStorage[pick(0, sizeof kStorage - 1)];
        return rx(op, op == 0x43                                                           ? 1
                      : op == 0x48 || op == 0x4A || op == 0x4B || op == 0x49 || op == 0x4C ? 2
                      : op == 0x4F                                                         ? 8
                                                                                           : 4);
      }
      case 3: {
        static const uint8_t kStores[] = {0x50, 0x40, 0x42, 0x4E};  // ST, STH, STC, CVD
        uint8_t op = kStores[pick(0, 3)];
        return rx(op, op == 0x50 ? 4 : op == 0x40 ? 2 : op == 0x42 ? 1 : 8);
      }
      case 4: {  // LA, now and then with all 32 bits of a register
        uint8_t b = pick(0, 1) ? 12 : r();
        unsigned d = pick(0, 0xFFF);
        return {0x41, uint8_t(r() << 4 | (pick(0, 3) == 0 ? anyR() : 0)), uint8_t(b << 4 | d >> 8),
                uint8_t(d)};
      }
      case 5: {  // MVI, CLI, TM
        static const uint8_t kSI[] = {0x92, 0x95, 0x91};
        std::vector<uint8_t> o = operand(1);
        return {kSI[pick(0, 2)], uint8_t(pick(0, 255)), o[0], o[1]};
      }
      case 6: {  // MVC, CLC
        unsigned l = pick(0, 20);
        std::vector<uint8_t> a = operand(l + 1), b = operand(l + 1);
        return {pick(0, 1) ? uint8_t(0xD2) : uint8_t(0xD5), uint8_t(l), a[0], a[1], b[0], b[1]};
      }
      case 7:  // BC, resolved to a forward target
        return {0x47, uint8_t(pick(0, 15) << 4), 0, 0};
      case 8: {  // shifts, LPR, decimal on the packed fields at 0x30F0, EX of an AR
        switch (pick(0, 3)) {
          case 0:
            return {uint8_t(0x88 + pick(0, 3)), uint8_t(r() << 4), 0x00, uint8_t(pick(0, 40))};
          case 1: return {0x10, uint8_t(r() << 4 | anyR())};
          case 2: {  // AP, SP, CP, ZAP, MP, DP X'30F0'(4),X'30F8'(2), now and then over other data
            static const uint8_t kDecimal[] = {0xFA, 0xFB, 0xF9, 0xF8, 0xFC, 0xFD};
            uint8_t op = kDecimal[pick(0, 5)];
            if (pick(0, 19) == 0) return {op, 0x21, 0xC0, uint8_t(pick(0, 0xE0)), 0xC0, 0xF8};
            return {op, 0x31, 0xC0, 0xF0, 0xC0, uint8_t(pick(0, 1) ? 0xF8 : 0xF0)};
          }
          default: return {0x44, 0x00, 0xC0, 0xFC};  // EX 0,X'30FC'
        }
      }
      default:  // STM of working registers (left to its handler), or a store into the code
        if (pick(0, 1)) return {0x90, 0x45, 0xC0, 0xA0};  // STM 4,5,X'30A0'
        return {kPatch, 0, 0, 0};
    }
  }

  static constexpr uint8_t kPatch = 0xEE;      // resolved to an MVI into the code by make()
  static constexpr uint8_t kInnerLoop = 0xEF;  // resolved to a BCT 10 back by make()
  static constexpr uint8_t kWorking[] = {1, 2, 4, 5, 6, 7};
  static constexpr uint8_t kAny[] = {0, 1, 2, 3, 4, 5, 6, 7};
  std::mt19937 random_;
};

TEST_F(EngineTest, RandomProgramsEndAsOnTheTracedForms) {
  std::unique_ptr<Copy> start = copyMachine();  // the fixture's start state
  for (uint32_t seed = 1; seed <= 1000; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    *machine = *start->machine;
    machine->host = &host;
    console.output.clear();
    RandomProgram p(seed);
    std::vector<uint8_t> program = p.make();
    place(0x2000, program);
    machine->instructionAddress = 0x2000;
    for (uint16_t a = 0x3000; a < 0x3100; ++a) s()[a] = uint8_t(p.pick(0, 255));
    poke(0x30F0, {0x00, 0x00, 0x12, 0x3C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x7D});  // AP fields
    poke(0x30FC, {0x1A, 0x12});  // the target of EX: AR 1,2
    for (unsigned k = 0; k < 16; ++k) setR(k, p.pick(0, 1) ? p.pick(0, 0xFFFF) : p.pick(0, ~0u));
    setR(9, 2 * p.pick(0, 8));
    setR(11, 0x2000);
    setR(12, 0x3000);
    setR(3, p.pick(1, 60));
    vm::programMask(s()) = p.pick(0, 1) ? 0x0F : 0x00;  // overflow ends the run, or goes on
    // The count of passes carries, and an instruction limit falls, anywhere, inside pairs too.
    pokeBe32(vm::kInstructionCounter, p.pick(0, 0xFFFF));
    machine->limits.instructions = p.pick(0, 2) == 0 ? p.pick(1, 3000) : 0;
    machine->limitNear = false;
    machine->attention = 0;
    vm::startLimits(*machine);
    runBothAndCompare();
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace vmtest
