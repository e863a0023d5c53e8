// Load, store, logical and storage-immediate instructions, insert and store under mask, load
// address, and the status instructions: results, condition codes, the store check at both
// ends of each field, the next address, and the trace points each passes.
#include <vector>

#include "machine_fixture.h"

namespace vmtest {
namespace {

// Each test places System/370 instructions at a fixed address, executes them one at a time, and
// checks registers, storage, the condition code and the address returned. A store outside the
// permitted ranges returns an exit with code 4 and leaves the refused field as it was. Registers,
// mode bytes and storage last from one table row to the next, so the loops set up what a row
// depends on. The condition code is often set beforehand, to show whether the instruction changed
// it.
constexpr uint16_t kAt = 0x2000;  // where the instruction is placed
constexpr int kUnchanged = -1;    // condition code left as it was
// Stands for no exit. It is negative so that it cannot be mistaken for an exit code, which after
// turns into an unsigned byte.
constexpr int kContinues = -1;

class LoadStoreTest : public MachineTest {
 protected:
  // Runs one instruction placed at kAt.
  uint32_t exec(const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) s()[kAt + i] = bytes[i];
    // Set for each instruction, because executing one moves on to the next address.
    machine->instructionAddress = kAt;
    return step();
  }
  // Returns a reference, so a test can set the addressing mode by assignment.
  uint8_t& flags() { return vm::stateFlags(s()); }
  uint8_t length() { return peek(vm::kRegisterBlock + vm::rb::kInstructionLength); }
};

// Result of an instruction of `len` bytes at kAt that continues, or exits with `code`.
uint32_t after(unsigned len, int code = kContinues) {
  // The exit carries the address behind the instruction, not the instruction's own: after(4, 4) is
  // exit code 4 at 0x2004.
  return code == kContinues ? kAt + len : exitAt(uint8_t(code), uint16_t(kAt + len));
}

// Storage operands: at kData through base register R12, or at the address under test
// through R11.
constexpr uint16_t kData = 0x3000;

TEST_F(LoadStoreTest, LoadsMoveBetweenBigEndianStorageAndRegisters) {
  struct Case {
    const char* name;
    std::vector<uint8_t> instruction;
    uint16_t dataAt;
    std::vector<uint8_t> data;
    uint32_t r1;
  } cases[] = {
      {"L", {0x58, 0x10, 0xC0, 0x00}, kData, {0x12, 0x34, 0x56, 0x78}, 0x12345678},
      {"L indexed", {0x58, 0x1A, 0xC0, 0x00}, kData + 3, {0x89, 0xAB, 0xCD, 0xEF}, 0x89ABCDEF},
      {"L wraps at the top of storage", {0x58, 0x10, 0xB0, 0x00}, 0xFFFE, {0x01, 0x02}, 0x0102A1A2},
      {"LH positive", {0x48, 0x10, 0xC0, 0x00}, kData, {0x7F, 0xFF}, 0x00007FFF},
      {"LH sign-extends", {0x48, 0x10, 0xC0, 0x00}, kData, {0x80, 0x01}, 0xFFFF8001},
      {"IC keeps bits 0-23", {0x43, 0x10, 0xC0, 0x00}, kData, {0x11}, 0xAABBCC11},
      {"LR", {0x18, 0x12}, 0, {}, 0xDEADBEEF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The old contents matter for IC, which replaces the last byte alone: 0xAABBCCDD becomes
    // 0xAABBCC11.
    setR(1, 0xAABBCCDD);
    setR(2, 0xDEADBEEF);
    setR(10, 3);
    // The halfword 0x5555 must have no effect on the storage address. The fullword at 0xFFFE takes
    // 01 02 from the top of storage and continues at address 0.
    setR(11, 0x5555FFFE);
    // Storage addresses use the low 16 bits, so this base reaches kData although the register
    // holds 0x00013000.
    setR(12, 0x00013000);
    // The two bytes that complete the wrapped load: the result is 0x0102A1A2.
    poke(0x0000, {0xA1, 0xA2});
    for (size_t i = 0; i < c.data.size(); ++i) s()[uint16_t(c.dataAt + i)] = c.data[i];
    // None of these loads sets the condition code, so the 3 must still be there.
    setCC(3);
    EXPECT_EQ(exec(c.instruction), after(unsigned(c.instruction.size())));
    EXPECT_EQ(r(1), c.r1);
    EXPECT_EQ(cc(), vm::kCC3);
    EXPECT_EQ(length(), c.instruction.size());
  }
}

TEST_F(LoadStoreTest, RegistersAreHeldLowOrderByteFirst) {
  pokeBe32(kData, 0x12345678);
  setR(12, kData);
  exec({0x58, 0x10, 0xC0, 0x00});  // L 1,0(12)
  // Registers take four bytes each from the start of the block, so R1 is at offset 4.
  const uint16_t slot = vm::kRegisterBlock + 4;
  EXPECT_EQ(peek(slot), 0x78);
  EXPECT_EQ(peek(slot + 1), 0x56);
  EXPECT_EQ(peek(slot + 2), 0x34);
  EXPECT_EQ(peek(slot + 3), 0x12);
  EXPECT_EQ(peekBe32(slot), 0x78563412u);  // what a program reading the block sees
}

TEST_F(LoadStoreTest, StoresCheckBothEndsOfTheField) {
  constexpr uint8_t kFill = 0x55;
  struct Case {
    const char* name;
    uint8_t op;
    unsigned width;
    uint16_t address;
    // The rows put the limits of the permitted ranges at 0x0100 to 0x807D and 0xFEBB to 0xFFEF.
    // The last byte counts as well as the first: a fullword at 0x807A ends at 0x807D and passes,
    // while one at 0x807B ends at 0x807E and is refused.
    bool allowed;
  } cases[] = {
      {"ST inside the lower window", 0x50, 4, 0x807A, true},
      {"ST whose last byte is 0x807E", 0x50, 4, 0x807B, false},
      {"ST at 0x807D", 0x50, 4, 0x807D, false},
      {"ST at 0x807E", 0x50, 4, 0x807E, false},
      {"ST at 0x00FF", 0x50, 4, 0x00FF, false},
      {"ST at 0x0100", 0x50, 4, 0x0100, true},
      {"ST below the top of storage", 0x50, 4, 0xFFEC, true},
      {"ST reaching the top of storage", 0x50, 4, 0xFFED, false},
      {"ST into the upper window's start", 0x50, 4, 0xFEBB, true},
      {"ST below the upper window", 0x50, 4, 0xFEBA, false},
      {"ST into the register block", 0x50, 4, vm::kRegisterBlock + 8, false},
      {"ST into the run-time area", 0x50, 4, 0x9000, false},
      {"STH at 0x807C", 0x40, 2, 0x807C, true},
      {"STH at 0x807D", 0x40, 2, 0x807D, false},
      {"STC at 0x807D", 0x42, 1, 0x807D, true},
      {"STC at 0x807E", 0x42, 1, 0x807E, false},
      {"STC at 0x00FF", 0x42, 1, 0x00FF, false},
  };
  const uint8_t value[4] = {0x11, 0x22, 0x33, 0x44};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Five bytes cover the widest field and the byte behind it. They are written straight into
    // storage, so the store check does not stand in the way of preparing a refused address.
    for (unsigned i = 0; i <= 4; ++i) s()[uint16_t(c.address + i)] = kFill;
    setR(1, 0x11223344);
    setR(11, c.address);
    setCC(2);
    EXPECT_EQ(exec({c.op, 0x10, 0xB0, 0x00}), after(4, c.allowed ? kContinues : 4));
    // Shorter stores take the low-order end of the register: STH starts at index 2 and stores 33
    // 44, STC stores 44. A refused store must leave the whole field filled, even where its first
    // bytes were within the range.
    for (unsigned i = 0; i < c.width; ++i)
      EXPECT_EQ(peek(uint16_t(c.address + i)), c.allowed ? value[4 - c.width + i] : kFill) << i;
    EXPECT_EQ(peek(uint16_t(c.address + c.width)), kFill);
    EXPECT_EQ(cc(), vm::kCC2);
  }
}

TEST_F(LoadStoreTest, StoreMultipleFillsTheSaveArea) {
  // The register number is repeated in all four bytes, so R14 holds 0x0E0E0E0E and a word in the
  // wrong place can be recognised.
  for (unsigned n = 0; n < 16; ++n) setR(n, 0x01010101u * n);
  // R13 can serve as the base without upsetting the comparison, since the sequence from 14 round
  // to 12 leaves it out.
  setR(13, vm::kSaveArea);
  // Fifteen fullwords from 0x8020 end just before 0x805C, so this word shows a store that runs one
  // too far.
  pokeBe32(0x805C, 0x5A5A5A5A);
  EXPECT_EQ(exec({0x90, 0xEC, 0xD0, 0x0C}), after(4));  // STM 14,12,12(13)
  for (unsigned k = 0; k < 15; ++k) {
    unsigned n = (14 + k) % 16;  // R14, R15, R0, ..., R12
    EXPECT_EQ(peekBe32(uint16_t(0x8020 + 4 * k)), 0x01010101u * n) << k;
  }
  EXPECT_EQ(peekBe32(0x805C), 0x5A5A5A5Au);
}

TEST_F(LoadStoreTest, StoreMultipleStopsAtTheFirstRefusedFullword) {
  // The seventh fullword starts at 0x807E, or starts inside the window and ends outside it.
  for (uint16_t seventh : {uint16_t(0x807E), uint16_t(0x807B)}) {
    SCOPED_TRACE(testing::Message() << std::hex << seventh);
    // Six fullwords take 24 bytes, so the seventh starts at the chosen address: 0x807E gives a
    // start of 0x8066.
    const uint16_t start = seventh - 24;
    for (unsigned k = 0; k < 8; ++k) pokeBe32(uint16_t(start + 4 * k), 0x5A5A5A5A);
    for (unsigned n = 0; n < 16; ++n) setR(n, 0xA0000000u + n);
    // Set after the loop, which would otherwise overwrite the base. R11 is not among the six
    // registers that get stored.
    setR(11, start);
    EXPECT_EQ(exec({0x90, 0x0F, 0xB0, 0x00}), after(4, 4));  // STM 0,15,0(11)
    // The check is made fullword by fullword, and those stored before the refusal stay stored.
    for (unsigned k = 0; k < 6; ++k)
      EXPECT_EQ(peekBe32(uint16_t(start + 4 * k)), 0xA0000000u + k) << k;
    EXPECT_EQ(peekBe32(seventh), 0x5A5A5A5Au);
  }
}

TEST_F(LoadStoreTest, LoadMultipleWrapsRegistersAndAddresses) {
  struct Case {
    const char* name;
    // The two digits are the first and last register: 0xE1 loads from 14 through 15 and 0 to 1,
    // and 0x32 goes all the way round.
    uint8_t regs;
    uint16_t address;
    std::vector<unsigned> loaded;  // registers in the order they are loaded
  } cases[] = {
      {"14 to 1 wraps to R0", 0xE1, kData, {14, 15, 0, 1}},
      {"one register", 0x55, kData, {5}},
      {"the address wraps past 0xFFFF", 0x12, 0xFFFC, {1, 2}},
      {"all sixteen", 0x32, kData, {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (unsigned n = 0; n < 16; ++n) setR(n, 0xEEEEEEEE);
    setR(11, c.address);
    // Sixteen words are laid down for each row, each with its index in the low digits, so a
    // register shows which word it received. From 0xFFFC the second word falls at address 0.
    for (unsigned k = 0; k < 16; ++k) pokeBe32(uint16_t(c.address + 4 * k), 0xC0DE0000 + k);
    EXPECT_EQ(exec({0x98, c.regs, 0xB0, 0x00}), after(4));  // LM r1,r3,0(11)
    std::vector<uint32_t> expected(16, 0xEEEEEEEE);
    // The base keeps its value unless it is loaded. This must come before the loop, which
    // overwrites it in the row with all sixteen: R11 is ninth there and gets 0xC0DE0008, while the
    // loads after it still use the old address.
    expected[11] = c.address;
    for (size_t k = 0; k < c.loaded.size(); ++k) expected[c.loaded[k]] = 0xC0DE0000 + uint32_t(k);
    for (unsigned n = 0; n < 16; ++n) EXPECT_EQ(r(n), expected[n]) << "R" << n;
  }
}

TEST_F(LoadStoreTest, InsertStoreAndCompareUnderMask) {
  struct Case {
    const char* name;
    // The mask's bits stand for the register's bytes from left to right, and the storage bytes are
    // adjacent. Mask 5 is 0101, so ICM with 12 34 turns 0xAABBCCDD into 0xAA12CC34, and STCM
    // stores BB DD next to each other.
    uint8_t op, mask;
    std::vector<uint8_t> storage;  // at kData before
    uint32_t r1After;
    std::vector<uint8_t> storageAfter;
    // ICM gives 0 for all zeros or an empty mask, 1 when the first inserted bit is one, and 2
    // otherwise. CLM gives 1 when the register's bytes are lower and 2 when they are higher: BB CC
    // against BB CD is 1.
    int cc;
  } cases[] = {
      {"ICM mask 0", 0xBF, 0x0, {0xFF}, 0xAABBCCDD, {0xFF}, 0},
      {"ICM 8 leftmost bit one", 0xBF, 0x8, {0x80}, 0x80BBCCDD, {0x80}, 1},
      {"ICM 15 all zero", 0xBF, 0xF, {0, 0, 0, 0}, 0, {0, 0, 0, 0}, 0},
      {"ICM 5 fills bytes 1 and 3", 0xBF, 0x5, {0x12, 0x34}, 0xAA12CC34, {0x12, 0x34}, 2},
      {"ICM 3 first bit zero", 0xBF, 0x3, {0x00, 0x80}, 0xAABB0080, {0x00, 0x80}, 2},
      {"ICM 9 zero bytes", 0xBF, 0x9, {0x00, 0x00}, 0x00BBCC00, {0x00, 0x00}, 0},
      {"STCM 5", 0xBE, 0x5, {0, 0, 0}, 0xAABBCCDD, {0xBB, 0xDD, 0}, kUnchanged},
      {"STCM 15", 0xBE, 0xF, {0, 0, 0, 0, 0}, 0xAABBCCDD, {0xAA, 0xBB, 0xCC, 0xDD, 0}, kUnchanged},
      {"STCM mask 0 stores nothing", 0xBE, 0x0, {0x77}, 0xAABBCCDD, {0x77}, kUnchanged},
      {"CLM mask 0", 0xBD, 0x0, {0x00}, 0xAABBCCDD, {0x00}, 0},
      {"CLM equal", 0xBD, 0xF, {0xAA, 0xBB, 0xCC, 0xDD}, 0xAABBCCDD, {0xAA, 0xBB, 0xCC, 0xDD}, 0},
      {"CLM register low", 0xBD, 0x6, {0xBB, 0xCD}, 0xAABBCCDD, {0xBB, 0xCD}, 1},
      {"CLM register high", 0xBD, 0x6, {0xBB, 0xCB}, 0xAABBCCDD, {0xBB, 0xCB}, 2},
      {"CLM first difference decides", 0xBD, 0xC, {0xAB, 0x00}, 0xAABBCCDD, {0xAB, 0x00}, 1},
      {"CLM is unsigned", 0xBD, 0x1, {0x7F}, 0xAABBCCDD, {0x7F}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setR(1, 0xAABBCCDD);
    setR(12, kData);
    for (size_t i = 0; i < c.storage.size(); ++i) s()[kData + i] = c.storage[i];
    setCC(3);
    // The second byte holds R1 in its high digit and the mask in its low digit.
    EXPECT_EQ(exec({c.op, uint8_t(0x10 | c.mask), 0xC0, 0x00}), after(4));
    EXPECT_EQ(r(1), c.r1After);
    for (size_t i = 0; i < c.storageAfter.size(); ++i)
      EXPECT_EQ(peek(uint16_t(kData + i)), c.storageAfter[i]) << i;
    // The table holds the plain number, and ccBit turns it into the form that cc returns.
    EXPECT_EQ(cc(), c.cc == kUnchanged ? vm::kCC3 : vm::ccBit(unsigned(c.cc)));
  }
}

TEST_F(LoadStoreTest, StoreCharactersUnderMaskChecksTheFieldItStores) {
  struct Case {
    uint8_t mask;
    uint16_t address;
    bool allowed;
    uint8_t first, second;  // the two bytes at the address afterwards
  } cases[] = {
      {0xF, 0x807C, false, 0x55, 0x55},  // four bytes end at 0x807F
      {0x3, 0x807C, true, 0xCC, 0xDD},   // two bytes end at 0x807D
      {0x0, 0x807D, true, 0x55, 0x55},   // mask 0: the operand address alone
      {0x0, 0x807E, false, 0x55, 0x55}, {0x1, 0x00FF, false, 0x55, 0x55},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mask " << int(c.mask) << " at " << std::hex << c.address);
    poke(c.address, {0x55, 0x55});
    setR(1, 0xAABBCCDD);
    setR(11, c.address);
    // The length checked is the number of ones in the mask. Mask 0 stores nothing, yet its address
    // must still be permitted: 0x807D passes and 0x807E is refused.
    EXPECT_EQ(exec({0xBE, uint8_t(0x10 | c.mask), 0xB0, 0x00}),
              after(4, c.allowed ? kContinues : 4));
    EXPECT_EQ(peek(c.address), c.first);
    EXPECT_EQ(peek(uint16_t(c.address + 1)), c.second);
  }
}

TEST_F(LoadStoreTest, BooleanInstructionsSetCCZeroOrOne) {
  struct Case {
    const char* name;
    std::vector<uint8_t> instruction;
    // The second operand goes into both R2 and storage, so one table serves the register and the
    // storage forms. XR 1,1 uses neither.
    uint32_t r1, op2, result;
    int cc;
  } cases[] = {
      {"NR", {0x14, 0x12}, 0xFF00FF00, 0x0FF00FF0, 0x0F000F00, 1},
      {"NR zero", {0x14, 0x12}, 0xF0F0F0F0, 0x0F0F0F0F, 0, 0},
      {"OR", {0x16, 0x12}, 0xF0000000, 0x0000000F, 0xF000000F, 1},
      {"OR zero", {0x16, 0x12}, 0, 0, 0, 0},
      {"XR", {0x17, 0x12}, 0xFFFF0000, 0xFF00FF00, 0x00FFFF00, 1},
      {"XR with itself", {0x17, 0x11}, 0x12345678, 0, 0, 0},
      {"N", {0x54, 0x10, 0xC0, 0x00}, 0x12345678, 0x0000FFFF, 0x00005678, 1},
      {"N zero", {0x54, 0x10, 0xC0, 0x00}, 0x12340000, 0x0000FFFF, 0, 0},
      {"O", {0x56, 0x10, 0xC0, 0x00}, 0x12000000, 0x00000034, 0x12000034, 1},
      {"X", {0x57, 0x10, 0xC0, 0x00}, 0x80000001, 0x80000001, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setR(1, c.r1);
    setR(2, c.op2);
    setR(12, kData);
    pokeBe32(kData, c.op2);
    // These instructions give 0 or 1, so a 3 left over would show that the code was not set.
    setCC(3);
    EXPECT_EQ(exec(c.instruction), after(unsigned(c.instruction.size())));
    EXPECT_EQ(r(1), c.result);
    EXPECT_EQ(cc(), vm::ccBit(unsigned(c.cc)));
    if (c.instruction.size() == 4) {
      // The storage forms also leave their second operand in the work register's slot, low-order
      // byte first.
      EXPECT_EQ(vm::rawLe32(s() + vm::kWorkRegisterSlot), c.op2);
    }
  }
}

TEST_F(LoadStoreTest, StorageImmediateInstructions) {
  struct Case {
    const char* name;
    // The instruction's second byte is the immediate operand. TM with 0x18 on 0xF0 selects one bit
    // that is on and one that is off, hence CC 1. TS takes its code from the leftmost bit as it
    // was and then stores 0xFF.
    uint8_t op, i2, before, after;
    int cc;
  } cases[] = {
      {"MVI", 0x92, 0x5C, 0x00, 0x5C, kUnchanged},
      {"NI", 0x94, 0x0F, 0x3C, 0x0C, 1},
      {"NI zero", 0x94, 0x0F, 0xF0, 0x00, 0},
      {"OI", 0x96, 0x80, 0x01, 0x81, 1},
      {"OI zero", 0x96, 0x00, 0x00, 0x00, 0},
      {"XI", 0x97, 0xFF, 0x0F, 0xF0, 1},
      {"XI zero", 0x97, 0x5A, 0x5A, 0x00, 0},
      {"CLI equal", 0x95, 0x40, 0x40, 0x40, 0},
      {"CLI byte low", 0x95, 0x41, 0x40, 0x40, 1},
      {"CLI byte high, unsigned", 0x95, 0x7F, 0x80, 0x80, 2},
      {"TM I2 zero", 0x91, 0x00, 0xFF, 0xFF, 0},
      {"TM selected zero", 0x91, 0x0F, 0xF0, 0xF0, 0},
      {"TM mixed", 0x91, 0x18, 0xF0, 0xF0, 1},
      {"TM selected ones", 0x91, 0x30, 0xF0, 0xF0, 3},
      {"TS leftmost one", 0x93, 0x00, 0x80, 0xFF, 1},
      {"TS leftmost zero", 0x93, 0x00, 0x7F, 0xFF, 0},
      {"MC records the class", 0xAF, 0x07, 0x12, 0x12, kUnchanged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Base and displacement must both count: 0x3100 + 5 is the byte prepared at 0x3105.
    setR(12, kData + 0x100);
    poke(kData + 0x105, {c.before});
    setCC(2);
    EXPECT_EQ(exec({c.op, c.i2, 0xC0, 0x05}), after(4));
    EXPECT_EQ(peek(kData + 0x105), c.after);
    EXPECT_EQ(cc(), c.cc == kUnchanged ? vm::kCC2 : vm::ccBit(unsigned(c.cc)));
  }
  // MC is the last row, so its class is still in the register block after the loop.
  EXPECT_EQ(peek(vm::kRegisterBlock + vm::rb::kMonitorClass), 0x07);
}

TEST_F(LoadStoreTest, StorageImmediateStoresAreChecked) {
  struct Case {
    uint8_t op;
    // CLI and TM read their operand without storing it, so the store check does not apply to them.
    bool stores;
  } cases[] = {{0x92, true}, {0x94, true},  {0x96, true}, {0x97, true},
               {0x93, true}, {0x95, false}, {0x91, false}};
  for (uint16_t address : {uint16_t(0x807E), uint16_t(0x00FF), uint16_t(0xFFF0)}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << std::hex << int(c.op) << " at " << address);
      // Most of the storing instructions would change 0x81 with the operand 0xFF. NI would not, so
      // for NI the exit code alone shows the refusal.
      poke(address, {0x81});
      setR(11, address);
      setCC(2);
      EXPECT_EQ(exec({c.op, 0xFF, 0xB0, 0x00}), after(4, c.stores ? 4 : kContinues));
      EXPECT_EQ(peek(address), 0x81);
      // A refused store leaves the condition code alone. CLI and TM run to their end and set their
      // own.
      if (c.stores) {
        EXPECT_EQ(cc(), vm::kCC2);
      }
    }
  }
}

TEST_F(LoadStoreTest, LoadAddressUsesAllThirtyTwoBits) {
  struct Case {
    const char* name;
    std::vector<uint8_t> instruction;
    uint32_t r2, r3;
    bool mode31;
    // With 1 the last two instruction bytes are an address, low-order byte first: 34 12 is 0x1234,
    // and R2's 0x00010001 makes it 0x00011235. In the row with 2, base and displacement add up as
    // usual: 5 + 0x10 = 0x15.
    uint8_t directAddressing;
    // The sum is cut to 24 or 31 bits, not to the 16 of a storage address. LRA adds 0x10000 after
    // the cut: 0xFFFFFFF0 becomes 0x00FFFFF0 and then 0x0100FFF0.
    uint32_t r1;
  } cases[] = {
      {"LA 1,4095(0,0)", {0x41, 0x10, 0x0F, 0xFF}, 0, 0, false, 0, 4095},
      {"24-bit mode", {0x41, 0x12, 0x00, 0x00}, 0xFF123456, 0, false, 0, 0x00123456},
      {"31-bit mode", {0x41, 0x12, 0x00, 0x00}, 0xFF123456, 0, true, 0, 0x7F123456},
      {"beyond 16 bits", {0x41, 0x12, 0x30, 0x10}, 0x0000FFFF, 0x00010002, false, 0, 0x00020011},
      {"base is R1", {0x41, 0x10, 0x10, 0x01}, 0, 0, false, 0, 0x00000006},
      {"direct, X2 = 0", {0x41, 0x10, 0x00, 0x90}, 0, 0, false, 1, 0x9000},
      {"direct, indexed", {0x41, 0x12, 0x34, 0x12}, 0x00010001, 0, false, 1, 0x00011235},
      {"direct option 2", {0x41, 0x10, 0x30, 0x10}, 0, 5, false, 2, 0x15},
      {"LRA", {0xB1, 0x12, 0x00, 0x00}, 0x1234, 0, false, 0, 0x00011234},
      {"LRA relocates last", {0xB1, 0x12, 0x00, 0x00}, 0xFFFFFFF0, 0, false, 0, 0x0100FFF0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // For the row where R1 is both base and target, the old value must be read first: 5 + 1 = 6.
    setR(1, 5);
    setR(2, c.r2);
    setR(3, c.r3);
    // Both modes are written for each row, or the setting of an earlier row would still hold.
    flags() = c.mode31 ? vm::kMode31 : 0;
    vm::rbByte(s(), vm::rb::kDirectAddressing) = c.directAddressing;
    setCC(1);
    EXPECT_EQ(exec(c.instruction), after(4));
    EXPECT_EQ(r(1), c.r1);
    EXPECT_EQ(length(), 4);
    EXPECT_EQ(cc(), vm::kCC1);
  }
}

TEST_F(LoadStoreTest, SetAndInsertProgramMask) {
  struct Case {
    // Bits 2-3 become the condition code and bits 4-7 the program mask: 0x2A is 00 10 1010, so CC
    // 2 and mask 0xA.
    uint32_t spmOperand;
    int cc;
    uint8_t mask;
    // IPM puts the same six bits back with 10 in front: CC 1 and mask 5 give 10 01 0101, which is
    // 0x95.
    uint8_t ipmHigh;  // R3 bits 0-7 after IPM
  } cases[] = {
      {0x3F000000, 3, 0xF, 0xBF},
      {0x2A000000, 2, 0xA, 0xAA},
      {0x00FFFFFF, 0, 0x0, 0x80},
      {0xD5000000, 1, 0x5, 0x95},  // bits 0-1 of R1 are ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.spmOperand);
    setR(1, c.spmOperand);
    // The three low bytes must come through IPM unchanged.
    setR(3, 0x00123456);
    EXPECT_EQ(exec({0x04, 0x10}), after(2));  // SPM 1
    EXPECT_EQ(cc(), vm::ccBit(unsigned(c.cc)));
    EXPECT_EQ(vm::programMask(s()) & 0x0F, c.mask);
    EXPECT_EQ(exec({0xB2, 0x22, 0x00, 0x3F}), after(4));  // IPM 3 (R2 ignored)
    EXPECT_EQ(r(3), uint32_t(c.ipmHigh) << 24 | 0x123456);
    EXPECT_EQ(length(), 4);
  }
  // The initial mask with CC 2.
  vm::programMask(s()) = 0x0F;
  setCC(2);
  exec({0xB2, 0x22, 0x00, 0x10});
  // 0xAF is 10, then CC 2 as 10, then the mask 1111.
  EXPECT_EQ(r(1) >> 24, 0xAFu);
}

TEST_F(LoadStoreTest, StoreClockStoresZerosAndSetsCCThree) {
  // Eight bytes are stored, and the ninth shows whether the store stopped there.
  poke(kData, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  setR(12, kData);
  EXPECT_EQ(exec({0xB2, 0x05, 0xC0, 0x00}), after(4));
  for (uint16_t i = 0; i < 8; ++i) EXPECT_EQ(peek(kData + i), 0) << i;
  EXPECT_EQ(peek(kData + 8), 9);
  EXPECT_EQ(cc(), vm::kCC3);

  poke(0x8076, {1, 2, 3, 4, 5, 6, 7, 8});
  setR(11, 0x8076);  // last byte 0x807D: allowed
  EXPECT_EQ(exec({0xB2, 0x05, 0xB0, 0x00}), after(4));
  EXPECT_EQ(peek(0x807D), 0);
  poke(0x8077, {1});
  setR(11, 0x8077);  // last byte 0x807E: refused, nothing stored
  // A refused STCK must not set its usual CC 3.
  setCC(1);
  EXPECT_EQ(exec({0xB2, 0x05, 0xB0, 0x00}), after(4, 4));
  EXPECT_EQ(peek(0x8077), 1);
  EXPECT_EQ(cc(), vm::kCC1);
}

TEST_F(LoadStoreTest, EachInstructionPassesItsOwnTracePointThenTheDecoders) {
  using namespace vm;
  struct Case {
    std::vector<uint8_t> instruction;
    // The order is part of the check: instruction fetch, the instruction's own point, then those
    // of its operand decoder. Storage forms with X2 zero end with tpFX3, and the L row that has an
    // index register ends with tpFX2.
    std::vector<TracePoint> points;
  } cases[] = {
      {{0x18, 0x12}, {tpIFL, tpLR, tpFR1, tpFR2}},
      {{0x58, 0x10, 0xC0, 0x00}, {tpIFL, tpL, tpFX1, tpFX3}},
      {{0x58, 0x12, 0xC0, 0x00}, {tpIFL, tpL, tpFX1, tpFX2}},
      {{0x48, 0x10, 0xC0, 0x00}, {tpIFL, tpLH, tpFX1, tpFX3}},
      {{0x43, 0x10, 0xC0, 0x00}, {tpIFL, tpIC, tpFX1, tpFX3}},
      {{0x50, 0x10, 0xC0, 0x00}, {tpIFL, tpST, tpFX1, tpFX3}},
      {{0x40, 0x10, 0xC0, 0x00}, {tpIFL, tpSTH, tpFX1, tpFX3}},
      {{0x42, 0x10, 0xC0, 0x00}, {tpIFL, tpSTC, tpFX1, tpFX3}},
      {{0x41, 0x12, 0xC0, 0x00}, {tpIFL, tpLA, tpFR1, tpFR2}},
      {{0xB1, 0x12, 0xC0, 0x00}, {tpIFL, tpLRA, tpFR1, tpFR2}},
      {{0x98, 0x12, 0xC0, 0x00}, {tpIFL, tpLM, tpF21, tpF22}},
      {{0x90, 0x12, 0xC0, 0x00}, {tpIFL, tpSTM, tpF21, tpF22}},
      {{0xBF, 0x12, 0xC0, 0x00}, {tpIFL, tpICM, tpF21, tpF22}},
      {{0xBE, 0x12, 0xC0, 0x00}, {tpIFL, tpSTCM, tpF21, tpF22}},
      {{0xBD, 0x12, 0xC0, 0x00}, {tpIFL, tpCLM, tpF21, tpF22}},
      {{0x14, 0x12}, {tpIFL, tpNR, tpFR1, tpFR2}},
      {{0x16, 0x12}, {tpIFL, tpOR, tpFR1, tpFR2}},
      {{0x17, 0x12}, {tpIFL, tpXR, tpFR1, tpFR2}},
      {{0x54, 0x10, 0xC0, 0x00}, {tpIFL, tpN, tpFX1, tpFX3}},
      {{0x56, 0x10, 0xC0, 0x00}, {tpIFL, tpO, tpFX1, tpFX3}},
      {{0x57, 0x10, 0xC0, 0x00}, {tpIFL, tpX, tpFX1, tpFX3}},
      {{0x92, 0x00, 0xC0, 0x00}, {tpIFL, tpMVI, tpFI2}},
      {{0x94, 0x00, 0xC0, 0x00}, {tpIFL, tpNI, tpFI2}},
      {{0x96, 0x00, 0xC0, 0x00}, {tpIFL, tpOI, tpFI2}},
      {{0x97, 0x00, 0xC0, 0x00}, {tpIFL, tpXI, tpFI2}},
      {{0x95, 0x00, 0xC0, 0x00}, {tpIFL, tpCLI, tpFI2}},
      {{0x91, 0x00, 0xC0, 0x00}, {tpIFL, tpTM, tpFI2}},
      {{0x93, 0x00, 0xC0, 0x00}, {tpIFL, tpTS, tpFI2}},
      {{0x04, 0x10}, {tpIFL, tpSPM, tpFR1, tpFR2}},
      {{0xB2, 0x22, 0x00, 0x10}, {tpIFL, tpIPM, tpFR1, tpFR2}},
      {{0xB2, 0x05, 0xC0, 0x00}, {tpIFL, tpSTCK, tpFI2}},
      {{0xAF, 0x00, 0xC0, 0x00}, {tpIFL, tpMC, tpFI2}},
  };
  for (const Case& c : cases) {
    // R2 serves as an index in some rows and is loaded by LM in another, so it is cleared for each
    // row.
    setR(2, 0);
    setR(12, kData);
    // Recording starts just before the instruction, so the list holds the points of this row.
    recordTrace();
    exec(c.instruction);
    // Comparing names instead of numbers makes a failure readable.
    EXPECT_EQ(traceNames(tracePassed()), traceNames(c.points));
  }
  // The trace IDs that are not the mnemonic.
  EXPECT_EQ(std::string(kTracePoints[tpSTCM].id, 3), "STC");
  // STCM and STCK share the identifier STC, so the identifier alone does not tell them apart in a
  // trace. Exactly three characters are taken from each.
  EXPECT_EQ(std::string(kTracePoints[tpSTCK].id, 3), "STC");
}

}  // namespace
}  // namespace vmtest
