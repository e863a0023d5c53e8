// The DOS and BIOS stand-in on its own, over a bare 1 MiB memory and fake devices: the 8086
// register record, segment:offset addressing, the gate and the interrupts reading DS:DX from
// any segment, the carry flag in FLAGS, and the program segment prefix at any segment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/dos_gate.h"
#include "dos/interrupt_services.h"
#include "dos/program_segment_prefix.h"
#include "host/fake_devices.h"
#include "host/memory_file_system.h"

namespace vmtest {
namespace {

using vm::Registers8086;

// A zero field in want means that the register must keep its starting value, so a row names only
// what changes. The flags start at 0x0240, zero and interrupt: setting carry gives 0x0241,
// clearing zero 0x0200, setting direction 0x0640.
TEST(Registers8086, ByteHalvesAndFlagsLeaveTheRestAlone) {
  struct Case {
    const char* what;
    void (*change)(Registers8086&);
    Registers8086 want;
  } cases[] = {
      {"AL", [](Registers8086& r) { r.setAl(0x11); }, {.ax = 0xA111}},
      {"AH", [](Registers8086& r) { r.setAh(0x22); }, {.ax = 0x22A1}},
      {"BL", [](Registers8086& r) { r.setBl(0x33); }, {.bx = 0xB233}},
      {"BH", [](Registers8086& r) { r.setBh(0x44); }, {.bx = 0x44B2}},
      {"CL", [](Registers8086& r) { r.setCl(0x55); }, {.cx = 0xC355}},
      {"CH", [](Registers8086& r) { r.setCh(0x66); }, {.cx = 0x66C3}},
      {"DL", [](Registers8086& r) { r.setDl(0x77); }, {.dx = 0xD477}},
      {"DH", [](Registers8086& r) { r.setDh(0x88); }, {.dx = 0x88D4}},
      {"carry on", [](Registers8086& r) { r.setFlag(vm::flag::kCarry, true); }, {.flags = 0x0241}},
      {"zero off", [](Registers8086& r) { r.setFlag(vm::flag::kZero, false); }, {.flags = 0x0200}},
      {"direction on",
       [](Registers8086& r) { r.setFlag(vm::flag::kDirection, true); },
       {.flags = 0x0640}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each register starts with two equal halves that no setter uses, so a write to the wrong half
    // shows: AL = 0x11 must give 0xA111, not 0x11A1.
    Registers8086 r{.ax = 0xA1A1, .bx = 0xB2B2, .cx = 0xC3C3, .dx = 0xD4D4, .flags = 0x0240};
    Registers8086 want = r;
    if (c.want.ax) want.ax = c.want.ax;
    if (c.want.bx) want.bx = c.want.bx;
    if (c.want.cx) want.cx = c.want.cx;
    if (c.want.dx) want.dx = c.want.dx;
    if (c.want.flags) want.flags = c.want.flags;
    c.change(r);
    EXPECT_EQ(r, want);
  }
  Registers8086 r{.ax = 0x1234, .bx = 0x5678, .cx = 0x9ABC, .dx = 0xDEF0, .flags = 0x0801};
  EXPECT_EQ((std::vector<int>{r.ah(), r.al(), r.bh(), r.bl(), r.ch(), r.cl(), r.dh(), r.dl()}),
            (std::vector<int>{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}));
  EXPECT_TRUE(r.flag(vm::flag::kCarry));
  EXPECT_TRUE(r.flag(vm::flag::kOverflow));
  EXPECT_FALSE(r.flag(vm::flag::kZero));
}

// The linear address is segment * 16 + offset, modulo 0x100000: 0x12340 + 0x5678 = 0x179B8, and
// FFFF:0010 is 0x100000, which wraps to 0.
TEST(RealMemory, LinearAddressWrapsAtOneMebibyte) {
  struct Case {
    uint16_t segment, offset;
    uint32_t linear;
  } cases[] = {
      {0x0000, 0x0000, 0x00000}, {0x1000, 0x0000, 0x10000}, {0x1000, 0xFFFF, 0x1FFFF},
      {0x1234, 0x5678, 0x179B8}, {0xF000, 0xFFFF, 0xFFFFF}, {0xFFFF, 0x0010, 0x00000},
      {0xFFFF, 0xFFFF, 0x0FFEF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.linear);
    EXPECT_EQ(vm::linearAddress(c.segment, c.offset), c.linear);
  }
}

// The declaration order matters: host takes the addresses of the devices, and pc takes
// memory.data() and host, so both must come after what they use. Growing memory could move its
// bytes away from the pointer pc was given.
class DosTest : public ::testing::Test {
 protected:
  std::vector<uint8_t> memory = std::vector<uint8_t>(vm::kRealMemorySize, 0);
  vm::ScriptedConsole console;
  vm::ScriptedPrinter printer;
  vm::FixedClock clock;
  vm::MemoryFileSystem files;
  vm::Host host{&console, &printer, &clock, &files};
  vm::Pc pc{vm::RealMemory{memory.data()}, host};

  // offset is 16 bits wide, so text running past 0xFFFF goes on at offset 0 of the same segment.
  void put(uint16_t segment, uint16_t offset, const std::string& bytes) {
    for (char c : bytes) pc.memory.at(segment, offset++) = uint8_t(c);
  }
  std::string get(uint16_t segment, uint16_t offset, size_t n) {
    std::string got;
    for (size_t i = 0; i < n; ++i) got.push_back(char(pc.memory.at(segment, uint16_t(offset + i))));
    return got;
  }
};

// Text ends at the dollar sign, which is not shown. 1FFF:0020 and 2000:0010 are both linear
// 0x20010, so both rows show the same text.
TEST_F(DosTest, TextAndBufferAreFoundAtDsDxInAnySegment) {
  put(0x1000, 0x0010, "storage$");
  put(0x2000, 0x0010, "far$");
  put(0x3000, 0xFFFE, "ab");  // the text goes on at offset 0 of its segment, not at 0x40000
  put(0x3000, 0x0000, "c$");
  put(0x4000, 0x0000, "wrong$");
  struct Case {
    uint16_t ds, dx;
    std::string shown;
  } cases[] = {{0x1000, 0x0010, "storage"},
               {0x2000, 0x0010, "far"},
               {0x3000, 0xFFFE, "abc"},
               {0x1FFF, 0x0020, "far"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    console.output.clear();
    EXPECT_EQ(vm::dosGate(pc, vm::dos::kWriteText, {.dx = c.dx, .ds = c.ds}), 0);
    EXPECT_EQ(console.output, c.shown);
  }

  // The first byte is the room for the line including its carriage return: 4 takes x, y and z and
  // drops w, and the count returned in the second byte is 3. The EE filler makes visible which
  // bytes were written.
  put(0x5000, 0x0100, std::string("\x04\xEE\xEE\xEE\xEE\xEE", 6));
  console.type("xyzw\r");
  vm::dosGate(pc, vm::dos::kBufferedInput, {.dx = 0x0100, .ds = 0x5000});
  EXPECT_EQ(get(0x5000, 0x0100, 6), std::string("\x04\x03xyz\r", 6));
  EXPECT_EQ(get(0x1000, 0x0100, 2), std::string(2, '\0'));  // not in the storage image
}

// softwareInterrupt returns true and sets carry when the service is not provided. The registers
// hold distinct nonzero values, so a change to one of them would show in the comparison.
TEST_F(DosTest, CarryComesBackInFlagsAndEveryRegisterStaysWhenNothingIsProvided) {
  const Registers8086 all{.ax = 0x4C00,
                          .bx = 2,
                          .cx = 3,
                          .dx = 4,
                          .si = 5,
                          .di = 6,
                          .bp = 7,
                          .sp = 8,
                          .cs = 9,
                          .ds = 10,
                          .es = 11,
                          .ss = 12,
                          .ip = 13,
                          .flags = vm::flag::kZero | vm::flag::kInterrupt};
  Registers8086 r = all;
  EXPECT_TRUE(vm::softwareInterrupt(pc, 0x21, r));  // 4Ch is not provided
  Registers8086 want = all;
  want.flags |= vm::flag::kCarry;
  EXPECT_EQ(r, want);

  put(0x6000, 0x0000, "dos$");
  // Carry is on beforehand, so success has to clear it and not merely leave it as it was.
  r = {.ax = 0x0900, .dx = 0x0000, .ds = 0x6000, .flags = vm::flag::kCarry | vm::flag::kSign};
  EXPECT_FALSE(vm::softwareInterrupt(pc, 0x21, r));
  EXPECT_EQ(r.flags, vm::flag::kSign);  // carry cleared, the other flags kept
  EXPECT_EQ(console.output, "dos");
}

// The expected prefix starts as zeros and is then filled in, so the comparison also proves that
// the bytes between the fields are zero. Words are stored low byte first: segment 0x3345 is 45 33.
// The command tail at 0x80 begins with its length, 2, which leaves out the carriage return.
TEST_F(DosTest, ThePrefixIsLaidAtItsSegment) {
  vm::layProgramSegmentPrefix(pc.memory, 0x2345, 0x3345, 0xFFF0, " T");
  const uint32_t base = 0x23450;
  std::string expected(vm::psp::kSize, '\0');
  expected.replace(0x00, 2, "\xCD\x20");
  expected.replace(0x02, 2, "\x45\x33");
  // CALL FAR F00D:FFF0, which wraps at 1 MiB to the CP/M-style entry's jump at linear 0xC0.
  expected.replace(0x05, 5, std::string("\x9A\xF0\xFF\x0D\xF0", 5));
  // The call's segment follows from its offset: 0x1000C0 - 0xFFF0 = 0xF00D0.
  EXPECT_EQ(vm::linearAddress(0xF00D, 0xFFF0), 0x000C0u);
  // INT 21h followed by a far return.
  expected.replace(0x50, 3, "\xCD\x21\xCB");
  expected.replace(0x80, 4, "\x02 T\r");
  EXPECT_EQ(get(0x2345, 0, vm::psp::kSize), expected);
  // Nothing else in the 1 MiB may change; ASSERT stops at the first stray byte instead of
  // reporting each one.
  for (uint32_t a = 0; a < vm::kRealMemorySize; ++a)
    if (a < base || a >= base + vm::psp::kSize) {
      ASSERT_EQ(memory[a], 0) << a;
    }
}

}  // namespace
}  // namespace vmtest
