// vmrun end to end: the real binary on small images. Exit statuses, the self-check, refused
// images, the command tail, console output in both translation modes, redirected input, and
// the command line itself.
#include <initializer_list>

#include "e2e/process_fixture.h"
#include "machine/exit_status.h"
#include "machine/program_image.h"

namespace vmtest {
namespace {

// An image whose program runs at 0x0200.
std::vector<uint8_t> image(std::initializer_list<uint8_t> program, uint8_t ebcdic = 0) {
  std::vector<uint8_t> bytes(program);
  return vm::makeImage({.ebcdicConsole = ebcdic, .target = 0x0200, .entry = 0x0200}, bytes);
}

std::vector<uint8_t> withText(std::vector<uint8_t> code, const std::string& text) {
  code.insert(code.end(), text.begin(), text.end());
  return code;
}

class EndToEnd : public ProcessTest {};

TEST_F(EndToEnd, StatusIsTheExitCode) {
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
    int status;
    // Standard input is not a terminal: a program check says itself on standard error, with
    // the address after the instruction, as the PSW holds it.
    const char* err;
  } cases[] = {
      {"SVC 0", image({0x0A, 0x00}), vm::status::kNormalEnd, ""},
      {"return through R14 to the SVC 0 at 0x8012", image({0x07, 0xFE}), vm::status::kNormalEnd,
       ""},
      {"SVC 200 ends at once", image({0x0A, 0xC8, 0x00, 0x00}), vm::status::kNormalEnd, ""},
      {"operation exception", image({0x00, 0x00}), vm::code::kOperation,
       "vmrun: program check 0C1 (operation) at 000202\n"},
      {"privileged operation", image({0x80, 0x00, 0x00, 0x00}), vm::code::kPrivileged,
       "vmrun: program check 0C2 (privileged operation) at 000204\n"},
      {"protection: ST 0,X'100'(13) into the run-time", image({0x50, 0x00, 0xD1, 0x00}),
       vm::code::kProtection, "vmrun: program check 0C4 (protection) at 000204\n"},
      {"DR by zero after an instruction of another length: the fixed-point overflow exit",
       image({0x41, 0x30, 0x00, 0x01, 0x1D, 0x21}), vm::code::kFixedOverflow,
       "vmrun: program check 0C8 (fixed-point overflow) at 000206\n"},
      {"undefined service: not a program check", image({0x0A, 0x17}), vm::code::kInvalidService,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write("prog.img", c.image);
    Outcome o = vmrun({"prog.img"});
    EXPECT_EQ(o.status, c.status);
    // A program check opens the debugger at "BUG"; with no key to come, the run ends there.
    if (c.status == vm::status::kNormalEnd)
      EXPECT_EQ(o.out, "");
    else
      EXPECT_EQ(o.out.substr(0, 20), "TRACE  8086 A=8014 I");
    EXPECT_EQ(o.err, c.err);
  }
}

TEST_F(EndToEnd, SelfCheckFailsUnlessTheImageJumpsToTheRuntime) {
  struct Case {
    std::vector<uint8_t> start;
    const char* entry;  // where the first instruction leads
  } cases[] = {
      {{0xE9, 0xFC, 0x7E}, "0x7FFF"}, {{0xEB, 0x7F}, "0x0181"}, {{0x90, 0xE9, 0xFD}, "0x0100"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    std::vector<uint8_t> bytes = image({0x0A, 0x00});
    bytes.erase(bytes.begin(), bytes.begin() + std::ptrdiff_t(c.start.size()));
    bytes.insert(bytes.begin(), c.start.begin(), c.start.end());
    write("prog.img", bytes);
    Outcome o = vmrun({"prog.img"});
    EXPECT_EQ(o.status, vm::status::kSelfCheckFailed);
    EXPECT_EQ(o.out, "F03 ECLDA");
    EXPECT_EQ(o.err, std::string("vmrun: prog.img failed the start-up self-check: its first "
                                 "instruction leads to ") +
                         c.entry + ", not to the run-time at 0x8000\n");
  }
}

TEST_F(EndToEnd, RefusedImagesNameTheFile) {
  std::vector<uint8_t> endsTooHigh = image({0x0A, 0x00});
  vm::rawPutLe16(&endsTooHigh[vm::header::kMoveTarget], 0x7FFF);
  std::vector<uint8_t> shortOfMove = image({0x0A, 0x00});
  shortOfMove.resize(vm::kHeaderSize);  // the header alone, its move length still 2
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
    std::vector<std::string> tail;
    int status;
  } cases[] = {
      {"empty", {}, {}, vm::status::kImageRefused},
      {"too large", std::vector<uint8_t>(0x7F01, 0x07), {}, vm::status::kImageRefused},
      {"shorter than a header", {0xE9, 0xFD, 0x7E, 0, 0}, {}, vm::status::kImageRefused},
      {"program end above 0x8000", endsTooHigh, {}, vm::status::kImageRefused},
      {"shorter than its move", shortOfMove, {}, vm::status::kImageRefused},
      // 127 with its blank
      {"tail too long",
       image({0x0A, 0x00}),
       {std::string(126, 'x')},
       vm::status::kCommandLineError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write("bad.img", c.image);
    std::vector<std::string> args = {"bad.img"};
    args.insert(args.end(), c.tail.begin(), c.tail.end());
    Outcome o = vmrun(args);
    EXPECT_EQ(o.status, c.status);
    EXPECT_NE(o.err.find("bad.img"), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "");
  }
  // The header's move would take bytes from beyond the end of the file: nothing runs.
  write("short.img", shortOfMove);
  Outcome o = vmrun({"short.img"});
  EXPECT_EQ(o.status, vm::status::kImageRefused);
  EXPECT_EQ(o.err,
            "vmrun: short.img is shorter than its move (move source + move length lie "
            "beyond its end)\n");
}

TEST_F(EndToEnd, UnreadableImagesAreRefused) {
  std::filesystem::create_directory(dir / "folder.img");
  for (const char* name : {"missing.img", "folder.img"}) {
    Outcome o = vmrun({name});
    EXPECT_EQ(o.status, vm::status::kImageUnreadable);
    EXPECT_NE(o.err.find(name), std::string::npos) << o.err;
  }
}

// Writes the command tail back: every byte from 0x0081 on, as many as the length byte says.
//   0200  SR   3,3
//   0202  IC   3,X'080'       the tail's length
//   0206  LTR  3,3
//   0208  BC   8,X'21C'       none: end
//   020C  LA   4,X'081'
//   0210  IC   2,0(4)
//   0214  SVC  202            write the low byte of R2
//   0216  LA   4,1(4)
//   021A  BCT  3,X'210'
//   021E  SVC  0
const std::vector<uint8_t> kEchoTail = image({
    0x1B, 0x33, 0x43, 0x30, 0x00, 0x80, 0x12, 0x33, 0x47, 0x80, 0x02, 0x1E, 0x41, 0x40, 0x00, 0x81,
    0x43, 0x20, 0x40, 0x00, 0x0A, 0xCA, 0x41, 0x40, 0x40, 0x01, 0x46, 0x30, 0x02, 0x10, 0x0A, 0x00,
});

TEST_F(EndToEnd, WordsAfterTheImageFormTheCommandTail) {
  write("tail.img", kEchoTail);
  struct Case {
    std::vector<std::string> args;
    std::string output;
  } cases[] = {
      {{"tail.img"}, ""},
      {{"tail.img", "IN.DAT", "OUT.DAT"}, " IN.DAT OUT.DAT"},
      {{"tail.img", "--dir", "x"}, " --dir x"},  // options end at the image
      {{"--", "tail.img", "-v"}, " -v"},
      {{"tail.img", std::string(125, 'y')}, " " + std::string(125, 'y')},
  };
  for (const Case& c : cases) {
    Outcome o = vmrun(c.args);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, c.output);
  }
}

TEST_F(EndToEnd, ConsoleOutputInBothTranslationModes) {
  //   0200  LA   2,X'20E'      the text
  //   0204  SVC  209           print line
  //   0206  LA   2,X'0C1'      'A' in EBCDIC
  //   020A  SVC  202           write one character
  //   020C  SVC  0
  //   020E  the text
  const std::vector<uint8_t> code = {0x41, 0x20, 0x02, 0x0E, 0x0A, 0xD1, 0x41,
                                     0x20, 0x00, 0xC1, 0x0A, 0xCA, 0x0A, 0x00};
  struct Case {
    const char* what;
    uint8_t ebcdic;
    std::string text;
    std::string output;
  } cases[] = {
      {"ASCII", 0, "Hi there\r\n$", "Hi there\r\n\n\r\xC1"},
      {"EBCDIC", 1, "\xC8\x89\x40\xA3\x88\x85\x99\x85\x5B", "Hi there\n\rA"},
      {"option 2 is no translation", 2, "ok$", "ok\n\r\xC1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> program = withText(code, c.text);
    write("out.img",
          vm::makeImage({.ebcdicConsole = c.ebcdic, .target = 0x0200, .entry = 0x0200}, program));
    Outcome o = vmrun({"out.img"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, c.output);
  }
}

TEST_F(EndToEnd, RedirectedInputEndsWithControlZ) {
  // Three keys without echo (SVC 208), each written back with SVC 202.
  //   0200  SVC 208; LR 2,0; SVC 202   (three times)
  //   0212  SVC 0
  const std::vector<uint8_t> program = {0x0A, 0xD0, 0x18, 0x20, 0x0A, 0xCA,  //
                                        0x0A, 0xD0, 0x18, 0x20, 0x0A, 0xCA,  //
                                        0x0A, 0xD0, 0x18, 0x20, 0x0A, 0xCA,  //
                                        0x0A, 0x00};
  write("keys.img", vm::makeImage({.target = 0x0200, .entry = 0x0200}, program));
  struct Case {
    std::string input, output;
  } cases[] = {{"", "\x1A\x1A\x1A"}, {"ab", "ab\x1A"}, {"a\nbc", "a\nb"}};
  for (const Case& c : cases) {
    Outcome o = vmrun({"keys.img"}, c.input);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, c.output);
  }
}

TEST_F(EndToEnd, ThePrinterWritesToItsFile) {
  // 0200 LA 2,X'050'; SVC 205; LA 2,X'04B'; SVC 205; SVC 0: prints "PK".
  write("print.img", image({0x41, 0x20, 0x00, 0x50, 0x0A, 0xCD, 0x41, 0x20, 0x00, 0x4B, 0x0A, 0xCD,
                            0x0A, 0x00}));
  std::filesystem::create_directory(dir / "drive");
  Outcome o = vmrun({"--dir", "drive", "print.img"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(slurp(dir / "drive" / "PRINTER.PRN"), "PK");

  o = vmrun({"--printer", "list.txt", "print.img"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(slurp(dir / "list.txt"), "PK");
}

TEST_F(EndToEnd, TheExampleGreets) {
  std::filesystem::path hello =
      std::filesystem::path(VMRUN_BINARY).parent_path() / "examples" / "hello.img";
  Outcome o = vmrun({hello.string()});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "Hello from System/370!\n\r");
}

TEST_F(EndToEnd, CommandLine) {
  write("prog.img", image({0x0A, 0x00}));
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* inOut;  // expected in standard output
    const char* inErr;  // expected in standard error
  } cases[] = {
      {{"--help"}, 0, "usage: vmrun", ""},
      {{"--help"}, 0, "\n  S = STEP TO THE NEXT 370 INSTRUCTION\n", ""},
      {{"--version"}, 0, "vmrun " VMRUN_VERSION, ""},
      {{}, vm::status::kCommandLineError, "", "usage: vmrun"},
      {{"--frobnicate", "prog.img"}, vm::status::kCommandLineError, "", "--frobnicate"},
      {{"--dir"}, vm::status::kCommandLineError, "", "--dir"},
      {{"--dir", "no-such-directory", "prog.img"},
       vm::status::kCommandLineError,
       "",
       "no-such-directory"},
      {{"--dir", "prog.img", "prog.img"},
       vm::status::kCommandLineError,
       "",
       "prog.img"},  // not a directory
      {{"--dir=.", "prog.img"}, 0, "", ""},
      {{"--printer=list.txt", "prog.img"}, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Outcome o = vmrun(c.args);
    EXPECT_EQ(o.status, c.status);
    EXPECT_NE(o.out.find(c.inOut), std::string::npos) << o.out;
    EXPECT_NE(o.err.find(c.inErr), std::string::npos) << o.err;
  }
}

}  // namespace
}  // namespace vmtest
