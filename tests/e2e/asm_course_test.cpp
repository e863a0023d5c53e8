// vmasm --run --profile assist end to end: the course examples' whole printouts byte for byte
// (the times and rates masked), the printout's file and text form, execution deleted or run by
// the error limit, the debugger instead of the completion dump, and the line a program check
// writes on standard error in every profile.
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/asm_process.h"
#include "machine/exit_status.h"

namespace {

namespace fs = std::filesystem;

// The printout with the fields that cannot match from run to run as '#': the seconds and rates
// of the ASSEMBLY TIME and EXECUTION TIME lines (records: the carriage control, then the text).
std::string masked(const std::string& printout) {
  std::istringstream in(printout);
  std::string out, t;
  while (std::getline(in, t)) {
    auto mask = [&](size_t from, size_t n) {
      if (t.size() >= from + n) t.replace(from, n, n, '#');
    };
    if (t.compare(1, 19, "*** ASSEMBLY TIME =") == 0) mask(21, 8), mask(35, 9);
    if (t.compare(1, 20, "*** EXECUTION TIME =") == 0) mask(22, 8), mask(70, 9);
    out += t + "\n";
  }
  return out;
}

class AsmCourse : public asmtest::AsmProcessTest {
 protected:
  static std::string example(const std::string& name) {
    return (fs::path(EXAMPLES_DIR) / name).string();
  }
};

TEST_F(AsmCourse, TheCourseExamplesPrintWhatAssistPrinted) {
  struct Case {
    const char* source;
    const char* printout;
    int status;
    const char* err;
  } cases[] = {
      {"findbug.asm", "findbug.printout", vm::code::kSpecification,
       "vmasm: program check 0C6 (specification) at 000020, statement 19: ST 3,0(5,6)\n"},
      {"marks.jcl", "marks.printout", vm::status::kNormalEnd, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    asmtest::Outcome o =
        vmasm({"--run", "--profile", "assist", example(c.source), "--", "--dir", dir.string()});
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(masked(o.out), slurp(example(c.printout)));
    EXPECT_FALSE(fs::exists(dir / "ASSIST.PRN"));  // the printout replaces the print file
  }
}

TEST_F(AsmCourse, ThePrintoutGoesToAFileOrAppliesItsCarriageControl) {
  asmtest::Outcome o = vmasm({"--run", "--profile", "assist", "--printout",
                              (dir / "out.txt").string(), example("findbug.asm")});
  EXPECT_EQ(o.status, vm::code::kSpecification);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(masked(slurp(dir / "out.txt")), slurp(example("findbug.printout")));
  // A printout over the source is refused before anything is written.
  fs::copy_file(example("findbug.asm"), dir / "own.asm");
  o = vmasm({"--run", "--profile", "assist", "--printout", (dir / "own.asm").string(),
             (dir / "own.asm").string()});
  EXPECT_EQ(o.status, vm::status::kCommandLineError);
  EXPECT_EQ(slurp(dir / "own.asm"), slurp(example("findbug.asm")));
  o = vmasm({"--run", "--profile", "assist", "--printout-form", "text", example("findbug.asm")});
  // '1' a form feed, '0' one empty line first; no carriage control and no trailing blanks.
  EXPECT_EQ(o.out.substr(0, 10), "\f*** vmasm");
  EXPECT_NE(o.out.find("\n\n*** EXECUTION TIME ="), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("\f ASSIST COMPLETION DUMP\n"), std::string::npos);
  EXPECT_EQ(o.out.find(" \n"), std::string::npos);
  // ASSIST.PRN mapped to a file: the XPRNT lines go there too, as the print file holds them.
  o = vmasm({"--run", "--profile", "assist", example("marks.jcl"), "--", "--file",
             "ASSIST.PRN=" + (dir / "print.txt").string()});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(asmtest::asText(slurp(dir / "print.txt")),
            "\n      MARK       TOTAL\n          12          12\n          15          27\n"
            "          30          57\n          -4          53\n");
  EXPECT_NE(o.out.find("\n           12          12   "), std::string::npos);  // after cc
}

TEST_F(AsmCourse, TheErrorLimitDecidesWhetherTheProgramRuns) {
  write("bad.asm",
        "BAD      CSECT\n"
        "         USING BAD,15\n"
        "         XPRNT LINE,4\n"
        "         L     1,FAR\n"
        "         BR    14\n"
        "LINE     DC    C' RAN'\n"
        "         DS    CL4096\n"
        "FAR      DC    F'1'\n"
        "         END   BAD\n");
  asmtest::Outcome o = vmasm({"--run", "--profile", "assist", (dir / "bad.asm").string()});
  EXPECT_EQ(o.status, vm::status::kSourceErrors);
  EXPECT_NE(o.out.find("----->AS100 ADDRESSIBILITY ERROR"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("PROGRAM EXECUTION DELETED"), std::string::npos);
  EXPECT_EQ(o.out.find("PROGRAM EXECUTION BEGINNING"), std::string::npos);
  // Allowed one error, the program runs: its XPRNT, then the zeros of the L, an operation
  // exception at the statement in error.
  o = vmasm({"--run", "--profile", "assist", "--error-limit", "1", (dir / "bad.asm").string()});
  EXPECT_EQ(o.status, vm::code::kOperation);
  EXPECT_NE(o.out.find("\n RAN "), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("SYSTEM = 0C1 OPERATION"), std::string::npos);
  EXPECT_EQ(o.err.substr(o.err.find("vmasm: program check")),
            "vmasm: program check 0C1 (operation) at 000008, statement 4: L 1,FAR\n");
}

TEST_F(AsmCourse, WithTheTailTTheDebuggerOpensInsteadOfTheCompletionDump) {
  asmtest::Outcome o =
      run(VMASM_BINARY, {"--run", "--profile", "assist", example("findbug.asm"), "--", "T"}, "Q");
  EXPECT_EQ(o.status, vm::code::kSpecification);
  EXPECT_NE(o.out.find("ID=BUG"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("ASSIST COMPLETION DUMP"), std::string::npos);
  EXPECT_NE(o.out.find("*** EXECUTION TIME ="), std::string::npos);  // the frame still ends
}

TEST_F(AsmCourse, ALoopEndsAtTheInstructionLimitWithItsTerminationLine) {
  write("loop.asm",
        "LOOP     CSECT\n"
        "         USING LOOP,15\n"
        "         LA    1,0\n"
        "AGAIN    B     AGAIN\n"
        "         END   LOOP\n");
  struct Case {
    std::vector<std::string> limit;
    const char* count;  // as the EXECUTION TIME line gives it
  } cases[] = {
      {{"--", "--max-instructions", "100"}, "       100 INSTRUCTIONS EXECUTED"},
      {{}, "  10000000 INSTRUCTIONS EXECUTED"},  // the profile's own limit
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--run", "--profile", "assist", (dir / "loop.asm").string()};
    args.insert(args.end(), c.limit.begin(), c.limit.end());
    asmtest::Outcome o = vmasm(args);
    EXPECT_EQ(o.status, vm::status::kLimitMet);
    EXPECT_NE(o.out.find(c.count), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("\n0*** INSTRUCTION LIMIT EXCEEDED - PROGRAM TERMINATED AT 000004 ***"),
              std::string::npos);
    EXPECT_EQ(o.out.find("AM004"), std::string::npos);
    // Standard error gives the address the printout gives.
    EXPECT_NE(o.err.find("limit met: " + std::string(c.limit.empty() ? "10000000" : "100") +
                         " instructions run (--max-instructions); the next is at 000004\n"),
              std::string::npos)
        << o.err;
  }
  // The default profile gives the address the machine holds.
  asmtest::Outcome o =
      vmasm({"--run", (dir / "loop.asm").string(), "--", "--max-instructions", "100"});
  EXPECT_EQ(o.status, vm::status::kLimitMet);
  EXPECT_NE(
      o.err.find("limit met: 100 instructions run (--max-instructions); the next is at 0204\n"),
      std::string::npos)
      << o.err;
}

TEST_F(AsmCourse, TheInstructionCountIsThePrograms) {
  // Counted by hand: the run-time's exit that BR 14 leads to is not one of them.
  struct Case {
    const char* what;
    const char* body;
    const char* count;
  } cases[] = {
      {"BR 14 alone", "         BR    14\n", "         1 INSTRUCTIONS EXECUTED"},
      {"LA, five BCTs and BR 14",
       "         LA    4,5\n"
       "LOOP     BCT   4,LOOP\n"
       "         BR    14\n",
       "         7 INSTRUCTIONS EXECUTED"},
      {"an XDUMP and an EX with its target: one each",
       "         XDUMP\n"
       "         EX    0,NOP\n"
       "         BR    14\n"
       "NOP      NOPR  0\n",
       "         4 INSTRUCTIONS EXECUTED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write("count.asm", std::string("COUNT    CSECT\n         USING COUNT,15\n") + c.body +
                           "         END   COUNT\n");
    asmtest::Outcome o = vmasm({"--run", "--profile", "assist", (dir / "count.asm").string()});
    EXPECT_EQ(o.status, vm::status::kNormalEnd) << o.err;
    EXPECT_NE(o.out.find(c.count), std::string::npos) << o.out;
  }
}

TEST_F(AsmCourse, APrintedLineStaysOneRecord) {
  // The line feed, form feed and escape in the line print as blanks.
  write("ctl.asm",
        "CTL      CSECT\n"
        "         USING CTL,15\n"
        "         XPRNT LINE,8\n"
        "         BR    14\n"
        "LINE     DC    C' AB',X'250C27',C'CD'\n"
        "         END   CTL\n");
  asmtest::Outcome o = vmasm({"--run", "--profile", "assist", (dir / "ctl.asm").string()});
  EXPECT_EQ(o.status, vm::status::kNormalEnd) << o.err;
  EXPECT_NE(o.out.find("\n AB   CD" + std::string(125, ' ') + "\n0*** EXECUTION TIME"),
            std::string::npos)
      << o.out;
}

TEST_F(AsmCourse, AJobWithNoCardDataMeetsEndOfFileAtItsFirstXread) {
  const std::string program =
      "RD       CSECT\n"
      "         USING RD,15\n"
      "AGAIN    XREAD CARD,80\n"
      "         BC    B'0100',DONE\n"
      "         XPRNT CARD-1,81\n"
      "         B     AGAIN\n"
      "DONE     XPRNT MSG,4\n"
      "         BR    14\n"
      "MSG      DC    C' EOF'\n"
      "         DC    C' '\n"
      "CARD     DS    CL80\n"
      "         END   RD\n";
  write("rd.asm", program);
  write("rd.jcl", "//RD JOB\n// EXEC ASSIST\n//SYSIN DD *\n" + program + "/*\n//\n");
  const std::string eof = "\n EOF" + std::string(129, ' ') + "\n0*** EXECUTION TIME";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* cards;  // ASSIST.DAT in the run's folder, or none
    int status;
    std::string printed;  // a part of standard output
  } cases[] = {
      {"no card file", {"--profile", "assist", "rd.asm"}, nullptr, vm::status::kNormalEnd, eof},
      {"a job deck without card data",
       {"--profile", "assist", "rd.jcl"},
       nullptr,
       vm::status::kNormalEnd,
       eof},
      {"an empty card file", {"--profile", "assist", "rd.asm"}, "", vm::status::kNormalEnd, eof},
      {"a card file",
       {"--profile", "assist", "rd.asm"},
       "CARD\n",
       vm::status::kNormalEnd,
       "\n CARD" + std::string(128, ' ') + "\n EOF"},
      // A card file the user named must be there.
      {"a mapped card file that is not there",
       {"--profile", "assist", "rd.asm", "--", "--file", "ASSIST.DAT=" + (dir / "none").string()},
       nullptr,
       vm::status::kAssistFileError,
       "ASSIST FILE ERROR"},
      {"the default profile",
       {"rd.asm"},
       nullptr,
       vm::status::kAssistFileError,
       "ASSIST FILE ERROR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir / "ASSIST.DAT");
    if (c.cards) write("ASSIST.DAT", c.cards);
    std::vector<std::string> args = {"--run"};
    for (const std::string& a : c.args)
      args.push_back(a == "rd.asm" || a == "rd.jcl" ? (dir / a).string() : a);
    if (std::find(args.begin(), args.end(), "--") == args.end()) args.push_back("--");
    args.insert(args.end(), {"--dir", dir.string()});
    asmtest::Outcome o = vmasm(args);
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_NE(o.out.find(c.printed), std::string::npos) << o.out;
    if (c.status == vm::status::kNormalEnd) {
      EXPECT_EQ(o.out.find("ASSIST FILE ERROR"), std::string::npos);
      EXPECT_EQ(o.out.find("FIRST CARD NOT READ"), std::string::npos);  // an XREAD ran
      EXPECT_NE(o.out.find("AM004"), std::string::npos);
    }
  }
}

TEST_F(AsmCourse, ABranchToAnOddAddressIsASpecificationException) {
  write("odd.asm",
        "ODD      CSECT\n"
        "         USING ODD,15\n"
        "         LA    6,THERE+1\n"
        "         BALR  14,6\n"
        "THERE    BR    14\n"
        "         END   ODD\n");
  asmtest::Outcome o = vmasm({"--run", "--profile", "assist", (dir / "odd.asm").string()});
  EXPECT_EQ(o.status, vm::code::kSpecification);
  // The PSW holds the odd address with the BALR's length; the BALR is the last instruction done.
  EXPECT_EQ(o.err, "vmasm: program check 0C6 (specification) at 000007, statement 4: BALR 14,6\n");
  EXPECT_NE(o.out.find("\n0PSW AT ABEND FFC50006 40000007       COMPLETION CODE   SYSTEM = 0C6 "
                       "SPECIFICATION"),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("\n0  80  000004     05E6            <-- LAST INSTRUCTION DONE"),
            std::string::npos);
  // The BALR linked before the fetch failed: R14 is the address after it (ILC 1, CC 0).
  EXPECT_NE(o.out.find("\n  REGS 8-15     F4F4F4F4    F4F4F4F4    F4F4F4F4    F4F4F4F4    "
                       "F4F4F4F4    00000208    40000206"),
            std::string::npos);
}

TEST_F(AsmCourse, AProgramCheckInTheTargetOfExIsTheExs) {
  write("ex.asm",
        "EX       CSECT\n"
        "         USING EX,15\n"
        "         LA    6,AREA+2\n"
        "         EX    0,STORE\n"
        "         BR    14\n"
        "STORE    ST    3,0(,6)\n"
        "         DS    0F\n"
        "AREA     DS    2F\n"
        "         END   EX\n");
  asmtest::Outcome o = vmasm({"--run", "--profile", "assist", (dir / "ex.asm").string()});
  EXPECT_EQ(o.status, vm::code::kSpecification);
  // The PSW as the architecture leaves it: ILC 2, the address after the EX.
  EXPECT_NE(o.out.find("\n0PSW AT ABEND FFC50006 80000008       COMPLETION CODE   SYSTEM = 0C6"),
            std::string::npos)
      << o.out;
  EXPECT_EQ(o.err, "vmasm: program check 0C6 (specification) at 000008, statement 4: EX 0,STORE\n");
}

TEST_F(AsmCourse, VmrunRunsAnImageUnderTheProfileWithoutTheListing) {
  // The image keeps ASSIST's X'F5' in the bytes the program leaves unset.
  asmtest::Outcome o =
      vmasm({"--profile", "assist", example("findbug.asm"), "-o", (dir / "findbug.img").string()});
  ASSERT_EQ(o.status, 0) << o.err;
  o = vmrun({"--profile", "assist", (dir / "findbug.img").string()});
  EXPECT_EQ(o.status, vm::code::kSpecification);
  // No statements without the listing: the line has the code and the address.
  EXPECT_EQ(o.err, "vmrun: program check 0C6 (specification) at 000020\n");
  std::string expected = slurp(example("findbug.printout"));
  std::string run = expected.substr(expected.find("0*** PROGRAM EXECUTION BEGINNING"));
  EXPECT_EQ(masked(o.out), run);
  EXPECT_EQ(vmrun({"--printout-form", "text", (dir / "findbug.img").string()}).status,
            vm::status::kCommandLineError);  // belongs to the profile
}

TEST_F(AsmCourse, AProgramCheckSaysItselfOnStandardErrorInTheDefaultProfile) {
  write("data.asm",
        "DATA     CSECT\n"
        "         USING DATA,15\n"
        "         AP    X,X\n"
        "         BR    14\n"
        "X        DC    C'AB'\n"
        "         END   DATA\n");
  asmtest::Outcome o = vmasm({"--run", (dir / "data.asm").string(), "--", "--dir", dir.string()});
  EXPECT_EQ(o.status, vm::code::kData);
  EXPECT_EQ(o.err, "vmasm: program check 0C7 (data) at 000206, statement 3: AP X,X\n");
  EXPECT_EQ(o.out.substr(0, 18), "TRACE  8086 A=8014");  // then the debugger, as before
  // A program that runs into its data: the line names the constant.
  write("data.asm",
        "DATA     CSECT\n"
        "         LA    1,0\n"
        "         DC    H'0'\n"
        "         END   DATA\n");
  o = vmasm({"--run", (dir / "data.asm").string(), "--", "--dir", dir.string()});
  EXPECT_EQ(o.status, vm::code::kOperation);
  EXPECT_EQ(o.err, "vmasm: program check 0C1 (operation) at 000206, statement 3: DC H'0'\n");
}

}  // namespace
