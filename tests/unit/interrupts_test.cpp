// The interrupt pass-through, SVC 128-199, and the interrupt services beneath it: the register
// mapping, the carry flag as CC 3, MS-DOS's console, clock and version functions, BIOS teletype
// output, keyboard and tick count, and the registers left alone by every service not provided.
#include <string>

#include "machine_fixture.h"

namespace vmtest {
namespace {

// The tests issue an interrupt as a two-byte SVC and compare the four registers, the condition
// code and the console afterwards. The low halves of R0, R1, R14 and R15 carry AX, BX, CX and DX
// in both directions, and the high halves must survive. A service that is provided ends with CC 0;
// any other request ends with CC 3 and changes nothing. The fixture's console supplies typed keys
// and collects the display, so table rows clear it before they use it.
constexpr uint16_t kAt = 0x2000;
constexpr uint8_t kDos = 0x21;

// Registers left out of a braced list are 0 and are still compared: {0x0B00} expects BX, CX and DX
// to be 0 as well.
struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  bool operator==(const Registers&) const = default;
};

// GoogleTest finds this by the argument's namespace and uses it to print both sides of a failed
// comparison. The text takes 31 characters, within the 48 reserved.
void PrintTo(const Registers& r, std::ostream* os) {
  char text[48];
  std::snprintf(text, sizeof text, "AX=%04X BX=%04X CX=%04X DX=%04X", r.ax, r.bx, r.cx, r.dx);
  *os << text;
}

class InterruptsTest : public MachineTest {
 protected:
  InterruptsTest() {
    vm::setAllTracePoints(*machine, false);  // keys are for the services alone
  }
  // Issues interrupt `number` with `in` in R0, R1, R14, R15 (high halfwords set); returns the
  // registers afterwards and checks that the high halfwords stayed.
  Registers issue(uint8_t number, Registers in) {
    setR(0, 0xA0A00000u | in.ax);
    setR(1, 0xB1B10000u | in.bx);
    setR(14, 0xC1C10000u | in.cx);
    setR(15, 0xD1D10000u | in.dx);
    // 0x0A is SVC, and the interrupt number is added to 128: 0x21 gives 0xA1, SVC 161. The highest
    // number used here, 0x47, gives SVC 199.
    code(kAt, {0x0A, uint8_t(0x80 + number)});
    EXPECT_EQ(step(), kAt + 2u);
    EXPECT_EQ(r(0) >> 16, 0xA0A0u);
    EXPECT_EQ(r(1) >> 16, 0xB1B1u);
    EXPECT_EQ(r(14) >> 16, 0xC1C1u);
    EXPECT_EQ(r(15) >> 16, 0xD1D1u);
    return {uint16_t(r(0)), uint16_t(r(1)), uint16_t(r(14)), uint16_t(r(15))};
  }
};

TEST_F(InterruptsTest, Svc161WritesTheCharacterInDl) {
  // CC starts at 2, so the CC 0 checked below must come from the service.
  setCC(2);
  Registers in{0x0200, 0, 0, 0x0041};
  EXPECT_EQ(issue(kDos, in), in);
  EXPECT_EQ(console.output, "A");
  EXPECT_EQ(cc(), vm::kCC0);
}

TEST_F(InterruptsTest, MsDosConsoleFunctions) {
  // The dollar sign ends the text and is not displayed. The x behind it would show up if the
  // service read too far.
  poke(0x3000, {'H', 'i', '$', 'x'});
  // The first byte is the buffer's size. The 0xEE bytes are replaced by the count, the characters
  // and the carriage return.
  poke(0x3100, {4, 0xEE, 0xEE, 0xEE, 0xEE});
  struct Case {
    const char* what;
    Registers in;
    std::string keys;
    // This is set apart from the keys typed: a key can be in the input while the console reports
    // none waiting, and then function 06 returns AL 0 and leaves the key unread. A read with no
    // input at all gives 0x1A.
    bool keyWaiting;
    Registers out;
    std::string display;
  } cases[] = {
      {"01 read with echo", {0x0100}, "k", false, {0x016B}, "k"},
      {"07 read without echo", {0x0700}, "k", false, {0x076B}, ""},
      {"08 read without echo", {0x08FF}, "", false, {0x081A}, ""},
      {"06 output", {0x06FF, 0, 0, 0x0042}, "", false, {0x06FF, 0, 0, 0x0042}, "B"},
      {"06 input, no key waiting", {0x06FF, 0, 0, 0x00FF}, "k", false, {0x0600, 0, 0, 0x00FF}, ""},
      {"06 input, a key waiting", {0x0600, 0, 0, 0x00FF}, "k", true, {0x066B, 0, 0, 0x00FF}, ""},
      {"09 text at DS:DX", {0x0900, 0, 0, 0x3000}, "", false, {0x0900, 0, 0, 0x3000}, "Hi"},
      {"0A buffered input at DS:DX",
       {0x0A00, 0, 0, 0x3100},
       "ok\r",
       false,
       {0x0A00, 0, 0, 0x3100},
       "ok\r"},
      {"0B status, no key", {0x0B55}, "", false, {0x0B00}, ""},
      {"0B status, a key waiting", {0x0B55}, "k", true, {0x0BFF}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    console.output.clear();
    console.input.clear();
    console.type(c.keys);
    console.keyIsWaiting = c.keyWaiting;
    EXPECT_EQ(issue(kDos, c.in), c.out);
    EXPECT_EQ(cc(), vm::kCC0);
    EXPECT_EQ(console.output, c.display);
  }
  // This can wait until after the loop, since the rows behind the buffered input do not write to
  // the buffer.
  EXPECT_EQ(peekBe32(0x3101), 0x026F6B0Du);  // count 2, "ok", CR
}

TEST_F(InterruptsTest, MsDosDateTimeAndVersion) {
  // The fixed clock: Thursday 4 July 1985, 13:05:09.50.
  struct Case {
    const char* what;
    // The date gives AL 4 for Thursday, CX the year and DX 0x0704 for month 7, day 4. The time
    // gives CX 0x0D05 for 13:05 and DX 0x0932 for 9 seconds and 50 hundredths. The version gives
    // AL 3 and AH 0x1E, which is 30.
    Registers in, out;
  } cases[] = {
      {"2A date", {0x2A00, 0x1111, 0x2222, 0x3333}, {0x2A04, 0x1111, 1985, 0x0704}},
      {"2C time", {0x2C00, 0x1111, 0x2222, 0x3333}, {0x2C00, 0x1111, 0x0D05, 0x0932}},
      {"30 version 3.30", {0x3000, 0x1111, 0x2222, 0x3333}, {0x1E03, 0x0000, 0x0000, 0x3333}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(issue(kDos, c.in), c.out);
    EXPECT_EQ(cc(), vm::kCC0);
  }
}

TEST_F(InterruptsTest, BiosVideoKeyboardAndClock) {
  struct Case {
    const char* what;
    uint8_t number;
    Registers in;
    std::string keys;
    bool keyWaiting;
    Registers out;
    std::string display;
    // Tells a look from a read: function 01h leaves the key in the input, function 00h takes it.
    size_t keysLeft;
  } cases[] = {
      {"10h 0Eh teletype", 0x10, {0x0E5A, 1, 2, 3}, "", false, {0x0E5A, 1, 2, 3}, "Z", 0},
      {"16h 00h waits for a key", 0x16, {0x0000, 1, 2, 3}, "q", false, {0x0071, 1, 2, 3}, "", 0},
      {"16h 00h at the end of input", 0x16, {0x0000}, "", false, {0x001A}, "", 0},
      {"16h 01h, a key waits: left waiting", 0x16, {0x0100}, "q", true, {0x0071}, "", 1},
      {"16h 01h, no key: AX as it was", 0x16, {0x0100}, "q", false, {0x0100}, "", 1},
      {"1Ah 00h ticks since midnight",
       0x1A,
       {0x0000, 7},
       "",
       false,
       {0x0000, 7, 0x000D, 0x1663},
       "",
       0},
  };
  // In the clock row CX:DX is 0x000D1663, or 857699: the 47109.5 seconds from midnight to
  // 13:05:09.50 at about 18.2065 ticks a second.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    console.output.clear();
    console.input.clear();
    console.type(c.keys);
    console.keyIsWaiting = c.keyWaiting;
    setCC(3);
    EXPECT_EQ(issue(c.number, c.in), c.out);
    EXPECT_EQ(cc(), vm::kCC0);
    EXPECT_EQ(console.output, c.display);
    EXPECT_EQ(console.input.size(), c.keysLeft);
  }
}

TEST_F(InterruptsTest, AnythingElseReturnsWithCarryAndTheRegistersAsTheyWere) {
  struct Case {
    const char* what;
    uint8_t number;
    // There is no expected result beside it, because the registers must come back as they went in.
    // The first two rows use the values that display an A under interrupt 0x21, so they also prove
    // that the interrupt number is looked at.
    Registers in;
  } cases[] = {
      {"SVC 128: interrupt 0", 0x00, {0x0200, 1, 2, 0x41}},
      {"SVC 199: interrupt 0x47", 0x47, {0x0200, 1, 2, 0x41}},
      {"MS-DOS end of program", kDos, {0x4C00, 1, 2, 3}},
      {"MS-DOS printer output", kDos, {0x0500, 1, 2, 0x41}},
      {"BIOS video mode", 0x10, {0x0003, 1, 2, 3}},
      {"BIOS keyboard shift flags", 0x16, {0x0200, 1, 2, 3}},
      {"BIOS set clock", 0x1A, {0x0100, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(issue(c.number, c.in), c.in);
    EXPECT_EQ(cc(), vm::kCC3);
    // The console is not cleared between rows, so output from any earlier row would fail here too.
    EXPECT_EQ(console.output, "");
    EXPECT_EQ(printer.output, "");
  }
}

}  // namespace
}  // namespace vmtest
