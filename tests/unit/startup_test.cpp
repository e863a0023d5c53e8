// Start-up and termination: the run-time's storage as loaded, the self-check, the quiet-run
// decision, the options, the move, the start-up block of the free-storage queue, R13-R15, and
// the host status at the end.
#include "runtime/startup.h"

#include "machine/exit_status.h"
#include "machine/program_image.h"
#include "machine_fixture.h"
#include "runtime/program_loader.h"

namespace vmtest {
namespace {

// Checks how a loaded program image becomes a running machine and how its end turns into a host
// status. A test builds an image, and load puts it into a new machine and lays the run-time there.
// From that point a test inspects storage, calls prepareRun to see the options, the move and the
// registers, or calls startUp to go through to the end. Console text is cleared separately where a
// loop depends on it.
class StartupTest : public MachineTest {
 protected:
  // A machine as the host hands it over (trace mode debug, nothing in storage), with `image`
  // and `tail` loaded and the run-time laid.
  void load(const std::vector<uint8_t>& image, const std::string& tail = "") {
    machine = vm::newMachine(&host);
    ASSERT_EQ(vm::loadProgram(*machine, image, tail), vm::LoadError::None);
    vm::layRuntime(*machine);
  }
  void load(const vm::ImageOptions& o, std::initializer_list<uint8_t> program,
            const std::string& tail = "") {
    std::vector<uint8_t> bytes(program);
    load(vm::makeImage(o, bytes), tail);
  }
  uint16_t word(uint16_t at) { return vm::fetchLe16(s(), at); }
  // A point that was not passed yields points.size(), which is above every real index. So a < b
  // also proves that a was passed, and comparing the last point of a chain with size() proves that
  // one too.
  size_t indexOf(const std::vector<vm::TracePoint>& points, vm::TracePoint p) {
    for (size_t i = 0; i < points.size(); ++i)
      if (points[i] == p) return i;
    return points.size();
  }
};

TEST_F(StartupTest, LaysTheRuntimeWhereProgramsFindIt) {
  load({}, {0x0A, 0x00});
  struct Case {
    uint16_t address, value;
  } words[] = {
      {0x8003, 0x8000},        {0x8005, 0xFEC3}, {0x8007, 0xFEBB}, {0x8009, 0x807E},
      {0x8012, 0x000A},  // 0A 00: SVC 0
      {0xC3CE + 0x76, 0x0098}, {0x8149, 0},      {0x814B, 0},      {0xFEBB, 0},
  };
  for (const Case& c : words) EXPECT_EQ(word(c.address), c.value) << std::hex << c.address;
  for (uint16_t a = 0x8014; a < 0x805C; ++a) EXPECT_EQ(peek(a), 0) << std::hex << a;
  // 0x805C + 34 is 0x807E, the address held in the word at 0x8009, so the search covers the bytes
  // up to there.
  std::string text(reinterpret_cast<const char*>(s()) + 0x805C, 34);
  EXPECT_NE(text.find("F03 ECLDA"), std::string::npos);
  for (uint16_t off = 0; off < vm::rb::kSize; ++off) {
    if (off == 0x76 || off == 0x77) continue;
    EXPECT_EQ(peek(0xC3CE + off), 0) << std::hex << off;
  }
}

TEST_F(StartupTest, EntryIsWhereTheFirstInstructionJumps) {
  // E9 adds a 16-bit distance to the address after its three bytes: 0x0103 + 0x7EFD = 0x8000. EB
  // adds a signed byte to the address after its two: 0x0102 - 0x80 = 0x0082. With another first
  // byte the entry is 0x0100 itself, even when a jump follows.
  struct Case {
    uint8_t b0, b1, b2;
    uint16_t entry;
  } cases[] = {
      {0xE9, 0xFD, 0x7E, 0x8000}, {0xE9, 0xFC, 0x7E, 0x7FFF}, {0xE9, 0xFF, 0xFF, 0x0102},
      {0xE9, 0x00, 0x80, 0x8103}, {0xEB, 0x10, 0x00, 0x0112}, {0xEB, 0xFE, 0x00, 0x0100},
      {0xEB, 0x80, 0x00, 0x0082}, {0x90, 0xE9, 0xFD, 0x0100}, {0x00, 0x00, 0x00, 0x0100},
  };
  for (const Case& c : cases) {
    poke(0x0100, {c.b0, c.b1, c.b2});
    EXPECT_EQ(vm::runtimeEntry(s()), c.entry) << std::hex << int(c.b0) << " " << int(c.b1);
  }
}

TEST_F(StartupTest, SelfCheckFailureWritesTheMessageAndReadsNoHeader) {
  std::vector<uint8_t> image = vm::makeImage({.directAddressing = 1, .entry = 0x0200}, {});
  // These bytes lead to 0x7FFF, 0x0181 and 0x0100 instead of 0x8000. The header behind them holds
  // nonzero options, so the zeros expected below show that it was not read.
  for (auto first : std::vector<std::vector<uint8_t>>{{0xE9, 0xFC, 0x7E}, {0xEB, 0x7F}, {0x00}}) {
    std::copy(first.begin(), first.end(), image.begin());
    console.output.clear();
    load(image);
    EXPECT_EQ(vm::startUp(*machine), vm::status::kSelfCheckFailed);
    EXPECT_EQ(console.output, "F03 ECLDA");
    EXPECT_EQ(vm::rbByte(s(), vm::rb::kDirectAddressing), 0);
    EXPECT_EQ(word(0x800B), 0);
    EXPECT_EQ(r(15), 0u);
    EXPECT_EQ(peekBe32(vm::kInstructionCounter), 0u);
  }
}

TEST_F(StartupTest, QuietUnlessTheHeaderOrTheTailAsksForTheDebugger) {
  // A nonzero debugAtStart asks for the debugger whatever the tail. With zero, the tail must be
  // two characters long with a capital T second: "TT" counts, but "T", " TT" and " t" do not.
  struct Case {
    uint8_t debugAtStart;
    const char* tail;
    bool quiet;
  } cases[] = {
      {0, "", true},    {0, " T", false}, {0, " t", true},     {0, " TT", true},
      {0, "TT", false}, {0, "T", true},   {1, "", false},      {1, " T", false},
      {2, "", false},   {0, " X", true},  {0xFF, " t", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.debugAtStart) << " '" << c.tail << "'");
    load({.debugAtStart = c.debugAtStart}, {0x0A, 0x00}, c.tail);
    EXPECT_EQ(vm::quietAtStart(s()), c.quiet);
  }
}

TEST_F(StartupTest, QuietRunPassesOffFirstAndKillsEachPoint) {
  load({}, {0x0A, 0x00});
  vm::prepareRun(*machine);
  EXPECT_EQ(machine->trace.control.traceMode, vm::TraceMode::Quiet);
  EXPECT_TRUE(machine->trace.control.killMode);
  std::vector<vm::TracePoint> passed = tracePassed();
  ASSERT_FALSE(passed.empty());
  EXPECT_EQ(passed.front(), vm::tpOFF);
  EXPECT_LT(indexOf(passed, vm::tpMG1), indexOf(passed, vm::tpFSQ));
  EXPECT_LT(indexOf(passed, vm::tpFSQ), indexOf(passed, vm::tpFSL));
  EXPECT_LT(indexOf(passed, vm::tpFSL), passed.size());
  EXPECT_EQ(machine->trace.live[vm::tpOFF], 0);
  EXPECT_EQ(machine->trace.live[vm::tpFSL], 0);
}

TEST_F(StartupTest, CopiesTheOptionsAndPreparesTheRegisters) {
  load({.directAddressing = 2,
        .debugAtStart = 0,
        .ebcdicConsole = 2,
        .target = 0x0200,
        .entry = 0x0204},
       {0x0A, 0x00});
  vm::rawPutLe32(s() + vm::kRegisterBlock + 4 * 7, 0xDEADBEEF);  // cleared by start-up
  vm::prepareRun(*machine);
  EXPECT_EQ(vm::rbByte(s(), vm::rb::kDirectAddressing), 2);
  EXPECT_EQ(vm::rbByte(s(), vm::rb::kDebugAtStart), 0);
  EXPECT_EQ(vm::rbByte(s(), vm::rb::kEbcdicConsole), 2);
  EXPECT_EQ(word(0x800B), 0xC3CE);
  EXPECT_EQ(word(0x800D), 0x0204);
  EXPECT_EQ(machine->instructionAddress, 0x0204u);
  for (unsigned n = 0; n < 16; ++n) {
    // R13 points at the 72 zero bytes laid at 0x8014, R14 at the SVC 0 at 0x8012, so that a
    // program returning through R14 ends normally, and R15 at the program's own entry.
    uint32_t expected = n == 13 ? 0x8014 : n == 14 ? 0x8012 : n == 15 ? 0x0204 : 0;
    EXPECT_EQ(r(n), expected) << "R" << n;
  }
  // R14 as a 370 program reads it from the register block: bytes reversed.
  EXPECT_EQ(peekBe32(vm::kRegisterBlock + 4 * 14), 0x12800000u);
}

TEST_F(StartupTest, MovesTheProgramByteByByteUpward) {
  std::vector<uint8_t> image(0x40, 0);
  std::copy(vm::kImageJump, vm::kImageJump + 3, image.begin());
  const uint8_t program[] = {0xAB, 0xCD, 0xEF, 0x12};
  std::copy(program, program + 4, image.begin() + 0x20);  // at 0x0120
  auto header = [&](uint16_t target, uint16_t source, uint16_t length) {
    vm::rawPutLe16(&image[vm::header::kMoveTarget], target);
    vm::rawPutLe16(&image[vm::header::kMoveSource], source);
    vm::rawPutLe16(&image[vm::header::kMoveLength], length);
  };

  header(0x3000, 0x0120, 4);
  load(image);
  EXPECT_EQ(vm::prepareRun(*machine), 0x3004);
  EXPECT_EQ(peekBe32(0x3000), 0xABCDEF12u);

  // The byte copied to 0x0121 is then the source for 0x0122, and so on. A copy that allows for
  // overlap, such as memmove, would leave AB CD EF 12 and fail here.
  header(0x0121, 0x0120, 4);  // overlapping upward: the leading byte repeats
  load(image);
  EXPECT_EQ(vm::prepareRun(*machine), 0x0125);
  EXPECT_EQ(peekBe32(0x0121), 0xABABABABu);

  header(0x3000, 0x0120, 0);  // nothing moved: free storage begins at the target
  load(image);
  EXPECT_EQ(vm::prepareRun(*machine), 0x3000);
  EXPECT_EQ(word(0xFEBB), 0x3000);
}

TEST_F(StartupTest, StartupBlockFillsTheRoomUpToTheRuntime) {
  // The block begins right after the moved bytes: 0x7F00 + 0x00FF = 0x7FFF. Its size is the
  // distance to 0x8000 rounded up to a multiple of four: 1 gives 4, 0x6DFF gives 0x6E00, and 0
  // stays 0.
  struct Case {
    uint16_t target, length;
    uint16_t block, size;
  } cases[] = {
      {0x0200, 0x1001, 0x1201, 0x6E00},  // ends at 0x8000
      {0x0114, 0x0000, 0x0114, 0x7EEC},
      {0x7F00, 0x00FF, 0x7FFF, 0x0004},
      {0x7F00, 0x0100, 0x8000, 0x0000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.target << "+" << c.length);
    std::vector<uint8_t> image(20 + c.length, 0);  // the moved bytes follow the header
    std::copy(vm::kImageJump, vm::kImageJump + 3, image.begin());
    vm::rawPutLe16(&image[vm::header::kMoveTarget], c.target);
    vm::rawPutLe16(&image[vm::header::kMoveSource], 0x0114);
    vm::rawPutLe16(&image[vm::header::kMoveLength], c.length);
    load(image);
    vm::prepareRun(*machine);
    EXPECT_EQ(word(0xFEBB), c.block);  // the anchor names it first
    EXPECT_EQ(word(c.block), 0xFEBF);  // then comes the top block above the run-time
    EXPECT_EQ(word(c.block + 2), c.size);
    // A block at 0x8000 has its size word at 0x8002 and 0x8003, and 0x8003 is also the low byte of
    // the origin word. The size stored there is 0 and that byte is 0x00 already, so the word keeps
    // its value.
    EXPECT_EQ(word(0x8003), 0x8000);  // the origin word survives
  }
}

TEST_F(StartupTest, HostStatusIsTheExitCode) {
  // 07 FE branches to the address in R14, where the run-time has SVC 0, so both normal endings
  // meet in the same instruction.
  struct Case {
    const char* what;
    std::initializer_list<uint8_t> program;
    int status;
  } cases[] = {
      {"SVC 0", {0x0A, 0x00}, 0},
      {"return through R14", {0x07, 0xFE}, 0},
      {"operation exception", {0x00, 0x00}, 1},
      {"privileged operation", {0x80, 0x00, 0x00, 0x00}, 2},
      {"undefined service", {0x0A, 0x17}, 0x13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    load({.target = 0x0200, .entry = 0x0200}, c.program);
    // Input left unread by one case must not answer for the next.
    console.input.clear();
    // A program check opens the debugger at "BUG", then at each point of the ASSIST close
    // routine and at "Z80": C at each.
    console.type(std::string(40, 'C'));
    EXPECT_EQ(vm::startUp(*machine), c.status);
    EXPECT_EQ(vm::rbByte(s(), vm::rb::kOldPswCode), c.status);
    std::vector<vm::TracePoint> passed = tracePassed();
    ASSERT_FALSE(passed.empty());
    EXPECT_EQ(passed.back(), vm::tpEP2);
    EXPECT_LT(indexOf(passed, vm::tpEP1), indexOf(passed, vm::tpP370));
    EXPECT_LT(indexOf(passed, vm::tpP370), indexOf(passed, vm::tpZ80));
    EXPECT_EQ(indexOf(passed, vm::tpBUG) < passed.size(), c.status != 0);
  }
}

TEST_F(StartupTest, ImmediateEndOfSvc200EndsWithStatusZero) {
  // 0A C8 is SVC 200, and the zero bytes after it would give status 1 if they were run as an
  // instruction, as in the table above. Status 0 and a count of 1 show that the run ended without
  // reaching them.
  load({.target = 0x0200, .entry = 0x0200}, {0x0A, 0xC8, 0x00, 0x00});
  EXPECT_EQ(vm::startUp(*machine), 0);
  EXPECT_EQ(peekBe32(vm::kInstructionCounter), 1u);
}

// A program that ends with an FCB file still open: what MS-DOS's buffers gathered for it is
// written out at the end of the run.
TEST_F(StartupTest, TheEndWritesOutWhatOpenFcbFilesGathered) {
  std::vector<uint8_t> program = {
      0x41, 0x20, 0x03, 0x00,  // LA 2,X'300': the transfer area
      0x0A, 0xE2,              // SVC 226: set the transfer address
      0x41, 0x20, 0x02, 0x40,  // LA 2,X'240': the FCB
      0x0A, 0xDE,              // SVC 222: create
      0x0A, 0xDD,              // SVC 221: write a block (through at once)
      0x0A, 0xDD,              // SVC 221: write a block (gathered)
      0x0A, 0x00,              // SVC 0, the file left open
  };
  program.resize(0x40, 0);
  const char fcb[] = "\0OUT     DAT";
  program.insert(program.end(), fcb, fcb + 12);
  program.resize(0x40 + 37, 0);
  load(vm::makeImage({.target = 0x0200, .entry = 0x0200}, program));
  EXPECT_EQ(vm::startUp(*machine), 0);
  auto out = files.contents("OUT.DAT");
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->size(), 256u);
}

}  // namespace
}  // namespace vmtest
