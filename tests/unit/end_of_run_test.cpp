// The end of a run over the fixture's files: what the debugger's Escape and X leave of an XPRNT in
// flight, the print file shut once the close routine has run, the trace points an end passes in
// their order, a print file whose close failed, and what an ending signal that cannot wait
// writes out on its own.
#include "runtime/end_of_run.h"

#include <cstring>

#include "console/character_tables.h"
#include "cpu/run_outcome.h"
#include "file_fixture.h"
#include "machine/exit_status.h"

namespace vmtest {
namespace {

constexpr uint16_t kAt = 0x0300;
constexpr uint16_t kHello = 0x0600;  // " HELLO" in EBCDIC
constexpr uint16_t kAfter = 0x0610;  // " AFTER"

void putEbcdic(uint8_t* s, uint16_t at, const char* text) {
  for (size_t i = 0; text[i]; ++i) s[at + i] = vm::asciiToEbcdic(uint8_t(text[i]));
}

class EndOfRunTest : public FileTest {
 protected:
  EndOfRunTest() {
    s()[vm::kRegisterBlock + vm::rb::kEbcdicConsole] = 1;
    putEbcdic(s(), kHello, " HELLO");
    putEbcdic(s(), kAfter, " AFTER");
  }
  // XPRNT HELLO, XPRNT AFTER, SVC 0.
  void helloAfter() {
    code(kAt, {0xE2, 0x01, 0x00 | uint8_t(kHello >> 8), uint8_t(kHello), 0, 6,  //
               0xE2, 0x01, 0x00 | uint8_t(kAfter >> 8), uint8_t(kAfter), 0, 6,  //
               0x0A, 0x00});
  }
  int endWith(uint32_t result) { return vm::endRun(*machine, vm::outcomeOf(result)); }
  std::string printed() {
    std::string p = file("ASSIST.PRN");
    while (!p.empty() && p.back() == '\x1A') p.pop_back();
    return p;
  }
};

// The user's end in the middle of an XPRNT: the line is completed, and the end of the run writes
// it out (the close used to come first, and the XPRNT then created the file anew, unclosed).
TEST_F(EndOfRunTest, EscapeInAnXprntKeepsItsLine) {
  helloAfter();
  onlyTracePoints({vm::tpXPP});
  machine->trace.control.traceMode = vm::TraceMode::Debug;
  console.type("\x1B");
  uint32_t r = run();
  EXPECT_EQ(r, vm::stopRun(vm::StopReason::UserEnded, kAt + 6));
  EXPECT_EQ(endWith(r), vm::status::kStoppedByUser);
  EXPECT_EQ(printed(), "HELLO\r\n");
}

// X switching the log off in the middle of an XPRNT: the close waits for the instruction's end;
// after it the print file stays shut, so the next XPRNT neither prints nor empties the file.
TEST_F(EndOfRunTest, TheLogSwitchedOffClosesAtTheBoundaryAndThePrintFileStaysShut) {
  helloAfter();
  onlyTracePoints({vm::tpXPP});
  machine->trace.control.traceMode = vm::TraceMode::Debug;
  console.type("XXC");  // log on, log off, continue
  uint32_t r = run();
  EXPECT_EQ(r, vm::exitWith(vm::code::kNormalEnd, kAt + 14));
  EXPECT_EQ(endWith(r), vm::status::kNormalEnd);
  std::string p = printed();
  EXPECT_NE(p.find("HELLO\r\n"), std::string::npos) << p;
  EXPECT_EQ(p.find("AFTER"), std::string::npos) << p;
}

// After the close routine nothing opens the print file again: XPRNT, XDUMP and the log write
// nothing, and what the file holds stays.
TEST_F(EndOfRunTest, AfterTheCloseRoutineThePrintFileIsNotOpenedAgain) {
  code(kAt, {0xE2, 0x01, uint8_t(kHello >> 8), uint8_t(kHello), 0, 6});
  ASSERT_EQ(step(), kAt + 6u);
  vm::closeAssistFiles(*machine);
  ASSERT_EQ(printed(), "HELLO\r\n");
  s()[vm::kAssistLog] = 1;
  for (std::initializer_list<uint8_t> op : {
           std::initializer_list<uint8_t>{0xE2, 0x01, uint8_t(kAfter >> 8), uint8_t(kAfter), 0, 6},
           {0xE2, 0x04, uint8_t(kAfter >> 8), uint8_t(kAfter), 0, 4},  // XDUMP
       }) {
    code(kAt, op);
    EXPECT_EQ(step(), kAt + 6u);
    EXPECT_EQ(printed(), "HELLO\r\n");
  }
}

// A close routine whose print file cannot be written (the debugger's X, during the run): its
// message once, the ASSIST file error at the end, whatever way the program then ends, and no
// second attempt at the end's close routine, which would repeat the message.
TEST_F(EndOfRunTest, APrintFileWhoseCloseFailedEndsTheRunWithTheAssistFileError) {
  struct Case {
    const char* what;
    uint32_t result;
  } cases[] = {
      {"a normal end", vm::exitWith(vm::code::kNormalEnd, kAt + 6)},
      {"a program check", vm::exitWith(vm::code::kOperation, kAt + 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    machine->assistCloseFailed = false;
    vm::layAssistArea(*machine);
    files.put("ASSIST.PRN", "");
    code(kAt, {0xE2, 0x01, uint8_t(kHello >> 8), uint8_t(kHello), 0, 6});
    ASSERT_EQ(step(), kAt + 6u);
    files.failOn(vm::FileOperation::Write, "ASSIST.PRN", vm::FileError::NoSpace);
    messages();
    vm::closeAssistFiles(*machine);
    EXPECT_EQ(messages(), "MMS004 ERROR IN EXTENDING FILE\n\r");
    EXPECT_TRUE(machine->assistCloseFailed);
    EXPECT_EQ(vm::endRun(*machine, vm::outcomeOf(c.result)), vm::status::kAssistFileError);
    EXPECT_EQ(messages().find("MMS"), std::string::npos) << "the close was tried again";
    files.clearFailures();
  }
}

// The points a program check's end passes, in order, and where the report comes.
TEST_F(EndOfRunTest, AProgramChecksEndPassesItsPointsInOrder) {
  code(kAt, {0xE2, 0x01, uint8_t(kHello >> 8), uint8_t(kHello), 0, 6, 0x00, 0x00});
  uint32_t r = run();
  ASSERT_EQ(r, vm::exitWith(vm::code::kOperation, kAt + 6));
  recordTrace();
  machine->trace.debugger = [](vm::Machine& m, const char*, uint16_t, uint32_t) {
    m.trace.control.traceMode = vm::TraceMode::Quiet;  // the debugger at "BUG" continues
  };
  EXPECT_EQ(endWith(r), vm::code::kOperation);
  EXPECT_EQ(traceNames(tracePassed()).substr(0, 3), "PCK");
  std::string names;
  for (vm::TracePoint p : tracePassed())
    if (p == vm::tpPCK || p == vm::tpBUG || p == vm::tpXFC || p == vm::tpXCO || p == vm::tpZ80 ||
        p == vm::tpEP2)
      names += std::string(vm::kTracePoints[p].id, 3) + " ";
  EXPECT_EQ(names, "PCK BUG XFC XCO Z80 EP2 ");
  EXPECT_EQ(vm::rbByte(s(), vm::rb::kOldPswCode), vm::code::kOperation);
  EXPECT_EQ(printed(), "HELLO\r\n");
}

// What a second ending signal writes of a run in full flight: the blocks MS-DOS has gathered and
// the records still in the print block, each where it belongs, and nothing changed for the run.
TEST_F(EndOfRunTest, TheSignalsWriteOutLeavesEveryCompletedRecordInTheFile) {
  std::string expected;
  for (int i = 0; i < 200; ++i) {
    char text[40];
    std::snprintf(text, sizeof text, " LINE %03d OF THE PRINT FILE", i);
    putEbcdic(s(), 0x0700, text);
    code(kAt, {0xE2, 0x01, 0x07, 0x00, 0, uint8_t(std::strlen(text))});
    ASSERT_EQ(step(), kAt + 6u);
    expected += std::string(text + 1) + "\r\n";
  }
  ASSERT_LT(file("ASSIST.PRN").size(), expected.size() - 2048) << "gathered and buffered";
  vm::writePrintBufferOnSignal(*machine);
  vm::writeGatheredOnSignal(machine->dosFiles);
  EXPECT_EQ(file("ASSIST.PRN"), expected);
  // Written again at the end of the run, the same bytes (and the block's padding).
  EXPECT_EQ(endWith(vm::exitWith(0, kAt + 6)), 0);
  EXPECT_EQ(printed(), expected);
}

}  // namespace
}  // namespace vmtest
