// The ASSIST profile over the fake console: the machine as ASSIST starts a program, the
// System/360 checks its dispatch entries add, what the default profile does with the same
// programs, and the printout's records and page rule.
#include <cstdio>

#include "machine/exit_status.h"
#include "machine/program_image.h"
#include "machine/run_report.h"
#include "machine_fixture.h"
#include "runtime/course_run.h"
#include "runtime/program_loader.h"
#include "runtime/startup.h"

namespace vmtest {
namespace {

class CourseProfileTest : public MachineTest {
 protected:
  // Runs `program` at 0x0200 in a new machine on the fake host, as runImage does but without
  // its watch for ending signals (which would take SIGPIPE from the later tests of this
  // process); returns the status, and the printout in `printed` when given.
  int run(std::vector<uint8_t> program, bool assist, std::unique_ptr<vm::Machine>& m,
          std::string* printed = nullptr) {
    std::vector<uint8_t> image =
        vm::makeImage({.ebcdicConsole = 1, .target = 0x0200, .entry = 0x0200}, program);
    m = vm::newMachine(&host);
    EXPECT_EQ(vm::loadProgram(*m, image, ""), vm::LoadError::None);
    vm::layRuntime(*m);
    vm::RunReport report;
    vm::CourseRun course;
    ScriptedPrinter printout;
    if (assist) {
      course.out = &printout;
      report.course = &course;
      m->limits.instructions = vm::kCourseInstructionLimit;
    }
    m->report = &report;
    int status = vm::startUp(*m);
    m->report = nullptr;
    if (printed) *printed = printout.output;
    return status;
  }
};

TEST_F(CourseProfileTest, RegistersAndStorageStartAsAssistLeavesThem) {
  struct Case {
    const char* what;
    std::vector<uint8_t> program;
    uint16_t saveArea;  // the first doubleword boundary at or after the program
  } cases[] = {
      {"BR 14, ending off a doubleword", {0x07, 0xFE}, 0x0208},
      {"ending on one", {0x07, 0xFE, 0, 0, 0, 0, 0, 0}, 0x0208},
      {"a longer one",
       {0x07, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       0x0218},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<vm::Machine> m;
    ASSERT_EQ(run(c.program, true, m), vm::status::kNormalEnd);
    uint8_t* s = m->s();
    for (unsigned r = 0; r <= 12; ++r) EXPECT_EQ(vm::reg(s, r), 0xF4F4F4F4u) << "R" << r;
    EXPECT_EQ(vm::reg(s, 13), c.saveArea);
    EXPECT_EQ(vm::reg(s, 14), vm::kExitInstruction);
    EXPECT_EQ(vm::reg(s, 15), 0x0200u);
    EXPECT_EQ(vm::programMask(s) & 0x0F, 0);
    uint16_t end = uint16_t(0x0200 + c.program.size());
    for (uint16_t a = end; a < c.saveArea + 0x148; ++a)
      if (a < c.saveArea + 4 || a >= c.saveArea + 8) {
        ASSERT_EQ(s[a], 0xF5) << std::hex << a;
      }
    EXPECT_EQ(vm::rawBe32(s + c.saveArea + 4), 0u);  // the save area's back chain
  }
  // The default profile is unchanged: registers 0, the mask X'F'.
  std::unique_ptr<vm::Machine> m;
  ASSERT_EQ(run({0x07, 0xFE}, false, m), vm::status::kNormalEnd);
  EXPECT_EQ(vm::reg(m->s(), 3), 0u);
  EXPECT_EQ(vm::programMask(m->s()) & 0x0F, 0x0F);
}

TEST_F(CourseProfileTest, SystemThreeSixtyChecksOnlyUnderTheProfile) {
  // LA 6,X'300'; LA 5,0; LA 3,1; SLL 3,31; then the instruction; then BR 14.
  auto program = [](const std::vector<uint8_t>& instruction) {
    std::vector<uint8_t> p;
    p.reserve(32);
    for (uint8_t b : {0x41, 0x60, 0x03, 0x00, 0x41, 0x50, 0x00, 0x00, 0x41, 0x30, 0x00, 0x01, 0x89,
                      0x30, 0x00, 0x1F})
      p.push_back(b);
    for (uint8_t b : instruction) p.push_back(b);
    p.push_back(0x07);
    p.push_back(0xFE);
    return p;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> instruction;
    int assist, pc;  // the status under each profile
  } cases[] = {
      {"ST on a fullword", {0x50, 0x30, 0x60, 0x04}, 0, 0},
      {"ST off a fullword", {0x50, 0x30, 0x60, 0x02}, 6, 0},
      {"ST off a fullword through the index", {0x50, 0x36, 0x00, 0x01}, 6, 0},
      {"L off a fullword", {0x58, 0x30, 0x60, 0x01}, 6, 0},
      {"LH on a halfword", {0x48, 0x30, 0x60, 0x02}, 0, 0},
      {"LH off a halfword", {0x48, 0x30, 0x60, 0x03}, 6, 0},
      {"CVD on a fullword, off a doubleword", {0x4E, 0x30, 0x60, 0x04}, 6, 0},
      {"CVD on a doubleword", {0x4E, 0x30, 0x60, 0x08}, 0, 0},
      {"STM off a fullword", {0x90, 0x23, 0x60, 0x02}, 6, 0},
      {"IC takes any byte", {0x43, 0x30, 0x60, 0x03}, 0, 0},
      {"MVC takes any bytes", {0xD2, 0x01, 0x60, 0x01, 0x60, 0x03}, 0, 0},
      {"AR overflows: program mask 0 under the profile", {0x1A, 0x33}, 0, 8},
      {"DR by zero: the fixed-point divide exception under the profile", {0x1D, 0x25}, 9, 8},
      {"D off a fullword (by zero in the default profile)", {0x5D, 0x20, 0x60, 0x02}, 6, 8},
      // EX X'016'(15) (or X'017') is followed by BR 14 and the target at 0x216.
      {"EX of an ST off a fullword",
       {0x44, 0x00, 0xF0, 0x16, 0x07, 0xFE, 0x50, 0x30, 0x60, 0x02},
       6,
       0},
      {"EX of an ST on a fullword",
       {0x44, 0x00, 0xF0, 0x16, 0x07, 0xFE, 0x50, 0x30, 0x60, 0x04},
       0,
       0},
      {"EX of a target at an odd address (BCR 0,0)",
       {0x44, 0x00, 0xF0, 0x17, 0x07, 0xFE, 0x00, 0x07, 0x00},
       6,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<vm::Machine> m;
    EXPECT_EQ(run(program(c.instruction), true, m), c.assist);
    EXPECT_EQ(run(program(c.instruction), false, m), c.pc);
  }
}

TEST_F(CourseProfileTest, AnAlignedInstructionKeepsItsCheckAfterItsFirstRun) {
  // LA 4,3; LA 6,X'300'; ST 3,0(0,6); LA 6,2(0,6); BCT 4,8(0,15); BR 14: the ST runs on a
  // fullword first (and its handler may learn its fast form), then off one.
  std::vector<uint8_t> p = {0x41, 0x40, 0x00, 0x03, 0x41, 0x60, 0x03, 0x00, 0x50, 0x30, 0x60,
                            0x00, 0x41, 0x60, 0x60, 0x02, 0x46, 0x40, 0xF0, 0x08, 0x07, 0xFE};
  std::unique_ptr<vm::Machine> m;
  EXPECT_EQ(run(p, true, m), vm::code::kSpecification);
  EXPECT_EQ(vm::regLow16(m->s(), 6), 0x0302);  // the first ST ran, the second did not
}

TEST_F(CourseProfileTest, ABranchToAnOddAddressIsASpecificationExceptionUnderTheProfile) {
  // LA 7,X'21B'; LA 4,2; LA 3,5; LA 2,0; the branch at X'210' (an RR one padded with NOPR 0);
  // BR 14; and at the odd X'21B' a BR 14, which the default profile runs. An EX's target,
  // BCR 15,7, lies at X'21E'.
  auto program = [](const std::vector<uint8_t>& branch) {
    std::vector<uint8_t> p = {0x41, 0x70, 0x02, 0x1B, 0x41, 0x40, 0x00, 0x02,
                              0x41, 0x30, 0x00, 0x05, 0x41, 0x20, 0x00, 0x00};
    for (uint8_t b : branch) p.push_back(b);
    if (branch.size() == 2) p.insert(p.end(), {0x07, 0x00});
    p.insert(p.end(), {0x07, 0xFE, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0xFE, 0x00, 0x07, 0xF7});
    return p;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> branch;
    const char* psw;  // the completion dump's second PSW word: ILC, CC 0, mask 0, X'1B'
    unsigned r6;      // the link register afterwards (0: not a linking branch)
  } cases[] = {
      {"BC 15,0(7)", {0x47, 0xF0, 0x70, 0x00}, "8000001B", 0},
      {"BCR 15,7", {0x07, 0xF7}, "4000001B", 0},
      {"BAL 6,0(7)", {0x45, 0x60, 0x70, 0x00}, "8000001B", 0x80000214},
      {"BALR 6,7", {0x05, 0x67}, "4000001B", 0x40000212},
      {"BAS 6,0(7)", {0x4D, 0x60, 0x70, 0x00}, "8000001B", 0x214},
      {"BASR 6,7", {0x0D, 0x67}, "4000001B", 0x212},
      {"BCT 4,0(7)", {0x46, 0x40, 0x70, 0x00}, "8000001B", 0},
      {"BCTR 4,7", {0x06, 0x47}, "4000001B", 0},
      {"BXH 4,3,0(7)", {0x86, 0x43, 0x70, 0x00}, "8000001B", 0},
      {"BXLE 2,3,0(7)", {0x87, 0x23, 0x70, 0x00}, "8000001B", 0},
      // The PSW of EX's target is the EX's.
      {"EX 0,X'01E'(15) of BCR 15,7", {0x44, 0x00, 0xF0, 0x1E}, "8000001B", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<vm::Machine> m;
    std::string printed;
    ASSERT_EQ(run(program(c.branch), true, m, &printed), vm::code::kSpecification);
    EXPECT_EQ(m->instructionAddress, 0x021Bu);
    if (c.r6) {
      EXPECT_EQ(vm::reg(m->s(), 6), c.r6);
    }
    EXPECT_NE(printed.find(std::string("PSW AT ABEND FFC50006 ") + c.psw), std::string::npos)
        << printed;
    // The branch (or the EX) is the last instruction done.
    std::string last = printed.substr(0, printed.find("<-- LAST INSTRUCTION DONE"));
    last = last.substr(last.rfind('\n') + 1);
    EXPECT_EQ(last.substr(7, 6), "000010") << last;
    EXPECT_EQ(run(program(c.branch), false, m), vm::status::kNormalEnd);
  }
  // Branches not taken, to the same odd address, go on.
  for (std::vector<uint8_t> branch : {std::vector<uint8_t>{0x47, 0x00, 0x70, 0x00},  // BC 0
                                      std::vector<uint8_t>{0x05, 0x60}}) {           // BALR 6,0
    std::unique_ptr<vm::Machine> m;
    EXPECT_EQ(run(program(branch), true, m), vm::status::kNormalEnd);
  }
}

TEST_F(CourseProfileTest, PrintoutRecordsAndTheirPageRule) {
  ScriptedPrinter out;
  vm::CourseRun c;
  c.out = &out;
  vm::printCourseLine(c, '0', "A");
  EXPECT_EQ(out.output, "0A" + std::string(131, ' ') + "\n");  // 133 bytes: cc and 132 columns
  EXPECT_EQ(c.lineCounter, 2u);
  // While the program runs, a line that would end below line 63 starts a new page.
  out.output.clear();
  c.executing = true;
  c.lineCounter = 62;
  vm::printCourseLine(c, ' ', "B");
  vm::printCourseLine(c, '0', "C");
  EXPECT_EQ(out.output.substr(0, 2), " B");
  EXPECT_EQ(out.output.substr(134, 2), "1C");
  EXPECT_EQ(c.lineCounter, 1u);
  // The text form applies the carriage control and drops the trailing blanks.
  out.output.clear();
  c.textForm = true;
  for (char cc : {' ', '0', '-', '1'}) vm::printCourseLine(c, cc, "X  ");
  EXPECT_EQ(out.output, "X\n\nX\n\n\nX\n\fX\n");
}

}  // namespace
}  // namespace vmtest
