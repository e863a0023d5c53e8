// A course's macro library in a folder, through the vmasm command: macros found by their
// names with -I or --maclib (no COPY), calling one another and the built-in ones, listed as
// members, run; an error in a member names the member's file and line.
#include <filesystem>
#include <string>

#include "e2e/asm_process.h"

namespace {

namespace fs = std::filesystem;
class AsmMacroLibraryRun : public asmtest::AsmProcessTest {
 protected:
  void writeLibrary(const std::string& folder);
};

// The course's macros: entry and exit linkage around the built-in SAVE and RETURN, a line of
// text on the console, and a loop that says a list of words.
void AsmMacroLibraryRun::writeLibrary(const std::string& folder) {
  AsmMacroLibraryRun& t = *this;
  fs::create_directories(t.dir / folder);
  t.write(folder + "/SUBENTRY.mac",
          "* Entry linkage: registers saved, R12 the base.\n"
          "         MACRO\n"
          "&NAME    SUBENTRY\n"
          "&NAME    SAVE  (14,12)\n"
          "         BALR  12,0\n"
          "         USING *,12\n"
          "         MEND\n");
  t.write(folder + "/SUBEXIT.MAC",
          "         MACRO\n"
          "&NAME    SUBEXIT &RC=0\n"
          "&NAME    RETURN (14,12),RC=&RC\n"
          "         MEND\n");
  t.write(folder + "/SAY",
          "         MACRO\n"
          "&NAME    SAY   &TEXT\n"
          "&NAME    LA    2,=C'&TEXT.$'\n"
          "         SVC   209\n"
          "         MEND\n");
  t.write(folder + "/SAYALL.mac",
          "         MACRO\n"
          "         SAYALL &WORDS\n"
          "         LCLA  &I\n"
          "&I       SETA  1\n"
          ".NEXT    AIF   (&I GT N'&WORDS).DONE\n"
          "         SAY   &WORDS(&I)\n"
          "&I       SETA  &I+1\n"
          "         AGO   .NEXT\n"
          ".DONE    MEND\n");
}

const char* kProgram =
    "HELLO    CSECT\n"
    "         SUBENTRY\n"
    "         SAYALL (ONE,TWO,THREE)\n"
    "         SUBEXIT\n"
    "         END   HELLO\n";

TEST_F(AsmMacroLibraryRun, ACourseLibraryInAFolderIsFoundByNameAndRuns) {
  writeLibrary("course");
  write("hello.asm", kProgram);
  for (const char* option : {"-I", "--maclib"}) {
    SCOPED_TRACE(option);
    asmtest::Outcome o = vmasm({option, "course", "--run", "hello.asm"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "ONE\n\rTWO\n\rTHREE\n\r");
  }
  asmtest::Outcome without = vmasm({"hello.asm", "-o", "hello.img"});
  EXPECT_EQ(without.status, 1);
  EXPECT_NE(without.err.find("hello.asm:2:10: error: unknown operation SUBENTRY"), std::string::npos)
      << without.err;
}

TEST_F(AsmMacroLibraryRun, MembersAreListedAndTheirErrorsNameTheMemberAndLine) {
  writeLibrary("course");
  write("course/BAD.mac",
        "         MACRO\n"
        "         BAD\n"
        "         LA    16,0\n"
        "         MEND\n");
  write("hello.asm", kProgram);
  asmtest::Outcome o = vmasm({"-I", "course", "hello.asm", "-l", "hello.lst"});
  EXPECT_EQ(o.status, 0) << o.err;
  std::string listing = slurp(dir / "hello.lst");
  for (const char* line :
       {"-&NAME    SUBENTRY", "-&NAME    SUBEXIT &RC=0", "-         SAYALL &WORDS",
        "-&NAME    SAY   &TEXT", "+         SVC   209"})
    EXPECT_NE(listing.find(line), std::string::npos) << line << "\n" << listing;

  write("bad.asm", "BADPROG  CSECT\n         BAD\n         BR    14\n         END\n");
  asmtest::Outcome bad = vmasm({"-I", "course", "bad.asm", "-o", "bad.img"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("course/BAD.mac:3: error: register '16' out of range (0-15) (in macro "
                         "BAD called at bad.asm:2)"),
            std::string::npos)
      << bad.err;
}

}  // namespace
