// An ASSIST file that fails is named on standard error beside the run-time's own lines on the
// display: which file, which card or line, and for a missing card file the --file option that
// maps one.
#include <filesystem>
#include <string>

#include "e2e/asm_process.h"
#include "machine/exit_status.h"

namespace {

namespace fs = std::filesystem;
using AssistMessages = asmtest::AsmProcessTest;

// Copies its cards to the print file; XPRNT's length is `LEN`.
std::string copier(const std::string& length = "81") {
  return "COPY     CSECT\n"
         "         USING COPY,15\n"
         "LOOP     XREAD CARD+1,80\n"
         "         BC    B'0100',DONE\n"
         "         XPRNT CARD," +
         length +
         "\n"
         "         B     LOOP\n"
         "DONE     BR    14\n"
         "CARD     DC    CL200' '\n"
         "         END   COPY\n";
}

TEST_F(AssistMessages, AFailedCardIsNamedWithItsNumberAndColumns) {
  struct Case {
    const char* what;
    std::string cards;
    std::string note;  // the line on standard error
    const char* display;
  };
  const std::string c80(80, 'A'), c81(81, 'B'), c90(90, 'C');
  const Case cases[] = {
      {"81 columns", "1\n2\n" + c81 + "\n", "vmasm: ASSIST.DAT card 3: 81 columns, at most 80\n",
       "MMS005 INVALID RECORD LENGTH"},
      {"90 columns", "1\n" + c90 + "\n4\n", "vmasm: ASSIST.DAT card 2: 90 columns, at most 80\n",
       "MMS005 INVALID RECORD LENGTH"},
      {"90 columns with CR LF", c80 + "\r\n" + c90 + "\r\n",
       "vmasm: ASSIST.DAT card 2: 90 columns, at most 80\n", "MMS005 INVALID RECORD LENGTH"},
      {"the last card, no line end", "1\n" + std::string(300, 'D'),
       "vmasm: ASSIST.DAT card 2: 300 columns, at most 80\n", "MMS005 INVALID RECORD LENGTH"},
  };
  for (const Case& c : cases) {
    write("prog.asm", copier());
    write("cards.txt", c.cards);
    asmtest::Outcome o = vmasm({"--run", "prog.asm", "--", "--file", "ASSIST.DAT=cards.txt"});
    EXPECT_EQ(o.status, vm::status::kAssistFileError) << c.what;
    EXPECT_EQ(o.err, c.note) << c.what;
    EXPECT_NE(o.out.find(c.display), std::string::npos) << c.what << o.out;
    EXPECT_NE(o.out.find("ASSIST FILE ERROR"), std::string::npos) << c.what << o.out;
  }
}

TEST_F(AssistMessages, AMissingCardFileIsNamedWithTheOptionThatMapsOne) {
  write("prog.asm", copier());
  asmtest::Outcome missing = vmasm({"--run", "prog.asm"});
  EXPECT_EQ(missing.status, vm::status::kAssistFileError);
  EXPECT_EQ(missing.err,
            "vmasm: ASSIST.DAT: no such file in the default drive's directory (--dir, by default "
            "the current one); --file ASSIST.DAT=PATH reads the cards from PATH\n");
  EXPECT_NE(missing.out.find("MMS001 - FILE NOT FOUND"), std::string::npos) << missing.out;
  asmtest::Outcome mapped = vmasm({"--run", "prog.asm", "--", "--file", "ASSIST.DAT=gone.txt"});
  EXPECT_EQ(mapped.status, vm::status::kAssistFileError);
  EXPECT_EQ(mapped.err, "vmasm: ASSIST.DAT: cannot open gone.txt, the file --file maps it to\n");
}

TEST_F(AssistMessages, AnXprntLineTooLongIsNamedWithItsLine) {
  write("prog.asm", copier("140"));
  write("cards.txt", "1\n2\n");
  asmtest::Outcome o = vmasm({"--run", "prog.asm", "--", "--file", "ASSIST.DAT=cards.txt", "--file",
                              "ASSIST.PRN=out.txt"});
  EXPECT_EQ(o.status, vm::status::kAssistFileError);
  // The warning of the assembly, then the note of the run.
  EXPECT_NE(o.err.find("prog.asm:5:21: warning: XPRNT length '140'"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("vmasm: ASSIST.PRN line 1: XPRNT length 140, at most 134 (carriage "
                       "control and 133 bytes)\n"),
            std::string::npos)
      << o.err;
}

}  // namespace
