// The debugger's command loop, driven by a scripted keyboard: the keys in, the exact console
// bytes out. The end of the scripted keys acts as Escape and ends the visit.
#include "debugger/debugger.h"

#include "assist/assist_files.h"
#include "console/banner.h"
#include "console/displays.h"
#include "machine/exit_status.h"
#include "machine_fixture.h"
#include "runtime/end_of_run.h"
#include "trace/actions.h"

namespace vmtest {
namespace {

constexpr uint16_t kIflLocation = 0x800C;

// Tests reach the debugger in two ways: visit() calls the command loop directly, while step() and
// run() get there through a trace point, with the keys typed beforehand.
class DebuggerTest : public MachineTest {
 protected:
  DebuggerTest() {
    machine->trace.control.traceMode = vm::TraceMode::Debug;
    machine->trace.control.killMode = false;
    machine->trace.control.debugView = vm::DebugView::S370;
    // Marked as shown so that a visit's output starts with the trace line; the banner test clears
    // it again.
    machine->trace.control.bannerShown = true;
    machine->trace.snapshot.ix = vm::kRegisterBlock;
    vm::rawPutLe16(s() + vm::kCommRegisterBlockWord, vm::kRegisterBlock);
  }
  // One visit at "IFL" before the instruction at 0x2000; returns what it wrote after its trace
  // line.
  std::string visit(const std::string& keys) {
    console.output.clear();
    console.type(keys);
    machine->trace.snapshot.iy = 0x2000;
    machine->trace.control.traceBusy = true;  // as while a trace point is handled
    vm::commandLoop(*machine, "IFL", kIflLocation, 0x2000);
    machine->trace.control.traceBusy = false;
    std::string out = console.output;
    // Cuts up to and including the first CR LF, the 2 being its length, so that without a banner
    // the result begins at the "+" prompt. Text with no line end comes back whole.
    size_t first = out.find("\r\n");
    return first == std::string::npos ? out : out.substr(first + 2);
  }
};

TEST_F(DebuggerTest, CommandsWriteTheirTextsAndPrompts) {
  poke(0x3000, {0xC8, 0xC5, 0xD3, 0xD3, 0xD6, 0x24, 0x00, 0x41});  // HELLO in EBCDIC, $ ...
  struct Case {
    const char* what;
    std::string keys, out;
  } cases[] = {
      {"a key that names no command", "G", "+G \r\nINVALID - ENTER H FOR HELP\r\n+"},
      {"continue", "C", "+C \r\nCONTINUING\r\n"},
      {"dump, lower case", "d3000",
       "+d \r\nA=3000 \r\n 3000 C8C5D3D3 D6240041 00000000 00000000  HELLO...........\r\n"
       " 3010 00000000 00000000 00000000 00000000  ................\r\n+"},
      {"dump with a bad digit, then again", "D30G3000",
       "+D \r\nA=30G \r\nINVALID - REENTER XXXX=3000 \r\n"
       " 3000 C8C5D3D3 D6240041 00000000 00000000  HELLO...........\r\n"
       " 3010 00000000 00000000 00000000 00000000  ................\r\n+"},
      {"kill mode, twice", "KK", "+K \r\nKILL MODE SET\r\n+K \r\nKILL MODE RESET\r\n+"},
      {"view, twice", "ZZ", "+Z \r\nZ86 MODE SET\r\n+Z \r\n370 MODE SET\r\n+"},
      {"find, then reset", "FAR F\r",
       "+F \r\nENTER TRACE ID TO FIND=AR  \r\n FIND SET\r\n+F \r\n"
       "ENTER TRACE ID TO FIND=\r \r\n FIND RESET\r\n+"},
      {"limit", "L0003", "+L \r\nENTER HEX LIMIT FOR TRACE/QUIET MODE XXXX=0003 \r\n+"},
      {"Ctrl-C abandons an entry", "D30\x03", "+D \r\nA=30 \r\n+"},
      {"Ctrl-C at the command prompt ends the run, as Escape does here", "\x03", "+"},
      {"a control byte at the prompt is not echoed", "\x0C",
       "+ \r\nINVALID - ENTER H FOR HELP\r\n+"},
      {"Escape at a hex entry is not echoed",
       "D3\x1B"
       "3000",
       "+D \r\nA=3 \r\nINVALID - REENTER XXXX=3000 \r\n"
       " 3000 C8C5D3D3 D6240041 00000000 00000000  HELLO...........\r\n"
       " 3010 00000000 00000000 00000000 00000000  ................\r\n+"},
      {"a scripted scroll stops at the next key, which is dropped", "D3000 xC",
       "+D \r\nA=3000 \r\n 3000 C8C5D3D3 D6240041 00000000 00000000  HELLO...........\r\n"
       " 3010 00000000 00000000 00000000 00000000  ................\r\n"
       "+  \r\n 3000 C8C5D3D3 D6240041 00000000 00000000  HELLO...........\r\n"
       "x+C \r\nCONTINUING\r\n"},
      {"a scripted scroll back stops at the end of the keys", "D3010\b",
       "+D \r\nA=3010 \r\n 3010 00000000 00000000 00000000 00000000  ................\r\n"
       " 3020 00000000 00000000 00000000 00000000  ................\r\n"
       "+\b \r\n 3000 C8C5D3D3 D6240041 00000000 00000000  HELLO...........\r\n+"},
      {"quiet mode continues", "Q", "+Q \r\nQUIET MODE SET\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    machine->trace.actions = {};
    EXPECT_EQ(visit(c.keys), c.out);
  }
  EXPECT_EQ(machine->trace.control.limitValue, 3);
  EXPECT_EQ(machine->trace.control.traceMode, vm::TraceMode::Quiet);
  EXPECT_EQ(machine->trace.control.limitCounter, 3);
}

TEST_F(DebuggerTest, HelpListsEveryCommand) {
  std::string out = visit("H");
  EXPECT_EQ(out.substr(0, 23), "+H \r\nDEBUG COMMANDS\r\n A");
  EXPECT_NE(out.find(" <CR>=REPEAT DUMP, <BS>=DUMP BACK, <SP>=DUMP FORWARD\r\n"),
            std::string::npos);
  EXPECT_NE(out.find(" <ESC>=EXIT TO MS-DOS\r\n+"), std::string::npos);
  size_t lines = 0;
  // Counts the lines that start with a blank, by looking for a line end followed by one; searching
  // on from k + 1 moves past the match. The last line end is followed by "+" and is not counted.
  for (size_t k = out.find("DEBUG COMMANDS"); (k = out.find("\r\n ", k + 1)) != std::string::npos;)
    ++lines;
  EXPECT_EQ(lines, 20u);
}

TEST_F(DebuggerTest, ChangesToStorageAndRegistersReachTheProgramAtTheNextInstruction) {
  // M at 0x3000, 41 C1, Enter: the bytes are shown at once and stored when the loop goes on;
  // Y of R10 with 0000 00FF likewise.
  std::string out = visit("M300041C1\rYA000000FFC");
  EXPECT_EQ(out.substr(0, 38), "+M \r\nENTER MEMORY ADDRESS XXXX=3000 \r\n");
  EXPECT_NE(out.find("ENTER HEX DATA FOLLOWED BY <ENTER>=41C1\r \r\n 3000 41C10000"),
            std::string::npos);
  EXPECT_NE(out.find("ENTER 370 REGISTER 0-F=A \r\nENTER HEX DATA FOR 370 REG XXXX XXXX\r\n"
                     "000000FF \r\n"),
            std::string::npos);
  EXPECT_EQ(peek(0x3000), 0x41);  // made at once, and again when the loop goes on
  // 07 00 is BCR with mask 0, which never branches and changes no register, so the FF in R10 can
  // come only from the Y command.
  code(0x2000, {0x07, 0x00});
  step();
  EXPECT_EQ(peek(0x3000), 0x41);
  EXPECT_EQ(peek(0x3001), 0xC1);
  EXPECT_EQ(r(10), 0xFFu);
}

TEST_F(DebuggerTest, AJumpInThe370ViewIsTheNextInstruction) {
  code(0x2000, {0x41, 0x10, 0x00, 0x01});  // LA 1,1 (skipped)
  poke(0x2100, {0x41, 0x20, 0x00, 0x05});  // LA 2,5
  // In Quiet mode the find switch is what brings up the debugger, at the "IFL" point of the
  // instruction at 0x2000. J then puts 0x2100 in its place, and Q leaves the loop.
  machine->trace.control.traceMode = vm::TraceMode::Quiet;
  machine->trace.control.findSwitch = true;
  std::memcpy(machine->trace.control.findId, "IFL", 3);
  console.type("J2100Q");
  EXPECT_EQ(step(), 0x2104u);
  EXPECT_EQ(r(1), 0u);
  EXPECT_EQ(r(2), 5u);
  EXPECT_NE(console.output.find("TRACE ID FOUND\r\nTRACE  8086 A=800C ID=IFL   370 A=2000 "
                                "OP=41100001    \r\n+J \r\nENTER JUMP ADDRESS XXXX=2100 \r\n"),
            std::string::npos);
}

TEST_F(DebuggerTest, StepStopsAtTheNextInstructionAndKilledPointsStayOff) {
  // A quiet run whose points kill mode has switched off but FR1; a find stops there, in the
  // first LA. S stops at the next instruction's "IFL" though "IFL" is off, and again; C then
  // goes to the next point still on (FR1 of the third LA): "IFL" stays off.
  code(0x2000,
       {0x41, 0x10, 0x00, 0x01, 0x41, 0x20, 0x00, 0x02, 0x41, 0x30, 0x00, 0x03, 0x0A, 0x00});
  onlyTracePoints({vm::tpFR1});
  machine->trace.control.traceMode = vm::TraceMode::Quiet;
  machine->trace.control.killMode = true;
  machine->trace.control.findSwitch = true;
  std::memcpy(machine->trace.control.findId, "FR1", 3);
  console.type("SF\rSCC");
  uint32_t end = run();
  EXPECT_EQ(end, exitAt(0, 0x200E));
  EXPECT_EQ(console.output,
            "TRACE ID FOUND\r\n"
            "TRACE  8086 A=8040 ID=FR1   370 A=2000 OP=41100001    \r\n"
            "+S \r\nTRACE  8086 A=800C ID=IFL   370 A=2004 OP=41200002    \r\n"
            "+F \r\nENTER TRACE ID TO FIND=\r \r\n FIND RESET\r\n"
            "+S \r\nTRACE  8086 A=800C ID=IFL   370 A=2008 OP=41300003    \r\n"
            "+C \r\nCONTINUING\r\n"
            "TRACE  8086 A=8040 ID=FR1   370 A=2008 OP=41300003    \r\n"
            "+C \r\nCONTINUING\r\n");
  EXPECT_FALSE(machine->trace.live[vm::tpIFL]);
  EXPECT_EQ(r(1), 1u);
  EXPECT_EQ(r(2), 2u);
  EXPECT_EQ(r(3), 3u);
}

TEST_F(DebuggerTest, KilledPointsStayOffWhenTheDebuggerIsLeftWithKillModeOff) {
  // Entered by a find in a quiet run (kill mode off from then on): after T and after C the
  // points that kill mode switched off do not come back; only those still on are met.
  code(0x2000, {0x41, 0x10, 0x00, 0x01, 0x41, 0x20, 0x00, 0x02, 0x0A, 0x00});
  onlyTracePoints({vm::tpFR1});
  machine->trace.control.traceMode = vm::TraceMode::Quiet;
  machine->trace.control.killMode = true;
  machine->trace.control.findSwitch = true;
  std::memcpy(machine->trace.control.findId, "FR1", 3);
  console.type("F\rC");
  run();
  EXPECT_FALSE(machine->trace.control.killMode);
  for (vm::TracePoint p : {vm::tpIFL, vm::tpFX1, vm::tpSVC, vm::tpFR2})
    EXPECT_FALSE(machine->trace.live[p]) << vm::kTracePoints[p].id;
  EXPECT_EQ(console.output.find("ID=IFL"), std::string::npos);
  EXPECT_NE(console.output.find("ID=FR1   370 A=2004"), std::string::npos);
}

TEST_F(DebuggerTest, AJumpInTheZ86ViewRunsToThePointItNamesEvenWhenKilled) {
  // J to the location of "IFL", which kill mode has switched off: the run stops at its next
  // pass, before the second LA.
  code(0x2000, {0x41, 0x10, 0x00, 0x01, 0x41, 0x20, 0x00, 0x02, 0x0A, 0x00});
  onlyTracePoints({vm::tpFR1});
  machine->trace.control.traceMode = vm::TraceMode::Quiet;
  machine->trace.control.killMode = true;
  machine->trace.control.findSwitch = true;
  std::memcpy(machine->trace.control.findId, "FR1", 3);
  console.type("ZJ800C\x1B");
  run();
  EXPECT_NE(console.output.find("+J \r\nENTER JUMP ADDRESS XXXX=800C \r\n"
                                "TRACE  8086 A=800C ID=IFL   370 A=2004 OP=41200002    \r\n+"),
            std::string::npos)
      << console.output;
}

TEST_F(DebuggerTest, TheLimitStopsTraceModeAtTheThirdCountedPoint) {
  // In the 370 view trace mode counts "IFL" only: two trace lines, then "LIMIT COUNT" and the
  // debugger at the third instruction's "IFL".
  code(0x2000, {0x07, 0x00, 0x07, 0x00, 0x07, 0x00, 0x07, 0x00});
  machine->trace.control.limitValue = 3;
  console.type("T");
  visit("T");
  console.output.clear();
  run();
  // A trace line is 54 characters and CR LF, 56 in all, and "LIMIT COUNT" with its line end is 13.
  // Output after these four lines is not compared.
  EXPECT_EQ(console.output.substr(0, 3 * 56 + 13),
            "TRACE  8086 A=800C ID=IFL   370 A=2000 OP=0700        \r\n"
            "TRACE  8086 A=800C ID=IFL   370 A=2002 OP=0700        \r\n"
            "LIMIT COUNT\r\n"
            "TRACE  8086 A=800C ID=IFL   370 A=2004 OP=0700        \r\n");
}

TEST_F(DebuggerTest, AnAddressStopInThe370ViewStopsBeforeTheInstructionThere) {
  code(0x2000, {0x07, 0x00, 0x07, 0x00, 0x07, 0x00, 0x0A, 0x00});
  std::string set = visit("A2004AQ");
  EXPECT_EQ(set.substr(0, 28), "+A \r\nADDR STOP ON\r\nA=2004 \r\n");
  EXPECT_NE(set.find("T(A-ADDR, E-DATA EQUAL, OR N-DATA NOT EQUAL)=A \r\n+Q \r\nQUIET MODE SET"),
            std::string::npos);
  console.output.clear();
  console.type("C");
  run();
  // 11 is "ADDR STOP" with CR LF, 61 the storage line and 56 the trace line. The character column
  // starts with 0x7F because EBCDIC 0x07 is DEL; the other bytes show as dots.
  EXPECT_EQ(console.output.substr(0, 11 + 61 + 56),
            "ADDR STOP\r\n"
            " 2004 07000A00 00000000 00000000 00000000  \x7F...............\r\n"
            "TRACE  8086 A=800C ID=IFL   370 A=2004 OP=0700        \r\n");
}

TEST_F(DebuggerTest, AnAreaOfLengthZeroIsTooLarge) {
  // E asks for a stop on equal data, which needs a length; 0000 is refused, and no stop stays set.
  std::string out = visit("A3000E0000");
  EXPECT_NE(out.find("L=0000 \r\n \r\nAREA TOO LARGE\r\nADDR STOP OFF\r\n+"), std::string::npos)
      << out;
  EXPECT_EQ(machine->trace.control.stopType, vm::StopType::None);
}

TEST_F(DebuggerTest, TheTraceTableListInThe370ViewHasOnlyItsIflEntries) {
  recordTrace();
  machine->trace.control.traceMode = vm::TraceMode::Quiet;
  code(0x2000, {0x1A, 0x12, 0x07, 0x00});
  step();
  step();
  machine->trace.control.traceMode = vm::TraceMode::Debug;
  // The whole text is compared, so an entry with another ID would fail the test. The entries come
  // oldest first.
  EXPECT_EQ(visit("N"),
            "+N \r\nTRACE TABLE LIST\r\n"
            "TRACE  8086 A=800C ID=IFL   370 A=2000 OP=1A12        \r\n"
            "TRACE  8086 A=800C ID=IFL   370 A=2002 OP=0700        \r\n+");
}

TEST_F(DebuggerTest, EscapeEndsTheRunAtOnce) {
  code(0x2000, {0x07, 0x00, 0x0A, 0x00});
  console.type("\x1B");
  machine->trace.control.traceMode = vm::TraceMode::Debug;
  vm::setAllTracePoints(*machine, true);
  uint32_t r = run();
  EXPECT_EQ(vm::endRun(*machine, vm::outcomeOf(r)), vm::status::kStoppedByUser);
  EXPECT_EQ(peekBe32(vm::kInstructionCounter), 1u);  // the instruction in flight completed
}

TEST_F(DebuggerTest, TheBannerIsWrittenOnceStraightToTheDisplay) {
  machine->trace.control.bannerShown = false;
  // With printer copying on, the missing asterisks show that the banner does not pass through it,
  // while the "INTERACTIVE DEBUG" text that follows does.
  s()[vm::kPrintCopy] = 1;
  std::string first = visit("C");
  EXPECT_EQ(first.substr(0, 50), " ***********************************************\r\n");
  EXPECT_NE(first.find("INTERACTIVE DEBUG\r\nFOR HELP ENTER H\r\n+"), std::string::npos);
  EXPECT_EQ(printer.output.find("*****"), std::string::npos);  // not copied to the printer
  EXPECT_NE(printer.output.find("INTERACTIVE DEBUG\r\n"), std::string::npos);
  EXPECT_EQ(visit("C").find("*****"), std::string::npos);
}

TEST_F(DebuggerTest, PrintCopySendsTextsAndPrintableKeysToThePrinter) {
  // P, then D with address A000, then C: the A here is a hex digit, not the address stop command.
  visit("PDA000C");
  // "REVERSE PRINT SWITCH" is written before the switch turns on, so the printer has what
  // follows: the prompt, the keys typed (no control keys), the dump.
  EXPECT_EQ(printer.output.substr(0, 14), "+D \r\nA=A000 \r\n");
  EXPECT_NE(printer.output.find("CONTINUING\r\n"), std::string::npos);
}

TEST(Displays, TraceAndDumpLinesFollowTheirTemplates) {
  auto m = vm::newMachine(nullptr);
  uint8_t* s = m->s();
  s[0x2000] = 0x18;
  s[0x2001] = 0x12;
  s[0x2010] = 0xD2;
  // The instruction column is 12 characters wide: the two bytes of LR are padded with blanks, and
  // the six of MVC fill it.
  EXPECT_EQ(vm::traceLine(*m, 0x800C, 0x2000),
            "TRACE  8086 A=800C ID=IFL   370 A=2000 OP=1812        ");
  EXPECT_EQ(vm::traceLine(*m, 0x800C, 0x2010),
            "TRACE  8086 A=800C ID=IFL   370 A=2010 OP=D20000000000");
  const uint8_t hello[] = {0xC8, 0xC5, 0xD3, 0xD3, 0xD6};
  for (int k = 0; k < 5; ++k) s[0x3000 + k] = hello[k];
  s[0x3005] = '$';
  // The character column starts at 43: a blank, four address digits, a blank, 35 for the four
  // words and two blanks.
  EXPECT_EQ(vm::dumpLine(m->s(), 0x3000, true).substr(43), "HELLO...........");
  // With the flag off the EBCDIC letters turn into dots, and so does "$", though it is a printable
  // ASCII character.
  EXPECT_EQ(vm::dumpLine(m->s(), 0x3000, false).substr(43), "................");
  EXPECT_EQ(vm::freeStorageLine(0x4000, 0x0100), " A=4000-40FF L=0100");
}

TEST(Displays, ThePswLineOfADataExceptionInAnAp) {
  auto m = vm::newMachine(nullptr);
  uint8_t* s = m->s();
  vm::setRbWord(s, vm::rb::kBlockSignature, vm::kBlockSignatureValue);
  // Mask, condition code and length go in before updateOldPsw, which gathers them. Three halfwords
  // (11), condition code 0 (00) and mask F make the byte CF in the expected PSW.
  vm::programMask(s) = 0x0F;
  vm::conditionCode(s) = vm::kCC0;
  vm::setInstructionLength(s, 6);
  vm::rbByte(s, vm::rb::kOldPswCode) = 0x07;
  vm::updateOldPsw(s, vm::kRegisterBlock, 0x2006);
  EXPECT_EQ(vm::registerLine(s, vm::kRegisterBlock, 0).substr(0, 6), " R0-7 ");
  EXPECT_EQ(vm::pswLine(s, vm::kRegisterBlock), " PSW FF050007CF002006 ILC=6 CC=0 ABEND=0C7");
  // The PSW holds the address after the instruction; 0x2006 minus the length 6 gives 0x2000.
  EXPECT_EQ(vm::pswInstruction(s, vm::kRegisterBlock), 0x2000);
  // This code has no abend text, and the field is blanked at its full width.
  vm::rbByte(s, vm::rb::kOldPswCode) = 0x13;
  EXPECT_EQ(vm::pswLine(s, vm::kRegisterBlock).substr(33), "         ");
}

}  // namespace
}  // namespace vmtest
