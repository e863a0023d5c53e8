// The operand decoders and the store-address check: address formation (direct addressing,
// base and index registers, 16-bit wrap), the fields each decoder returns, how far it advances
// the instruction address, the length it records, and its trace points; the writable window
// and the wrap of the byte-order helpers.
#include "instructions/decoders.h"

#include <functional>
#include <vector>

#include "machine_fixture.h"

namespace vmtest {
namespace {

constexpr uint16_t kAt = 0x2000;

class DecodersTest : public MachineTest {
 protected:
  // The cast wraps the address at 64 KiB: two bytes placed at 0xFFFE fill 0xFFFE and 0xFFFF, and a
  // third would land at 0x0000.
  void place(uint16_t at, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) s()[uint16_t(at + i)] = bytes[i];
  }
  uint8_t length() { return peek(vm::kRegisterBlock + vm::rb::kInstructionLength); }
  // Stores the option byte as given, not as a truth value, because the address cases also pass 2
  // and expect it to act like 0.
  void setDirectAddressing(uint8_t v) { vm::rbByte(s(), vm::rb::kDirectAddressing) = v; }
};

// With option 1 the last two instruction bytes are a whole address, low byte first, to which only
// the index is added: 34 12 with R5 = 0x10 gives 0x1244. Otherwise they are a base digit and a
// 12-bit displacement: C0 20 is R12 plus 0x020, or 0x8010. The sum is cut to 16 bits, so 0xF010 +
// 0xFFF = 0x1000F becomes 0x000F.
TEST_F(DecodersTest, RxAddressFormation) {
  struct Case {
    const char* name;
    uint8_t directAddressing;
    std::vector<uint8_t> instruction;
    uint16_t address;
  } cases[] = {
      {"direct, low byte first", 1, {0x58, 0x10, 0x34, 0x12}, 0x1234},
      {"direct with index R5", 1, {0x58, 0x15, 0x34, 0x12}, 0x1244},
      {"direct ignores the base", 1, {0x58, 0x10, 0xC0, 0x20}, 0x20C0},
      {"displacement alone when B is 0", 0, {0x58, 0x10, 0x0F, 0xFF}, 0x0FFF},
      {"high halfword of the base ignored", 0, {0x58, 0x10, 0xC0, 0x20}, 0x8010},
      {"base plus displacement wraps", 0, {0x58, 0x10, 0xBF, 0xFF}, 0x000F},
      {"base plus index wraps", 0, {0x58, 0x16, 0xC0, 0x00}, 0x7FEF},
      {"option 2 is base-displacement", 2, {0x58, 0x10, 0xC0, 0x20}, 0x8010},
      {"B = 0 is no base", 0, {0x58, 0x10, 0x01, 0x00}, 0x0100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setDirectAddressing(c.directAddressing);
    // R0 is nonzero so that using it as a base would show: the case 0F FF would give 0x1FFF
    // instead of 0x0FFF.
    setR(0, 0x1000);
    setR(5, 0x00000010);
    // R6 and R12 carry high halfwords that must drop out: 0xFFFF + 0x7FF0 = 0x17FEF, of which
    // 0x7FEF remains.
    setR(6, 0x1234FFFF);
    setR(11, 0x0000F010);
    setR(12, 0x00017FF0);
    place(kAt, c.instruction);
    uint32_t ia = kAt;
    vm::RX op = vm::decodeRX(*machine, ia);
    EXPECT_EQ(op.address, c.address);
    EXPECT_EQ(op.r1, 1);
    EXPECT_EQ(op.byte1, c.instruction[1]);
    EXPECT_EQ(ia, kAt + 4u);
    EXPECT_EQ(length(), 4);
  }
}

// The blocks share R3 and R4 as bases and reuse kAt, so each starts a fresh ia. Where the second
// byte is split, the left digit is the first field: 0x5C gives 5 and 12.
TEST_F(DecodersTest, FieldsAdvanceAndLengthOfEachFormat) {
  setR(3, 0x0100);
  setR(4, 0x0200);
  setR(0, 0x7777);  // never a base
  {
    place(kAt, {0x1A, 0x5C});
    uint32_t ia = kAt;
    vm::RR op = vm::decodeRR(*machine, ia);
    EXPECT_EQ(op.r1, 5);
    EXPECT_EQ(op.r2, 12);
    EXPECT_EQ(op.byte1, 0x5C);
    EXPECT_EQ(ia, kAt + 2u);
    EXPECT_EQ(length(), 2);
  }
  {
    place(kAt, {0x86, 0x5C, 0x30, 0x10});
    uint32_t ia = kAt;
    vm::RS3 op = vm::decodeRS3(*machine, ia);
    EXPECT_EQ(op.r1, 5);
    EXPECT_EQ(op.r3, 12);
    EXPECT_EQ(op.address, 0x0110);
    EXPECT_EQ(ia, kAt + 4u);
    EXPECT_EQ(length(), 4);
  }
  {
    // Base digit 0 leaves the displacement alone; with R0 taken as a base the address would be
    // 0x7787.
    place(kAt, {0xBF, 0x5C, 0x00, 0x10});
    uint32_t ia = kAt;
    vm::RS op = vm::decodeRS(*machine, ia);
    EXPECT_EQ(op.r1, 5);
    EXPECT_EQ(op.r3, 12);
    EXPECT_EQ(op.address, 0x0010);
    EXPECT_EQ(ia, kAt + 4u);
  }
  {
    // The second byte stays whole as the immediate operand, and 0x0200 + 0xFFF = 0x11FF shows that
    // a displacement is unsigned.
    place(kAt, {0x92, 0xA5, 0x4F, 0xFF});
    uint32_t ia = kAt;
    vm::SI op = vm::decodeSI(*machine, ia);
    EXPECT_EQ(op.i2, 0xA5);
    EXPECT_EQ(op.address, 0x11FF);
    EXPECT_EQ(ia, kAt + 4u);
    EXPECT_EQ(length(), 4);
  }
  {
    place(kAt, {0xD2, 0xFF, 0x30, 0x01, 0x40, 0x02});
    uint32_t ia = kAt;
    vm::SS1 op = vm::decodeSS1(*machine, ia);
    EXPECT_EQ(op.address1, 0x0101);
    EXPECT_EQ(op.address2, 0x0202);
    EXPECT_EQ(op.length, 0xFF);  // the length code, not the byte count
    EXPECT_EQ(ia, kAt + 6u);
    EXPECT_EQ(length(), 6);
  }
  {
    // L1 = 3, L2 = 0: the fourth byte of operand 1 and the only byte of operand 2.
    place(kAt, {0xFA, 0x30, 0x30, 0x01, 0x40, 0x02});
    uint32_t ia = kAt;
    vm::SS2 op = vm::decodeSS2(*machine, ia);
    // The decoder returns the address of an operand's last byte, start plus length code: 0x0101 +
    // 3 = 0x0104 and 0x0202 + 0.
    EXPECT_EQ(op.last1, 0x0104);
    EXPECT_EQ(op.last2, 0x0202);
    EXPECT_EQ(op.l1, 3);
    EXPECT_EQ(op.l2, 0);
    EXPECT_EQ(op.byte1, 0x30);
    EXPECT_EQ(ia, kAt + 6u);
    EXPECT_EQ(length(), 6);
  }
  {
    // The last byte of an operand wraps past 0xFFFF.
    setR(3, 0xFFFE);
    // L1 = 15 gives 0xFFFE + 15 = 0x1000D, cut to 0x000D.
    place(kAt, {0xFA, 0xF0, 0x30, 0x00, 0x00, 0x00});
    uint32_t ia = kAt;
    EXPECT_EQ(vm::decodeSS2(*machine, ia).last1, 0x000Du);
  }
}

// ia is 32 bits wide, yet the decoders must hand it back cut to 16: 0xFFFE + 4 is 0x10002 and
// comes back as 0x0002. The instruction's own bytes are fetched with the same wrap, so the
// halfword at 0x0000 supplies R3 and 0x020.
TEST_F(DecodersTest, InstructionsAtTheTopOfStorageWrap) {
  setR(3, 0x0100);
  place(0xFFFE, {0x58, 0x10});
  place(0x0000, {0x30, 0x20});
  uint32_t ia = 0xFFFE;
  vm::RX op = vm::decodeRX(*machine, ia);
  EXPECT_EQ(op.address, 0x0120);
  EXPECT_EQ(ia, 0x0002u);

  place(0xFFFC, {0xD2, 0x01, 0x30, 0x00});
  place(0x0000, {0x30, 0x04});
  ia = 0xFFFC;
  vm::SS1 ss = vm::decodeSS1(*machine, ia);
  EXPECT_EQ(ss.address1, 0x0100);
  EXPECT_EQ(ss.address2, 0x0104);
  EXPECT_EQ(ia, 0x0002u);
}

TEST_F(DecodersTest, EachDecoderPassesItsTracePoints) {
  using namespace vm;
  using Decode = std::function<void(Machine&, uint32_t&)>;
  // The decoders return different types, so each lambda drops the result to fit the one Decode
  // signature. RX has two possible second points, tpFX3 without an index and tpFX2 with one, hence
  // its two rows.
  struct Case {
    const char* name;
    std::vector<uint8_t> instruction;
    Decode decode;
    std::vector<TracePoint> points;
  } cases[] = {
      {"RR", {0x18, 0x12}, [](Machine& m, uint32_t& ia) { decodeRR(m, ia); }, {tpFR1, tpFR2}},
      {"RX", {0x58, 0x10, 0, 0}, [](Machine& m, uint32_t& ia) { decodeRX(m, ia); }, {tpFX1, tpFX3}},
      {"RX indexed",
       {0x58, 0x12, 0, 0},
       [](Machine& m, uint32_t& ia) { decodeRX(m, ia); },
       {tpFX1, tpFX2}},
      {"RS3",
       {0x86, 0x12, 0, 0},
       [](Machine& m, uint32_t& ia) { decodeRS3(m, ia); },
       {tpF31, tpF32}},
      {"RS", {0x98, 0x12, 0, 0}, [](Machine& m, uint32_t& ia) { decodeRS(m, ia); }, {tpF21, tpF22}},
      {"SI", {0x92, 0x12, 0, 0}, [](Machine& m, uint32_t& ia) { decodeSI(m, ia); }, {tpFI2}},
      {"SS1",
       {0xD2, 0x12, 0, 0, 0, 0},
       [](Machine& m, uint32_t& ia) { decodeSS1(m, ia); },
       {tpFS1, tpFS2}},
      {"SS2",
       {0xFA, 0x12, 0, 0, 0, 0},
       [](Machine& m, uint32_t& ia) { decodeSS2(m, ia); },
       {tpFP1, tpFP2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    place(kAt, c.instruction);
    // Called for each case, since the checks below take entries[0] as this case's own first point.
    recordTrace();
    uint32_t ia = kAt;
    c.decode(*machine, ia);
    EXPECT_EQ(traceNames(tracePassed()), traceNames(c.points));
    // Entry points see the instruction's own address, exit points the advanced one.
    const TraceTable& t = machine->trace.table;
    // next is the index after the last entry, so this is the exit point; for the six-byte SS1 it
    // must show 0x2006.
    EXPECT_EQ(t.entries[t.next - 1].instructionAddress, kAt + c.instruction.size());
    // SI has a single point, which already sees the advanced address, so it has no entry point to
    // check.
    if (c.points.size() == 2) {
      EXPECT_EQ(t.entries[0].instructionAddress, kAt);
    }
  }
}

// Two ranges accept a store: 0x0100 to 0x807D, and 0xFEBB up to but not including the word at
// 0x0006. A top of 0xFEBB or 0 therefore leaves the upper range empty. The rows sit on both sides
// of each edge.
TEST_F(DecodersTest, StoreCheckAllowsOnlyTheWritableWindow) {
  struct Case {
    uint16_t top;  // the word at 0x0006
    uint16_t address;
    bool allowed;
  } cases[] = {
      {0xFFF0, 0x0000, false}, {0xFFF0, 0x00FF, false}, {0xFFF0, 0x0100, true},
      {0xFFF0, 0x807D, true},  {0xFFF0, 0x807E, false}, {0xFFF0, 0x8149, false},
      {0xFFF0, 0xC3CE, false}, {0xFFF0, 0xFEBA, false}, {0xFFF0, 0xFEBB, true},
      {0xFFF0, 0xFFEF, true},  {0xFFF0, 0xFFF0, false}, {0xFFF0, 0xFFFF, false},
      {0xFFFF, 0xFFFE, true},  {0xFFFF, 0xFFFF, false}, {0xFEBB, 0xFEBB, false},
      {0x0000, 0xFEBB, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "top " << c.top << " address " << c.address);
    vm::rawPutLe16(s() + vm::kPspTopOfStorage, c.top);
    EXPECT_EQ(vm::storeAllowed(s(), c.address), c.allowed);
  }
}

// The last byte is address + length - 1: 0x807A with 4 ends at 0x807D and passes, 0x807B ends at
// 0x807E and is refused. The upper rows rely on a top of storage of 0xFFF0, which this test does
// not set itself.
TEST_F(DecodersTest, FieldStoreCheckTestsBothEnds) {
  struct Case {
    uint32_t address, length;
    bool allowed;
  } cases[] = {
      {0x807A, 4, true},    {0x807B, 4, false},    {0x807D, 4, false}, {0x807D, 1, true},
      {0x00FE, 2, false},   {0x0100, 256, true},   {0xFFEC, 4, true},  {0xFFED, 4, false},
      {0xFFFE, 4, false},  // wraps into the program segment prefix
      {0x7FFE, 0x80, true}, {0x7FFE, 0x81, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.address << " length " << c.length);
    EXPECT_EQ(vm::fieldStoreAllowed(s(), c.address, c.length), c.allowed);
  }
}

TEST_F(DecodersTest, BigEndianHelpersWrapAtTheTopOfStorage) {
  poke(0xFFFE, {0x12, 0x34});
  poke(0x0000, {0x56, 0x78});
  EXPECT_EQ(vm::fetchBe32(s(), 0xFFFE), 0x12345678u);
  EXPECT_EQ(vm::fetchBe16(s(), 0xFFFF), 0x3456);
  // The store is split after its first byte: A1 goes to 0xFFFF and B2, C3, D4 to 0x0000 through
  // 0x0002.
  vm::putBe32(s(), 0xFFFF, 0xA1B2C3D4);
  EXPECT_EQ(peek(0xFFFF), 0xA1);
  EXPECT_EQ(peek(0x0000), 0xB2);
  EXPECT_EQ(peek(0x0002), 0xD4);
  vm::putBe16(s(), 0xFFFF, 0x0102);
  EXPECT_EQ(peek(0xFFFF), 0x01);
  EXPECT_EQ(peek(0x0000), 0x02);
}

}  // namespace
}  // namespace vmtest
