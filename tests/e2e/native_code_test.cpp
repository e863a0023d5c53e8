// A program assembled and run by vmasm --run loads the HELLOSUB.EXE the build wrote (SVC 17),
// calls it twice (SVC 15), reads the CMOS clock's hours (SVC 22, 21) with --port-log on, and
// goes on after each service.
#include <filesystem>
#include <string>

#include "e2e/asm_process.h"

namespace {

namespace fs = std::filesystem;
using NativeCode = asmtest::AsmProcessTest;

// SVC 17 leaves its result in register 0, where anything but zero branches to FAIL. Both SVC 15
// calls use the one load of register 15, so it must survive the first call. Both paths end with
// SVC 0, so only the displayed text tells them apart.
const char* kProgram =
    "MAIN     CSECT\n"
    "         BALR  12,0\n"
    "         USING *,12\n"
    "         LH    0,LOAD\n"
    "         LA    1,NAME\n"
    "         SVC   17\n"
    "         LTR   0,0\n"
    "         BNZ   FAIL\n"
    "         LH    15,LOAD\n"
    "         SVC   15\n"
    "         SVC   15\n"
    "         LA    1,X'70'\n"
    "         LA    0,4\n"
    "         SVC   22\n"
    "         LA    1,X'71'\n"
    "         SVC   21\n"
    "         LA    2,OK\n"
    "         SVC   209\n"
    "         SVC   0\n"
    "FAIL     LA    2,BAD\n"
    "         SVC   209\n"
    "         SVC   0\n"
    "LOAD     DC    H'24576'\n"
    "NAME     DC    C'HELLOSUB.EXE',X'00'\n"
    "OK       DC    C'OK$'\n"
    "BAD      DC    C'LOAD FAILED$'\n"
    "         END   MAIN\n";

TEST_F(NativeCode, HellosubFromTheBuildIsLoadedAndCalled) {
  fs::copy_file(VMRUN_HELLOSUB, dir / "HELLOSUB.EXE");
  write("main.asm", kProgram);
  asmtest::Outcome o = vmasm({"--run", "main.asm", "--", "--dir", dir.string(), "--port-log",
                              (dir / "ports.log").string()});
  EXPECT_EQ(o.status, 0) << o.err;
  // The module ends its lines with CR LF, SVC 209 with LF CR; the exact match keeps both orders.
  EXPECT_EQ(o.out, "HELLO FROM Z86 EZO\r\nHELLO FROM Z86 EZO\r\nOK\n\r");
  std::string log = slurp(dir / "ports.log");
  // The hour read varies, so only the fixed text is compared: 12 characters for the OUT line and 9
  // up to the value read.
  EXPECT_EQ(log.substr(0, 21), "OUT 0070 04\nIN  0071 ") << log;
  // 21 fixed characters, two for the value and a line end make 24, so no further port access was
  // logged.
  EXPECT_EQ(log.size(), 24u) << log;
}

TEST_F(NativeCode, AMissingModuleIsReportedToTheProgram) {
  write("main.asm", kProgram);
  asmtest::Outcome o = vmasm({"--run", "main.asm", "--", "--dir", dir.string()});
  // The status is 0 here too, because the program handles the failed load itself.
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "LOAD FAILED\n\r");
}

}  // namespace
