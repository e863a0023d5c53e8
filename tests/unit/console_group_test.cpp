// The CP/M-compatible group, SVC 200-236, and the DOS gate's console functions beneath it:
// translation in both directions, print line in both modes, buffered input, the result byte in
// R0, and the process end of SVC 200.
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "runtime/end_of_run.h"

namespace vmtest {
namespace {

constexpr uint16_t kAt = 0x2000;
constexpr uint16_t kText = 0x3000;

class ConsoleGroupTest : public MachineTest {
 protected:
  ConsoleGroupTest() {
    // No trace point is handled: the key check of a handled point would see the keys.
    vm::setAllTracePoints(*machine, false);
  }
  void option(uint8_t ebcdic) { vm::rbByte(s(), vm::rb::kEbcdicConsole) = ebcdic; }
  uint32_t svc(uint8_t number) {
    code(kAt, {0x0A, number});
    return step();
  }
  void text(const std::string& t) {
    for (size_t i = 0; i < t.size(); ++i) s()[uint16_t(kText + i)] = uint8_t(t[i]);
  }
};

TEST_F(ConsoleGroupTest, OneCharacterOut) {
  struct Case {
    const char* what;
    uint8_t number, option, r2;
    std::string display, printer;
  } cases[] = {
      {"SVC 202 EBCDIC", 202, 1, 0xC1, "A", ""},
      {"SVC 202 untranslated", 202, 0, 0xC1, "\xC1", ""},
      {"SVC 202, option 2 is no translation", 202, 2, 0xC1, "\xC1", ""},
      {"SVC 204: no auxiliary device", 204, 1, 0xC1, "", ""},
      {"SVC 205 to the printer", 205, 1, 0x5B, "", "$"},
      {"SVC 206 writes untranslated", 206, 1, 0xC1, "\xC1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    console.output.clear();
    printer.output.clear();
    option(c.option);
    setR(0, 0x1234567F);
    setR(2, 0xAAAA0000u | c.r2);
    setCC(1);
    EXPECT_EQ(svc(c.number), kAt + 2u);
    EXPECT_EQ(console.output, c.display);
    EXPECT_EQ(printer.output, c.printer);
    EXPECT_EQ(r(2), 0xAAAA0000u | c.r2);
    EXPECT_EQ(r(0), 0x12345600u);  // the gate's result byte
    EXPECT_EQ(cc(), vm::kCC1);
  }
}

TEST_F(ConsoleGroupTest, OneCharacterIn) {
  struct Case {
    const char* what;
    uint8_t number, option;
    std::string keys;
    uint8_t r0;
    std::string echo;
  } cases[] = {
      {"SVC 201 echoes and translates", 201, 1, "a", 0x81, "a"},
      {"SVC 201 masks to 7 bits", 201, 0, "\xE1", 0x61, "\xE1"},
      {"SVC 201 at the end of input", 201, 1, "", 0x3F, "\x1A"},
      {"SVC 203: the auxiliary device is at its end", 203, 0, "x", 0x1A, ""},
      {"SVC 207 without echo or translation", 207, 1, "\xE1", 0xE1, ""},
      {"SVC 208 without echo or translation", 208, 1, "a", 'a', ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    console.output.clear();
    console.input.clear();
    console.type(c.keys);
    option(c.option);
    setR(0, 0x12345600);
    EXPECT_EQ(svc(c.number), kAt + 2u);
    EXPECT_EQ(r(0), 0x12345600u | c.r0);
    EXPECT_EQ(console.output, c.echo);
  }
}

TEST_F(ConsoleGroupTest, DirectConsoleInputTakesOnlyAWaitingKey) {
  setR(2, 0xFF);
  console.type("k");
  setR(0, 0x99);
  svc(206);
  EXPECT_EQ(r(0), 0u);  // no key waiting
  console.keyIsWaiting = true;
  svc(206);
  EXPECT_EQ(r(0), uint32_t('k'));
  EXPECT_EQ(console.output, "");
}

TEST_F(ConsoleGroupTest, ConsoleStatusAndOtherFunctions) {
  struct Case {
    const char* what;
    uint8_t number;
    bool keyWaiting;
    uint8_t r0;
  } cases[] = {
      {"SVC 211, no key", 211, false, 0x00},
      {"SVC 211, a key waits", 211, true, 0xFF},
      {"SVC 236: function 36, set the random record", 236, false, 0x00},
      {"SVC 215: open of an FCB with no name", 215, false, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    console.keyIsWaiting = c.keyWaiting;
    setR(0, 0x11111111);
    EXPECT_EQ(svc(c.number), kAt + 2u);
    EXPECT_EQ(r(0), 0x11111100u | c.r0);
  }
}

TEST_F(ConsoleGroupTest, PrintLine) {
  std::string ebcdicHi = "\xC8\x89";  // "Hi"
  struct Case {
    const char* what;
    uint8_t option;
    std::string text;
    uint32_t result;
    std::string display;
  } cases[] = {
      {"ASCII up to the dollar sign", 0, "Hi there$x", kAt + 2u, "Hi there\n\r"},
      {"ASCII without a length limit", 0, std::string(300, 'z') + "$", kAt + 2u,
       std::string(300, 'z') + "\n\r"},
      {"EBCDIC", 1, ebcdicHi + "\x5B", kAt + 2u, "Hi\n\r"},
      {"EBCDIC, the dollar sign at offset 254", 1, std::string(254, '\xF1') + "\x5B", kAt + 2u,
       std::string(254, '1') + "\n\r"},
      {"EBCDIC, the dollar sign at offset 255", 1, std::string(255, '\xF1') + "\x5B",
       exitAt(5, kAt + 2), std::string(255, '1')},
      {"option 2 is ASCII", 2, "ok$", kAt + 2u, "ok\n\r"},
      {"an empty line", 1, "\x5B", kAt + 2u, "\n\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    console.output.clear();
    option(c.option);
    text(c.text);
    setR(0, 0x5A5A5A5A);
    setR(2, 0xFFFF0000 | kText);
    EXPECT_EQ(svc(209), c.result);
    EXPECT_EQ(console.output, c.display);
    EXPECT_EQ(r(0), 0x5A5A5A5Au);
  }
}

TEST_F(ConsoleGroupTest, PrintLineTracePoints) {
  struct Case {
    uint8_t option;
    const char* trace;
  } cases[] = {
      {0, "IFL@800C SVC@8700 CPM@8702 C09@8720 ASC@8728"},
      {1, "IFL@800C SVC@8700 CPM@8702 C09@8720 EBC@8726 EBC@8726"},
  };
  for (const Case& c : cases) {
    recordTrace();
    option(c.option);
    text(c.option ? "\xC1\xC1\x5B" : "AA$");
    setR(2, kText);
    svc(209);
    EXPECT_EQ(traceNames(tracePassed()), c.trace);
  }
}

TEST_F(ConsoleGroupTest, BufferedInput) {
  struct Case {
    const char* what;
    uint8_t option, capacity;
    std::string keys;
    std::vector<uint8_t> buffer;  // from byte 1: the count, the characters, CR
    std::string echo;
  } cases[] = {
      {"a line", 0, 10, "ab\r", {2, 'a', 'b', 0x0D}, "ab\r"},
      {"EBCDIC: the characters translated, not the CR",
       1,
       10,
       "ab\r",
       {2, 0x81, 0x82, 0x0D},
       "ab\r"},
      {"EBCDIC: an empty line translates nothing", 1, 10, "\r", {0, 0x0D, 0xEE}, "\r"},
      {"a full buffer takes no more", 0, 3, "abcd\r", {2, 'a', 'b', 0x0D}, "ab\r"},
      {"backspace takes back a character",
       0,
       10,
       "ab\x08"
       "c\r",
       {2, 'a', 'c', 0x0D},
       "ab\x08 \x08"
       "c\r"},
      {"backspace at the start does nothing", 0, 10, "\x08x\r", {1, 'x', 0x0D}, "x\r"},
      {"redirected input: a line feed ends the line", 0, 10, "ab\ncd", {2, 'a', 'b', 0x0D}, "ab\r"},
      {"the end of input ends the line", 0, 10, "ab", {2, 'a', 'b', 0x0D}, "ab\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    console.output.clear();
    console.input.clear();
    console.type(c.keys);
    option(c.option);
    for (unsigned i = 0; i < 12; ++i) s()[kText + i] = 0xEE;
    s()[kText] = c.capacity;
    setR(0, 0x77777777);
    setR(2, kText);
    EXPECT_EQ(svc(210), kAt + 2u);
    for (size_t i = 0; i < c.buffer.size(); ++i)
      EXPECT_EQ(peek(uint16_t(kText + 1 + i)), c.buffer[i]) << i;
    EXPECT_EQ(console.output, c.echo);
    EXPECT_EQ(r(0), 0x77777700u);
  }
}

TEST_F(ConsoleGroupTest, BufferOfCapacityZeroReadsNothing) {
  option(1);
  console.type("abc\r");
  poke(kText, {0, 5, 'a', 'b'});
  setR(2, kText);
  svc(210);
  EXPECT_EQ(peekBe32(kText), 0x00056162u);
  EXPECT_EQ(console.input.size(), 4u);
}

TEST_F(ConsoleGroupTest, Svc200EndsTheProcessAtOnce) {
  code(kAt, {0x0A, 0xC8, 0x0A, 0x00});
  uint32_t r = run();
  EXPECT_TRUE(vm::isExit(r));
  EXPECT_TRUE(r & vm::kProcessEnd);
  EXPECT_EQ(vm::endRun(*machine, vm::outcomeOf(r)), 0);
  EXPECT_EQ(vm::rbByte(s(), vm::rb::kOldPswCode), 0);  // no loop exit took place
}

}  // namespace
}  // namespace vmtest
