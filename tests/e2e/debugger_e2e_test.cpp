// The debugger of the real binary with its keys piped in: the abnormal-end report of a program
// check, commands from a script, the end of the script as Escape, the " T" tail.
#include <initializer_list>

#include "e2e/process_fixture.h"
#include "runtime/exit_status.h"
#include "runtime/program_image.h"

namespace vmtest {
namespace {

std::vector<uint8_t> image(std::initializer_list<uint8_t> program) {
  std::vector<uint8_t> bytes(program);
  return vm::makeImage({.target = 0x0200, .entry = 0x0200}, bytes);
}

class DebuggerEndToEnd : public ProcessTest {};

TEST_F(DebuggerEndToEnd, AProgramCheckOpensTheReportAndRShowsTheAbend) {
  // AP X'0201'(1),X'0200'(1): bytes that are not packed decimal, a data exception.
  write("prog.img", image({0xFA, 0x00, 0x02, 0x01, 0x02, 0x00}));
  Outcome o = vmrun({"prog.img"}, "R");
  EXPECT_EQ(o.status, vm::code::kData);
  EXPECT_EQ(o.out.substr(0, 42), "TRACE  8086 A=8014 ID=BUG   370 A=0206 OP=");
  EXPECT_NE(o.out.find("INTERACTIVE DEBUG\r\nFOR HELP ENTER H\r\n+R \r\n R0-7 "),
            std::string::npos);
  EXPECT_NE(o.out.find(" PSW FF050007CF000206 ILC=6 CC=0 ABEND=0C7\r\n 0200 FA000201"),
            std::string::npos)
      << o.out;
  EXPECT_EQ(o.err, "vmrun: program check 0C7 (data) at 000206\n");
}

TEST_F(DebuggerEndToEnd, EscapeOrTheEndOfTheKeysEndsARunBeforeItsEnd) {
  // The tail " T" makes the debugger interactive from the start; the first point after that
  // enters it. Escape there ends the run before the program runs.
  write("prog.img", image({0x0A, 0x00}));
  for (const char* keys : {"\x1B", ""}) {
    Outcome o = vmrun({"prog.img", "T"}, keys);
    EXPECT_EQ(o.status, vm::status::kStoppedByUser);
    EXPECT_NE(o.out.find("INTERACTIVE DEBUG"), std::string::npos);
  }
  // Q goes on quietly to the program's end.
  Outcome o = vmrun({"prog.img", "T"}, "Q");
  EXPECT_EQ(o.status, vm::status::kNormalEnd);
  EXPECT_NE(o.out.find("QUIET MODE SET\r\n"), std::string::npos);
}

TEST_F(DebuggerEndToEnd, TheAssistLogHasEachLineAndEachPromptWithItsEndMark) {
  // X switches the log on (its own message is not logged), then D: the prompt "+" stands in
  // ASSIST.PRN as "+$", the blank and CR LF of consoleNewline as a line of one blank.
  write("prog.img", image({0x0A, 0x00}));
  Outcome o = vmrun({"prog.img", "T"}, "XD3000\x1B");
  EXPECT_EQ(o.status, vm::status::kStoppedByUser);
  std::string log = slurp(dir / "ASSIST.PRN");
  EXPECT_EQ(log.substr(0, 15), "+$\r\n \r\nA=$\r\n \r\n");
  EXPECT_NE(log.find(" 3000 00000000"), std::string::npos);
  EXPECT_NE(log.find("\r\n+$\r\n"), std::string::npos);
  EXPECT_EQ(log.find("ASSIST LOG ON"), std::string::npos);
}

}  // namespace
}  // namespace vmtest
