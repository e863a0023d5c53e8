// Job decks under vmasm: --split writes the source and the cards, --run assembles the source
// part and gives the cards to XREAD without touching the user's ASSIST.DAT.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "asm/job_deck.h"
#include "e2e/asm_process.h"
#include "machine/exit_status.h"

namespace {

namespace fs = std::filesystem;

class AsmJobDeck : public asmtest::AsmProcessTest {
 protected:
  fs::path deck() {
    fs::path p = dir / "cards.jcl";
    fs::copy_file(fs::path(EXAMPLES_DIR) / "cards.jcl", p, fs::copy_options::overwrite_existing);
    return p;
  }
};

TEST_F(AsmJobDeck, SplitWritesTheSourceAndTheCards) {
  asmtest::Outcome o = vmasm({"--split", deck().string()});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(slurp(dir / "cards.dat"), "FIRST CARD\nSECOND CARD\n");
  std::string source = slurp(dir / "cards.asm");
  EXPECT_EQ(source.rfind("*        CARDS: a course job deck.", 0), 0u) << source;
  EXPECT_NE(source.find("         END   CARDS\n"), std::string::npos);
  EXPECT_EQ(source.find("//"), std::string::npos);  // no JCL card in the source
  EXPECT_EQ(vmasm({"--split", "--run", deck().string()}).status, vm::status::kCommandLineError);
  EXPECT_EQ(vmasm({"--split"}).status, vm::status::kCommandLineError);
  // A second split would overwrite them: refused.
  o = vmasm({"--split", deck().string()});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("exists; not overwritten"), std::string::npos) << o.err;
}

TEST_F(AsmJobDeck, DecksOfEitherFormAreSplit) {
  struct Case {
    const char* what;
    std::string text;
    const char* source;
    const char* cards;
    const char* problem;  // a PARM option reported, or empty
  };
  const Case cases[] = {
      {"JCL", "//J JOB\n//S EXEC ASSIST\n//SYSIN DD *\n BR 14\n/*\n//FT05F001 DD *\nA\n/*\n",
       " BR 14\n", "A\n", ""},
      {"$JOB", "$JOB  ASSIST\n BR 14\n END\n$ENTRY\nC1\nC2\n", " BR 14\n END\n", "C1\nC2\n", ""},
      {"no cards", "//J JOB\n//SYSIN DD *\n BR 14\n/*\n", " BR 14\n", "", ""},
      {"blanks between the fields",
       "//J  JOB\n//SYSIN  DD   *\n BR 14\n/*\n//FT05F001   DD  *\nA\n", " BR 14\n", "A\n", ""},
      {"DD DATA with options and step names",
       "//J JOB\n//ASM.SYSIN DD DATA,DLM=@@\n BR 14\n/*\n//GO.FT05F001 DD *,DCB=BLKSIZE=80\nB\n",
       " BR 14\n", "B\n", ""},
      {"a DD that is not in-stream",
       "//J JOB\n//SYSIN DD *\n BR 14\n//SYSLIB DD DSN=X\n"
       "//FT05F001 DD DATA\nC\n",
       " BR 14\n", "C\n", ""},
      {"PARM that cannot be honoured",
       "//J JOB\n//S EXEC ASSIST,PARM='MACRO=H'\n//SYSIN DD *\n BR 14\n/*\n", " BR 14\n", "",
       "MACRO=H"},
  };
  for (const Case& c : cases) {
    vmasm::JobDeck d = vmasm::splitJobDeck(c.text);
    EXPECT_TRUE(d.isDeck) << c.what;
    EXPECT_EQ(d.source, c.source) << c.what;
    EXPECT_EQ(d.cards, c.cards) << c.what;
    // The cards ahead of the source become comments: line n of the deck is line n assembled.
    size_t lines = size_t(std::count(d.numberedSource.begin(), d.numberedSource.end(), '\n'));
    EXPECT_EQ(lines,
              size_t(d.sourceLine) - 1 + size_t(std::count(d.source.begin(), d.source.end(), '\n')))
        << c.what;
    EXPECT_EQ(d.numberedSource.substr(0, 1), "*") << c.what;
    std::string problems;
    for (const std::string& p : d.problems) problems += p;
    if (*c.problem)
      EXPECT_NE(problems.find(c.problem), std::string::npos) << c.what;
    else
      EXPECT_EQ(problems, "") << c.what;
  }
  EXPECT_FALSE(vmasm::splitJobDeck(" BR 14\n END\n").isDeck);
}

TEST_F(AsmJobDeck, MessagesGiveTheDecksLineNumbers) {
  write("bad.jcl", "//J JOB\n//S EXEC ASSIST\n//SYSIN DD *\n BR 14\n LR 1,99\n END\n/*\n");
  asmtest::Outcome o = vmasm({"bad.jcl", "-o", "bad.img"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "bad.jcl:5:7: error: register '99' out of range (0-15)\n");
}

TEST_F(AsmJobDeck, ADeckWithNoSourceIsAnError) {
  // A SYSIN card that is not in-stream leaves the deck without a source.
  write("none.jcl", "//J JOB\n//S EXEC ASSIST\n//SYSIN DD DSN=PROG\n BR 14\n/*\n");
  asmtest::Outcome o = vmasm({"none.jcl", "-o", "none.img"});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("none.jcl: error: a job deck with no source"), std::string::npos) << o.err;
  EXPECT_FALSE(fs::exists(dir / "none.img"));
  o = vmasm({"--run", "none.jcl", "--", "--dir", dir.string()});
  EXPECT_EQ(o.status, vm::status::kSourceErrors);
  EXPECT_NE(o.err.find("a job deck with no source"), std::string::npos) << o.err;
}

TEST_F(AsmJobDeck, RunGivesTheCardsToXreadAndLeavesTheUsersCardFile) {
  write("ASSIST.DAT", "USER CARD\n");
  asmtest::Outcome o = vmasm({"--run", deck().string(), "--", "--dir", dir.string()});
  EXPECT_EQ(slurp(dir / "ASSIST.DAT"), "USER CARD\n");
  ASSERT_EQ(o.status, 0) << o.err;
  // The print file byte for byte: each line CR LF, the last block padded with 0x1A.
  EXPECT_EQ(slurp(dir / "ASSIST.PRN"), slurp(fs::path(EXAMPLES_DIR) / "cards.print"));
}

}  // namespace
