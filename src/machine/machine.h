// The machine record: the PC's 1 MiB real memory with the storage image inside it, the state of
// the trace machinery, and the host it runs on. There is one for the whole run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dos/fcb_functions.h"
#include "dos/pc.h"
#include "dos/port_bus.h"
#include "dos/real_memory.h"
#include "host/host.h"
#include "machine/decoded_code.h"
#include "machine/limits.h"
#include "machine/register_block.h"
#include "machine/stop_reason.h"
#include "machine/storage_image.h"
#include "machine/trace_state.h"

namespace vm {

constexpr uint16_t kStorageParagraph = 0x1000;  // the storage image lies at linear 0x10000
constexpr uint32_t kStorageRealBase = uint32_t(kStorageParagraph) * 16;

// The most program-interrupt exits that can be set at once (SVC 14). The stack has no depth of
// its own; host memory has, so a generous bound: a push past it ends the run with
// status::kExitStackFull.
constexpr unsigned kExitStackDepth = 4096;

struct Machine;
struct RunReport;

// An instruction handler: see instructions/handler.h for the protocol.
using Handler = uint32_t (*)(Machine& m, uint32_t ia);

// A handler built in two forms (instructions/fast_form.h): its traced entry, its fast form, and the
// trace points the fast form skips, which must all be off while a dispatch entry names the fast
// form.
struct FastForm {
  Handler traced;
  Handler fast;
  const TracePoint* skipped;
  uint8_t skippedCount;
  Handler single;  // the fast form of one instruction, which does not run on to the next
};

// Routines of higher folders that lower ones call by design, set when the machine is made
// (newMachine), so that no folder includes one above it (docs/layers.md). Null: not called.
struct MachineHooks {
  // The console's copy of the text at `text` to the ASSIST log (XLOG) while the log is on;
  // false when the log's file failed.
  bool (*assistLog)(Machine& m, uint16_t text) = nullptr;
  // The ASSIST close routine, which the debugger's X asks the loop for at the next boundary.
  void (*closeAssist)(Machine& m) = nullptr;
  // The ASSIST profile's record of the pass about to execute the instruction at `ia`, called at
  // the loop's look up while Machine::recordPasses is set (never null then).
  void (*recordPass)(Machine& m, uint32_t ia) = nullptr;
};

struct Machine {
  // Allocated zeroed (calloc): the real memory's pages are the system's fresh zero pages, which
  // nothing has to clear, and a page is only touched when the run uses it.
  static void* operator new(std::size_t size);
  static void operator delete(void* p);

  Host* host = nullptr;

  // The dispatch table the loop reads: the opcode table, with an entry moved to its handler's
  // fast form once the trace points that form skips are all off. `installed` names the fast
  // form an entry holds (null: the opcode table's handler), so that a point turned on again can
  // take back the entries that skip it (setTracePoint).
  Handler dispatch[256];
  const FastForm* installed[256];

  // Nonzero when the loop must look up before the next pass: "IFL" is on, the debugger has
  // asked for something (trace/actions.h), or something outside the handlers may have changed
  // storage or the instruction counter. A run of fast forms stops at it and goes back to the
  // loop.
  uint8_t attention = 1;

  // Counts the trace points turned on (setTracePoint): the engine's decoded entries hold what
  // was true of the switches when they were made, and are dropped when it changes.
  uint32_t pointsTurnedOn = 0;
  // Every instruction runs its traced form, as in a build without fast forms: no dispatch entry
  // moves to a fast form and the engine does not run (the reference of the differential tests).
  bool tracedFormsOnly = false;
  // The engine does not run: the loop dispatches to the handlers, fast forms included.
  bool engineOff = false;
  // The pre-decoded instructions of the engine (cpu/engine.h).
  DecodedCode decoded;

  // The target each taken branch went to last, by the low byte of the address after the
  // branch: a prediction the branch handlers check (see instructions/branch.cpp).
  uint16_t branchHints[256] = {};

  TraceState trace;  // trace points, TraceTable, TraceControl
  MachineHooks hooks;

  // The 370 instruction address while the loop is not running (before start, after exit).
  // While it runs the loop keeps it in a register.
  uint32_t instructionAddress = 0;

  // The program-interrupt exit stack (SVC 14): exitStack[0] set first, exitStack[exitCount - 1]
  // the one a loop exit enters.
  uint16_t exitCount = 0;
  uint16_t exitStack[kExitStackDepth] = {};
  // Why the run was asked to end at the next instruction boundary (requestEnd).
  StopReason endReason = StopReason::UserEnded;

  // The limits of the run (0: none) and what the run has used of them (cpu/run_limits.h).
  RunLimits limits;
  bool limitNear = false;      // the instruction limit falls before the next keyboard poll
  uint32_t counterEpochs = 0;  // times the 32-bit instruction counter has wrapped
  uint64_t printRecords = 0;   // records written to the print file
  uint64_t cpuAtStart = 0;     // processor time used when the run started, in milliseconds
  // An ASSIST file's close failed (its message is on the display): the run ends with the ASSIST
  // file error, and no later close routine tries it again.
  bool assistCloseFailed = false;

  // The command whose run this is, for the messages of its end ("vmrun", "vmasm").
  const char* command = "vmrun";

  // Nonzero while the file services give a buffer to MS-DOS: what an ending signal may write
  // out on its own is not consistent then (runtime/end_of_run.h).
  volatile int bufferInTransit = 0;

  // What the run tells beyond its status (machine/run_report.h), while runImage runs it.
  RunReport* report = nullptr;
  // Nonzero while every pass is recorded at the loop's look up (the ASSIST profile's ring of
  // the last instructions): `attention` then stays set.
  uint8_t recordPasses = 0;
  // The program mask the processor starts with.
  uint8_t startMask = 0x0F;

  // The I/O ports of SVC 21 and 22 and of native code.
  PortBus ports;

  // MS-DOS's state for the FCB functions: transfer address, open files, search.
  DosFileState dosFiles;

  // The program's data control blocks that SVC 1 has turned into the open form and no close has
  // turned back: their exit fields are read in that form.
  std::vector<uint16_t> openFormBlocks;

  // The ASSIST files as the user knows them: the cards read in this run (printRecords counts
  // the print file's lines), and the note that names the file (and card or line) when one
  // failed, for the command to write beside the run-time's own messages.
  uint32_t assistCards = 0;
  std::string assistNote;

  // The free-storage queue's upper element is prepared by the first request after load.
  bool upperBlockPrepared = false;

  alignas(64) uint8_t memory[kRealMemorySize];

  // First byte of the storage image.
  uint8_t* s() { return memory + kStorageRealBase; }
  const uint8_t* s() const { return memory + kStorageRealBase; }
};

// The PC beneath the machine, as the DOS and BIOS stand-in works on it.
inline Pc pc(Machine& m) { return {RealMemory{m.memory}, *m.host, &m.dosFiles}; }

// A zeroed machine on the heap (it is over 1 MiB), its dispatch table the opcode table's, its
// hooks and its debugger entry set. Made at the top, where every folder is known
// (runtime/new_machine.cpp); nothing below the run-time calls it.
std::unique_ptr<Machine> newMachine(Host* host);

// Points every dispatch entry at the opcode table's handler (the traced form).
void resetDispatch(Machine& m);

}  // namespace vm
