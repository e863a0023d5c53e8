// What is written out at the end of a run and fails there is not reported as success: a close
// of ASSIST.PRN that fails ends the run with status::kAssistFileError, as any other ASSIST file
// failure does, its file service's message on the display; a file the program left open whose
// gathered blocks the host refuses ends it with status::kFileNotWritten and a message on
// standard error naming the file, while a failure the program was told of (its close) is the
// program's to act on. The failing write is one past a file size limit, on the test's files.
#include <string>
#include <vector>

#include "e2e/process_fixture.h"
#include "machine/exit_status.h"

namespace vmtest {
namespace {

namespace fs = std::filesystem;

// XPRNTs `lines` lines of 100 characters (102 bytes in the file each), then `end`.
std::string printing(int lines, const std::string& end) {
  return "PRT      CSECT\n"
         "         USING PRT,15\n"
         "         SR    3,3\n"
         "LOOP     LA    3,1(0,3)\n"
         "         XDECO 3,LINE+1\n"
         "         XPRNT LINE,100\n"
         "         C     3,=F'" +
         std::to_string(lines) +
         "'\n"
         "         BNE   LOOP\n" +
         end +
         "LINE     DC    CL100' '\n"
         "         LTORG\n"
         "         END   PRT\n";
}

// Creates OUT.DAT with an FCB (INT 21h through SVC 161), writes 20 records of 128 bytes to it
// sequentially, then `end`: the first record reaches the file at once, the others are
// gathered. The FCB's name is in ASCII, as MS-DOS reads it.
std::string writingFcbFile(const std::string& end) {
  return "FILES    CSECT\n"
         "         BALR  12,0\n"
         "         USING *,12\n"
         "         LA    15,FCB\n"
         "         LH    0,=X'1600'\n"
         "         SVC   161\n"
         "         LA    15,AREA\n"
         "         LH    0,=X'1A00'\n"
         "         SVC   161\n"
         "         LA    3,20\n"
         "LOOP     LA    15,FCB\n"
         "         LH    0,=X'1500'\n"
         "         SVC   161\n"
         "         BCT   3,LOOP\n" +
         end +
         "         SVC   0\n"
         "FCB      DC    X'00',X'4F5554202020202044415420',XL25'00'\n"
         "AREA     DC    128C'X'\n"
         "         LTORG\n"
         "         END   FILES\n";
}
constexpr const char* kCloseIt =
    "         LA    15,FCB\n"
    "         LH    0,=X'1000'\n"
    "         SVC   161\n";

class FailedWriteOut : public ProcessTest {
 protected:
  void assemble(const std::string& name, const std::string& source) {
    write(name + ".asm", source);
    Outcome o = vmasm({name + ".asm", "-o", name + ".img"});
    ASSERT_EQ(o.status, 0) << o.err;
  }
};

TEST_F(FailedWriteOut, APrintFileWhoseCloseFailsEndsWithTheAssistFileError) {
  assemble("short", printing(12, "         SVC   0\n"));  // 1224 bytes: all at the close
  assemble("check", printing(12, "         DC    H'0'\n"));
  assemble("atonce", printing(12, "         SVC   200\n"));
  assemble("long", printing(200, "         SVC   0\n"));  // past the gathering, during the run
  struct Case {
    const char* what;
    const char* image;
    rlim_t limit;
    int status;
    const char* message;  // on the display
    size_t fileSize;      // of ASSIST.PRN afterwards
  } cases[] = {
      {"the close's first write refused", "short.img", 64, vm::status::kAssistFileError,
       "MMS004 ERROR IN EXTENDING FILE", 64},
      {"the close's gathered blocks refused", "short.img", 1024, vm::status::kAssistFileError,
       "MMS002 CLOSE FAILED", 1024},
      {"after a program check, whose report stays on the display", "check.img", 1024,
       vm::status::kAssistFileError, "MMS002 CLOSE FAILED", 1024},
      {"the end at once of SVC 200", "atonce.img", 1024, vm::status::kAssistFileError,
       "MMS002 CLOSE FAILED", 1024},
      {"a write refused during the run", "long.img", 4096, vm::status::kAssistFileError,
       "ASSIST FILE ERROR", 4096},
      {"room enough", "short.img", 1 << 20, 0, "", 1280},  // in blocks of 128 bytes
      {"a program check, room enough", "check.img", 1 << 20, vm::status::kFirstProgramCheck,
       "ID=BUG", 1280},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir / "ASSIST.PRN");
    Outcome o = runWithFileSizeLimit(VMRUN_BINARY, {c.image}, c.limit);
    EXPECT_EQ(o.status, c.status) << o.out << o.err;
    if (*c.message) {
      EXPECT_NE(o.out.find(c.message), std::string::npos) << o.out;
    } else {
      EXPECT_EQ(o.out, "");
    }
    // Standard error has the program check's line; of the print file, only a write refused
    // during the run, named with the line it was writing (the close's failures are the
    // display's).
    if (c.image == std::string("long.img")) {
      EXPECT_TRUE(o.err.starts_with("vmrun: ASSIST.PRN line ") &&
                  o.err.ends_with(": the print file cannot be written\n"))
          << o.err;
    } else {
      EXPECT_EQ(o.err, c.image == std::string("check.img")
                           ? "vmrun: program check 0C1 (operation) at 00021A\n"
                           : "");
    }
    EXPECT_EQ(fs::file_size(dir / "ASSIST.PRN"), c.fileSize);
  }
  // The program check's own report is still there.
  Outcome o = runWithFileSizeLimit(VMRUN_BINARY, {"check.img"}, 1024);
  EXPECT_NE(o.out.find("ID=BUG"), std::string::npos) << o.out;
}

TEST_F(FailedWriteOut, AFileLeftOpenThatCannotBeWrittenOutIsReportedWithAStatusOfItsOwn) {
  assemble("open", writingFcbFile(""));
  assemble("closed", writingFcbFile(kCloseIt));
  struct Case {
    const char* what;
    const char* image;
    rlim_t limit;
    int status;
    const char* err;
    size_t fileSize;  // of OUT.DAT afterwards
  } cases[] = {
      {"left open, its gathered blocks refused", "open.img", 1024, vm::status::kFileNotWritten,
       "vmrun: cannot write OUT.DAT, which the program left open: disk full\n", 1024},
      {"left open, room enough", "open.img", 1 << 20, 0, "", 2560},
      // The program's close got the failure (AL = 0xFF): what it does is its own affair.
      {"closed by the program, which was told", "closed.img", 1024, 0, "", 1024},
      {"closed by the program, room enough", "closed.img", 1 << 20, 0, "", 2560},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir / "OUT.DAT");
    Outcome o = runWithFileSizeLimit(VMRUN_BINARY, {c.image}, c.limit);
    EXPECT_EQ(o.status, c.status) << o.out << o.err;
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(fs::file_size(dir / "OUT.DAT"), c.fileSize);
  }
}

}  // namespace
}  // namespace vmtest
