// The ASSIST profile of a run (--profile assist): the machine as ASSIST starts a program
// (R0-R12 X'F4F4F4F4', unset storage X'F5', program mask 0, System/360 alignment of the
// operands that need it), and ASSIST's printout: the run frame, the program's XPRNT lines, XDUMP
// as XSNAP, and at a program check the completion dump. Every printed address is shown relative
// to the program's first byte; register contents stay what the machine holds.
//
// Nothing here runs in the default profile: the profile's handlers are put in the machine's own
// dispatch table, and the ring of the last instructions is recorded at the loop's look up, which
// the profile keeps asked for on every pass (Machine::recordPasses).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "cpu/run_outcome.h"
#include "host/console.h"
#include "host/printer.h"
#include "machine/machine.h"

namespace vm {

// The last instructions (and branches) executed, oldest first once full.
struct PassRing {
  static constexpr unsigned kSize = 10;
  uint8_t im[kSize] = {};
  uint16_t address[kSize] = {};
  unsigned count = 0;  // entries recorded, all of them
  void push(uint8_t bits, uint16_t a) {
    im[count % kSize] = bits;
    address[count % kSize] = a;
    ++count;
  }
};

// The printout as the display: a Printer over the console, so that the lines keep their order
// with whatever else the program shows.
class ConsolePrintout : public Printer {
 public:
  // `carriageReturns`: a CR before each LF, for a terminal that returns no carriage at a LF.
  ConsolePrintout(Console* c, bool carriageReturns) : console_(c), cr_(carriageReturns) {}
  void print(uint8_t c) override {
    if (c == '\n' && cr_) console_->write('\r');
    console_->write(c);
  }
  void flush() override { console_->flush(); }
  bool failed() const override { return console_->displayFailed(); }

 private:
  Console* console_;
  bool cr_;
};

struct CourseRun {
  Printer* out = nullptr;    // where the printout goes
  bool textForm = false;     // carriage control applied (blank lines, form feeds), not written
  bool debugger = false;     // a program check opens the debugger instead of the completion dump
  bool printFile = false;    // XPRNT also writes ASSIST.PRN (the run maps it with --file)
  unsigned lineCounter = 0;  // the printed page's last line, shared with the listing before
  uint16_t origin = 0;       // the program's first byte: printed addresses count from it
  uint16_t dumpEnd = 0;      // where the completion dump's storage ends (absolute)
  unsigned xsnapCalls = 0;
  bool executing = false;  // the program runs: a line past the page's end is put on a new page
  bool cardRead = false;   // an XREAD was executed
  PassRing instructions, branches;
  std::chrono::steady_clock::time_point started;
};

// One record of the printout: carriage control `cc` (' ', '0', '-', '1') and the text. While the
// program runs, a line that would end below the page's 63rd line gets '1' instead.
void printCourseLine(CourseRun& c, char cc, std::string_view text);

// After start-up has prepared the run (the program moved to its place, `end` its first byte
// after it): ASSIST's registers and storage, the profile's dispatch entries, the ring's
// recording, and the frame's first line.
void prepareCourseRun(Machine& m, uint16_t end);

// Records the pass about to execute the instruction at `ia` (the loop's look up).
void recordCoursePass(Machine& m, uint32_t ia);

// The instructions a run under the profile may execute when no --max-instructions is given.
constexpr uint64_t kCourseInstructionLimit = 10'000'000;

// The end of the run frame for the end `o`: the execution time line, the card line, then AM004
// for a normal end, the completion dump for a program check (unless the debugger is to open),
// or the termination line of a limit met. Nothing after the user ended the run. True when the
// completion dump was written.
bool endCourseRun(Machine& m, const RunOutcome& o);

// PSW bits 32-39 as they stand: the ILC of the instruction executed last (0 when
// `afterInstruction` is false), the condition code and the program mask.
uint8_t pswBits(const uint8_t* s, bool afterInstruction);

// The program's address as the printout shows it.
inline uint32_t shownAddress(const CourseRun& c, uint32_t a) {
  return uint32_t(uint16_t(a - c.origin));
}

}  // namespace vm
