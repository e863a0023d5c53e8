// The vmasm command: the image and listing files it writes, its error reports and exit
// statuses, and --run passing the run's status, the options and the command tail on as vmrun
// takes them.
#include <filesystem>
#include <string>

#include "e2e/asm_process.h"
#include "machine/exit_status.h"

namespace {

namespace fs = std::filesystem;
using asmtest::AsmProcessTest;

// Prints its greeting with SVC 209; in EBCDIC, as vmasm assembles by default.
const char* kGreeting =
    "GREET    CSECT\n"
    "         USING GREET,15\n"
    "         LA    2,MSG\n"
    "         SVC   209\n"
    "         BR    14\n"
    "MSG      DC    C'Hello, world$'\n"
    "         END   GREET\n";

using AsmCommand = AsmProcessTest;

// The image takes the source's name with the extension .img when no -o is given, and vmrun then
// loads that same file, so the two commands are checked against each other.
TEST_F(AsmCommand, WritesTheImageBesideTheSourceAndVmrunRunsIt) {
  write("greet.asm", kGreeting);
  asmtest::Outcome a = vmasm({"greet.asm"});
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.err, "");
  ASSERT_TRUE(fs::exists(dir / "greet.img"));
  asmtest::Outcome r = vmrun({"greet.img"});
  EXPECT_EQ(r.status, 0);
  // The `$` only ends the string for SVC 209 and is not printed. The message holds no line end, so
  // the final \n\r comes from the run-time.
  EXPECT_EQ(r.out, "Hello, world\n\r");
}

TEST_F(AsmCommand, RunAssemblesInMemoryAndRunsAsVmrunDoes) {
  write("greet.asm", kGreeting);
  asmtest::Outcome o = vmasm({"--run", "greet.asm"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "Hello, world\n\r");
  // The run must leave no image behind, since --run assembles in memory.
  EXPECT_FALSE(fs::exists(dir / "greet.img"));
}

TEST_F(AsmCommand, RunEndsWithTheExitCodeOfTheProgramCheck) {
  // Clearing register 6 makes the dividend pair 6-7 exactly 100, so the zero in register 4 is the
  // only cause of the exception. SVC 0 would end the run normally if the divide raised nothing.
  write("divide.asm", " SR 4,4\n LA 7,100\n SR 6,6\n DR 6,4\n SVC 0\n END\n");
  // A zero divisor: this run-time gives fixed-point overflow.
  EXPECT_EQ(vmasm({"--run", "divide.asm"}).status, vm::code::kFixedOverflow);
}

TEST_F(AsmCommand, RunPassesTheCommandTailAndHeaderOptions) {
  // With --ascii the console is untranslated: the program prints the tail's text from 0x0082.
  write("tail.asm",
        "TAIL     CSECT\n"
        "         USING TAIL,15\n"
        "         MVC   TEXT(2),X'82'\n"
        "         LA    2,TEXT\n"
        "         SVC   209\n"
        "         BR    14\n"
        "TEXT     DC    C'..$'\n"
        "         END\n");
  // What follows `--` goes to the run: --dir is taken as an option and OK is left as the command
  // tail. The tail's text starts with a blank at 0x0081, so O and K lie at 0x0082 and 0x0083. The
  // MVC puts them over the two dots and leaves the `$` that ends the line.
  asmtest::Outcome o = vmasm({"--ascii", "--run", "tail.asm", "--", "--dir", dir.string(), "OK"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "OK\n\r");
}

TEST_F(AsmCommand, OutputAndListingFilesAreWhereTheyAreNamed) {
  write("greet.asm", kGreeting);
  asmtest::Outcome o = vmasm({"greet.asm", "-o", "out/g.img", "-l", "greet.lst"});
  // Checked after the command, so it also shows that vmasm does not create the missing directory.
  ASSERT_FALSE(fs::exists(dir / "out"));
  EXPECT_EQ(o.status, 1);  // the directory of -o does not exist
  EXPECT_NE(o.err.find("cannot write the image out/g.img"), std::string::npos);

  o = vmasm({"greet.asm", "-o", "g.img", "-l", "greet.lst"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(fs::exists(dir / "g.img"));
  std::string listing = slurp(dir / "greet.lst");
  // The program starts at 0x200. LA takes 4 bytes, SVC 2 and BR 2, so MSG is at 0x208, which is
  // displacement 008 from base register 15: 4120 F008.
  EXPECT_NE(listing.find("000200 4120 F008              00208     3          LA    2,MSG"),
            std::string::npos)
      << listing;
}

TEST_F(AsmCommand, ASourceWithErrorsReportsThemAllAndWritesNoImage) {
  write("bad.asm",
        "BAD      CSECT\n"
        "         USING BAD,15\n"
        "         L     1,NOWHERE\n"
        "         LR    1,2\n"
        "         FROB  1\n"
        "         END\n");
  asmtest::Outcome o = vmasm({"bad.asm", "-l", "bad.lst"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err,
            "bad.asm:3:18: error: undefined symbol NOWHERE\n"
            "bad.asm:5:10: error: unknown operation FROB\n");
  EXPECT_FALSE(fs::exists(dir / "bad.img"));
  EXPECT_NE(slurp(dir / "bad.lst").find("** ERROR: undefined symbol NOWHERE"), std::string::npos);

  // Under --run, a status of their own: 1 is also the operation exception's.
  o = vmasm({"--run", "bad.asm"});
  EXPECT_EQ(o.status, vm::status::kSourceErrors);
  EXPECT_EQ(o.out, "");
}

TEST_F(AsmCommand, WarningsAreReportedButTheImageIsWritten) {
  write("warn.asm", " DROP 5\n BR 14\n");
  asmtest::Outcome o = vmasm({"warn.asm"});
  EXPECT_EQ(o.status, 0);
  // No USING precedes the DROP, hence the first warning. The missing END is reported at the last
  // line read.
  EXPECT_EQ(o.err,
            "warn.asm:1: warning: register 5 was not in use\n"
            "warn.asm:2: warning: END statement missing\n");
  EXPECT_TRUE(fs::exists(dir / "warn.img"));
}

TEST_F(AsmCommand, CommandLineErrors) {
  write("greet.asm", kGreeting);
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{}, "no source named"},
      {{"--frob", "greet.asm"}, "unknown option '--frob'"},
      {{"greet.asm", "-o"}, "-o needs a file name"},
      {{"greet.asm", "other.asm"}, "more than one source"},
      {{"greet.asm", "--", "T"}, "belongs to --run"},
      {{"--run", "greet.asm", "--", "--dir", "nowhere"}, "--dir nowhere: no such directory"},
      {{"--run", "greet.asm", "-o", "x.img"}, "exclude each other"},
  };
  for (const Case& c : cases) {
    asmtest::Outcome o = vmasm(c.args);
    EXPECT_EQ(o.status, vm::status::kCommandLineError) << c.message;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
  }
  asmtest::Outcome missing = vmasm({"nosuch.asm"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err,
            "nosuch.asm: error: cannot read the source file: No such file or directory\n");
}

}  // namespace
