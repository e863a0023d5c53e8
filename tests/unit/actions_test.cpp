// The debugger's action model: what is asked for at a trace point is carried out by the loop at
// the next instruction boundary, whichever path the loop is on.
#include "trace/actions.h"

#include <cstring>

#include "instructions/handler.h"
#include "machine_fixture.h"

namespace vmtest {
namespace {

// What the test's debugger does, and at which trace point.
struct Script {
  const char* id = "";
  uint32_t at = 0xFFFFFFFF;  // 370 instruction address at the point; all when 0xFFFFFFFF
  void (*act)(vm::Machine&) = nullptr;
  int seen = 0;
};
Script script;

void scriptedDebugger(vm::Machine& m, const char* id, uint16_t, uint32_t ia) {
  if (std::memcmp(id, script.id, 3) != 0 || (script.at != 0xFFFFFFFF && ia != script.at)) return;
  ++script.seen;
  if (script.act) script.act(m);
  m.trace.control.traceMode = vm::TraceMode::Quiet;  // acted once; go on quietly
}

class ActionsTest : public MachineTest {
 protected:
  ActionsTest() {
    script = {};
    machine->trace.debugger = scriptedDebugger;
  }
  // Debug mode with kill mode off and every point on: the debugger sees every point.
  void debugAt(const char* id, uint32_t at, void (*act)(vm::Machine&)) {
    recordTrace();
    script.seen = 0;
    machine->trace.control.traceMode = vm::TraceMode::Debug;
    script.id = id;
    script.at = at;
    script.act = act;
  }
};

TEST_F(ActionsTest, AJumpAtTheTopOfTheLoopIsTheNextInstructionFetched) {
  code(0x2000, {0x07, 0x00, 0x41, 0x10, 0x00, 0x01});  // NOPR 0 ; LA 1,1
  poke(0x2010, {0x41, 0x20, 0x00, 0x05});              // LA 2,5
  debugAt("IFL", 0x2002, [](vm::Machine& m) { vm::requestJump(m, 0x2010); });
  EXPECT_EQ(step(), 0x2002u);
  EXPECT_EQ(step(), 0x2014u);
  EXPECT_EQ(script.seen, 1);
  EXPECT_EQ(r(1), 0u);
  EXPECT_EQ(r(2), 5u);
}

TEST_F(ActionsTest, ChangesAskedForInsideAnInstructionWinOverWhatItStores) {
  // At "A42", inside AR 1,2, R1 is changed; at "FI2", inside MVI, the byte it stores. Both are
  // carried out once the instruction has ended, so the instruction does not overwrite them.
  struct Case {
    const char* id;
    std::initializer_list<uint8_t> code;
    void (*act)(vm::Machine&);
    uint32_t r1;
    uint8_t stored;
  } cases[] = {
      {"A42", {0x1A, 0x12}, [](vm::Machine& m) { vm::requestRegister(m, 1, 0x1234); }, 0x1234, 0},
      {"FI2",
       {0x92, 0x77, 0xC0, 0x00},
       [](vm::Machine& m) { vm::requestStore(m, 0x3000, 0x55); },
       5,
       0x55},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    setR(1, 5);
    setR(2, 7);
    setR(12, 0x3000);
    poke(0x3000, {0x00});
    code(0x2000, c.code);
    debugAt(c.id, 0xFFFFFFFF, c.act);
    step();
    EXPECT_EQ(script.seen, 1);
    EXPECT_EQ(r(1), c.r1);
    EXPECT_EQ(peek(0x3000), c.stored);
  }
}

TEST_F(ActionsTest, AChangeIsMadeAtOnceAndAgainAtTheBoundary) {
  // Asked for at "A42" inside AR 1,2, the change to R1 is there at once (every display shows
  // it), AR's own store of R1 then overwrites it, and the loop puts it back at the boundary.
  setR(1, 5);
  setR(2, 7);
  code(0x2000, {0x1A, 0x12});
  debugAt("A42", 0xFFFFFFFF, [](vm::Machine& m) {
    vm::requestRegister(m, 1, 0xABCD);
    vm::requestStore(m, 0x3000, 0x22);
    EXPECT_EQ(vm::reg(m.s(), 1), 0xABCDu);
    EXPECT_EQ(m.s()[0x3000], 0x22);
    EXPECT_EQ(vm::registerAfterActions(m, 1), 0xABCDu);
  });
  step();
  EXPECT_EQ(script.seen, 1);
  EXPECT_EQ(r(1), 0xABCDu);
  EXPECT_EQ(peek(0x3000), 0x22);
}

TEST_F(ActionsTest, StorageTypedTwiceTakesTheLaterValueAndTheInstructionsStoreLoses) {
  // Asked for at "STH" inside STH 1,0(0,12): two bytes typed for 3000, one for 3001; STH then
  // stores both bytes, and at the boundary the typed ones win, the later for 3000.
  setR(1, 0x1234);
  setR(12, 0x3000);
  code(0x2000, {0x40, 0x10, 0xC0, 0x00});
  debugAt("STH", 0xFFFFFFFF, [](vm::Machine& m) {
    vm::requestStore(m, 0x3000, 0x11);
    vm::requestStore(m, 0x3001, 0x22);
    vm::requestStore(m, 0x3000, 0x33);
    EXPECT_EQ(vm::storageAfterActions(m, 0x3000), 0x33);
    EXPECT_EQ(vm::storageAfterActions(m, 0x3001), 0x22);
    EXPECT_EQ(vm::storageAfterActions(m, 0x3002), 0x00);
  });
  step();
  EXPECT_EQ(script.seen, 1);
  EXPECT_EQ(peek(0x3000), 0x33);
  EXPECT_EQ(peek(0x3001), 0x22);
}

TEST_F(ActionsTest, AJumpAskedForAtTheKeyboardPollIsTakenOnARunOfFastForms) {
  // BCT 3,0(0,12) loops in its fast form; the counter carries after 16 passes, the poll finds
  // a key and passes "INT", where the debugger asks for a jump to an invalid instruction.
  onlyTracePoints({vm::tpINT});
  machine->trace.control.traceMode = vm::TraceMode::Quiet;
  console.keyIsWaiting = true;
  console.type("x");
  script.id = "INT";
  script.act = [](vm::Machine& m) { vm::requestJump(m, 0x2100); };
  setR(3, 1000);
  setR(12, 0x2000);
  code(0x2000, {0x46, 0x30, 0xC0, 0x00});
  poke(0x2100, {0x00, 0x00});
  poke(vm::kInstructionCounter, {0x00, 0x00, 0x00, 0xF0});
  EXPECT_EQ(run(), exitAt(vm::code::kOperation, 0x2100));
  EXPECT_EQ(script.seen, 1);
  EXPECT_EQ(r(3), 1000u - 15u);  // the 16th pass, whose count carried, fetched the target
}

TEST_F(ActionsTest, AStopEndsTheLoopAtTheNextBoundary) {
  setR(3, 50);
  setR(12, 0x2000);
  code(0x2000, {0x1A, 0x12, 0x46, 0x30, 0xC0, 0x00, 0x00, 0x00});  // AR 1,2 ; BCT 3,0(0,12)
  debugAt("AR ", 0xFFFFFFFF, [](vm::Machine& m) { vm::requestStop(m); });
  uint32_t r = run();
  EXPECT_TRUE(vm::isStopped(r));
  EXPECT_EQ(uint16_t(r), 0x2002u);  // after AR, before BCT
  EXPECT_EQ(this->r(3), 50u);
}

}  // namespace
}  // namespace vmtest
