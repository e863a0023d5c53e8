// COPY members through the vmasm command: members that hold macro definitions, found in the
// folders named with -I, and the member names vmasm refuses.
#include <filesystem>
#include <string>

#include "e2e/asm_process.h"
#include "machine/exit_status.h"

namespace {

namespace fs = std::filesystem;
using AsmCopyMembers = asmtest::AsmProcessTest;

// Checks COPY through the vmasm process by writing small sources under the test's directory and
// reading the exit status and error text back. The first test needs SAY to come from a copied
// member, the second makes COPY and -I fail.
const char* kMacros =
    "         MACRO\n"
    "&L       SAY   &TEXT\n"
    "&L       LA    2,=C'&TEXT.$'\n"
    "         SVC   209\n"
    "         MEND\n";

const char* kProgram =
    "P        CSECT\n"
    "         USING P,15\n"
    "         COPY  MACS\n"
    "         SAY   HELLO\n"
    "         BR    14\n"
    "         END   P\n";

TEST_F(AsmCopyMembers, AMemberInAnIncludeFolderDefinesTheMacrosThatRun) {
  fs::create_directories(dir / "maclib");
  write("maclib/macs.asm", kMacros);
  write("prog.asm", kProgram);
  asmtest::Outcome without = vmasm({"prog.asm", "-o", "prog.img"});
  // The member already exists in maclib here, so this failure shows that the folder is searched
  // only when -I names it. COPY is the program's third line, hence prog.asm:3.
  EXPECT_EQ(without.status, 1);
  EXPECT_NE(without.err.find("prog.asm:3: error: COPY member 'MACS' not found"), std::string::npos)
      << without.err;
  asmtest::Outcome o = vmasm({"-I", "maclib", "--run", "prog.asm"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "HELLO\n\r");
}

TEST_F(AsmCopyMembers, NamesWithAPathAreRefusedAndMinusINeedsAFolder) {
  // This file lies exactly where ../secret leads from sub, so the refusal must come from the name,
  // not from an absent file.
  write("secret.asm", "X EQU 1\n");
  fs::create_directories(dir / "sub");
  write("sub/prog.asm", " COPY ../secret\n BR 14\n END\n");
  asmtest::Outcome o = vmasm({"sub/prog.asm", "-o", "prog.img"});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("COPY member name '../secret' is not a member name"), std::string::npos)
      << o.err;
  EXPECT_FALSE(fs::exists(dir / "prog.img"));
  EXPECT_EQ(vmasm({"sub/prog.asm", "-I"}).status, vm::status::kCommandLineError);
}

}  // namespace
