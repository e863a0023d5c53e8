// ASSIST programs run through vmasm --run: the card and print files mapped with --file, and the
// runs that end at once with their own statuses, the lines printed before kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "e2e/asm_process.h"
#include "machine/exit_status.h"

namespace {

namespace fs = std::filesystem;

// Runs small ASSIST programs in the test's directory and judges each run by its exit status, its
// display output and the print file left behind. Each test writes the program with source(), puts
// any card file in place, then starts vmasm with --dir, so the cards must be written before the
// run and the listing read after it.
class AssistRun : public asmtest::AsmProcessTest {
 protected:
  // Each call replaces prog.asm. The temporary stream closes at the end of its statement, so the
  // text is on disk before vmasm opens it.
  fs::path source(const std::string& text) {
    fs::path p = dir / "prog.asm";
    std::ofstream(p) << text;
    return p;
  }
  // Hides the inherited write, and uses the path as given, so callers must put dir in front.
  void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }
};

TEST_F(AssistRun, FileMapsTheCardAndPrintFilesToAnyHostPath) {
  fs::create_directories(dir / "in");
  write(dir / "in" / "cards.txt", "FIRST CARD\nSECOND\n");
  asmtest::Outcome o =
      vmasm({"--run", source(asmtest::kCopyCards).string(), "--", "--dir", dir.string(), "--file",
             "ASSIST.DAT=" + (dir / "in" / "cards.txt").string(), "--file",
             "assist.prn=" + (dir / "listing.txt").string()});
  EXPECT_EQ(o.status, 0) << o.err << o.out;
  std::ifstream in(dir / "listing.txt");
  std::string listing((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(asmtest::asText(listing).substr(0, 18), "FIRST CARD        ");
  EXPECT_NE(listing.find("\r\nSECOND "), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "ASSIST.PRN"));
}

TEST_F(AssistRun, RunsThatEndAtOnceHaveTheirOwnStatus) {
  struct Case {
    const char* what;
    const char* cards;  // null: no ASSIST.DAT
    int status;
    const char* display;
  } cases[] = {
      {"no card file", nullptr, vm::status::kAssistFileError,
       "MMS001 - FILE NOT FOUND\n\rMMS001 OPEN FAILED\n\rASSIST FILE ERROR\n\r"},
      {"a card of 81 columns",
       "OK\n"
       "123456789012345678901234567890123456789012345678901234567890"
       "123456789012345678901\n",
       vm::status::kAssistFileError, "MMS005 INVALID RECORD LENGTH\n\rASSIST FILE ERROR\n\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir / "ASSIST.DAT");
    fs::remove(dir / "ASSIST.PRN");
    if (c.cards) write(dir / "ASSIST.DAT", c.cards);
    asmtest::Outcome o =
        vmasm({"--run", source(asmtest::kCopyCards).string(), "--", "--dir", dir.string()});
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.out, c.display);
    if (c.cards) {
      std::ifstream in(dir / "ASSIST.PRN");
      std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(printed.substr(0, 4), "OK  ");  // printed before the failure, kept
    }
  }
}

TEST_F(AssistRun, XdeciOverflowEndsTheRun) {
  const char* program =
      "OVER     CSECT\n"
      "         USING OVER,15\n"
      "         XPRNT LINE,5\n"
      "         XDECI 2,NUMBER\n"
      "         BR    14\n"
      "LINE     DC    C' KEPT'\n"
      "NUMBER   DC    C'99999999999 '\n"
      "         END   OVER\n";
  // The eleven digits of 99999999999 exceed 2147483647, the largest signed 32-bit value, so the
  // run ends at XDECI and BR 14 is not reached.
  asmtest::Outcome o = vmasm({"--run", source(program).string(), "--", "--dir", dir.string()});
  EXPECT_EQ(o.status, vm::status::kXdeciOverflow);
  EXPECT_EQ(o.out, "XDECI OVERFLOW\n\r");
  std::ifstream in(dir / "ASSIST.PRN");
  std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(asmtest::asText(printed), "KEPT\n");
}

}  // namespace
