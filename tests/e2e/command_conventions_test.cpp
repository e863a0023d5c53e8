// The command lines as users expect them of any command: -h for --help, "-" for standard
// output (-o, -l) and standard input (the source), the OS's reason for a file that cannot be
// read, and -q.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/asm_process.h"
#include "machine/exit_status.h"

namespace {

namespace fs = std::filesystem;
using asmtest::AsmProcessTest;
using Conventions = AsmProcessTest;

// Prints its greeting with SVC 209.
const char* kGreeting =
    "GREET    CSECT\n"
    "         USING GREET,15\n"
    "         LA    2,MSG\n"
    "         SVC   209\n"
    "         BR    14\n"
    "MSG      DC    C'Hi$'\n"
    "         END   GREET\n";

TEST_F(Conventions, DashHIsHelp) {
  for (const char* program : {VMRUN_BINARY, VMASM_BINARY}) {
    asmtest::Outcome longForm = run(program, {"--help"});
    asmtest::Outcome shortForm = run(program, {"-h"});
    EXPECT_EQ(shortForm.status, 0) << program << shortForm.err;
    EXPECT_EQ(shortForm.out, longForm.out) << program;
    EXPECT_EQ(shortForm.out.rfind("usage: ", 0), 0u) << program;
  }
}

TEST_F(Conventions, DashIsStandardOutputForTheImageAndTheListing) {
  write("greet.asm", kGreeting);
  ASSERT_EQ(vmasm({"greet.asm", "-o", "file.img", "-l", "file.lst"}).status, 0);
  asmtest::Outcome image = vmasm({"greet.asm", "-o", "-"});
  EXPECT_EQ(image.status, 0) << image.err;
  EXPECT_EQ(image.out, slurp(dir / "file.img"));
  asmtest::Outcome listing = vmasm({"greet.asm", "-o", "other.img", "-l", "-"});
  EXPECT_EQ(listing.status, 0) << listing.err;
  EXPECT_EQ(listing.out, slurp(dir / "file.lst"));
  EXPECT_FALSE(fs::exists(dir / "-"));
  // Both on standard output would mix them.
  asmtest::Outcome both = vmasm({"greet.asm", "-o", "-", "-l", "-"});
  EXPECT_EQ(both.status, vm::status::kCommandLineError);
  EXPECT_NE(both.err.find("both go to standard output"), std::string::npos) << both.err;
}

TEST_F(Conventions, DashIsStandardInputForTheSource) {
  asmtest::Outcome assembled = run(VMASM_BINARY, {"-", "-o", "in.img"}, kGreeting);
  EXPECT_EQ(assembled.status, 0) << assembled.err;
  EXPECT_EQ(vmrun({"in.img"}).out, "Hi\n\r");
  asmtest::Outcome ran = run(VMASM_BINARY, {"--run", "-"}, kGreeting);
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out, "Hi\n\r");
  // Messages name standard input as compilers do.
  asmtest::Outcome bad = run(VMASM_BINARY, {"-", "-o", "bad.img"}, " FROB\n BR 14\n END\n");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "<stdin>:1:2: error: unknown operation FROB\n");
  EXPECT_FALSE(fs::exists(dir / "bad.img"));
  // Without -o there is no file name to derive the image's from; --split has no folder.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-"}, std::vector<std::string>{"--split", "-"}}) {
    asmtest::Outcome o = run(VMASM_BINARY, args, kGreeting);
    EXPECT_EQ(o.status, vm::status::kCommandLineError) << args.size();
  }
}

TEST_F(Conventions, AFileThatCannotBeReadIsReportedWithTheReason) {
  fs::create_directories(dir / "folder");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"nothere.asm"},
       "nothere.asm: error: cannot read the source file: No such file or directory\n"},
      {{"folder"}, "folder: error: cannot read the source file: it is a directory\n"},
      {{"--disassemble", "nothere.img"},
       "vmasm: cannot read the image nothere.img: No such file or directory\n"},
      {{"--split", "nothere.jcl"},
       "vmasm: cannot read the job deck nothere.jcl: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    asmtest::Outcome o = vmasm(c.args);
    EXPECT_EQ(o.status, 1) << c.args[0];
    EXPECT_EQ(o.err, c.err);
  }
  // A COPY member that is there but cannot be read, by a user without the superuser's rights.
  write("main.asm", " COPY PART\n BR 14\n END\n");
  fs::path part = write("PART.asm", " LR 1,2\n");
  fs::permissions(part, fs::perms::none);
  ordinaryUser = true;
  asmtest::Outcome member = vmasm({"main.asm"});
  ordinaryUser = false;
  EXPECT_EQ(member.status, 1);
  EXPECT_EQ(member.err,
            "main.asm:1: error: COPY member 'PART' (PART.asm) cannot be read: "
            "Permission denied\n");
  asmtest::Outcome image = vmrun({"nothere.img"});
  EXPECT_EQ(image.status, vm::status::kImageUnreadable);
  EXPECT_EQ(image.err, "vmrun: cannot read nothere.img: No such file or directory\n");
}

}  // namespace
