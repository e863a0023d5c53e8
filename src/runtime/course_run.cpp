#include "runtime/course_run.h"

#include <cstdio>
#include <vector>

#include "assist/xsnap_format.h"
#include "cpu/run_limits.h"
#include "machine/run_report.h"
#include "runtime/course_handlers.h"
#include "runtime/program_check_report.h"
#include "runtime/startup.h"

namespace vm {

namespace {

constexpr unsigned kPageLines = 63;
constexpr uint32_t kRegisterFill = 0xF4F4F4F4;
constexpr uint8_t kStorageFill = 0xF5;
constexpr uint16_t kSaveAreaLength = 72;
// The completion dump shows the user storage up to this far past the save area.
constexpr uint16_t kDumpPastSaveArea = kSaveAreaLength + 256;
constexpr uint16_t kUserAreaEnd = 0x8000;

unsigned spacing(char cc) { return cc == '0' ? 2 : cc == '-' ? 3 : cc == '+' ? 0 : 1; }

const char* const kTraceHeading =
    "  IM LOCATION    INSTRUCTION :  IM = PSW BITS 32-39(ILC,CC,MASK) BEFORE INSTRUCTION "
    "EXECUTED AT PROGRAM LOCATION SHOWN";

unsigned instructionLength(uint8_t op) { return op < 0x40 ? 2 : op < 0xC0 ? 4 : 6; }

TraceEntry entryOf(const CourseRun& c, const uint8_t* s, uint8_t im, uint16_t a) {
  TraceEntry e{im, shownAddress(c, a), {}};
  for (unsigned i = 0; i < instructionLength(s[a]); ++i)
    e.instruction.push_back(s[uint16_t(a + i)]);
  return e;
}

// The entries of a ring, oldest first.
std::vector<TraceEntry> entriesOf(const CourseRun& c, const uint8_t* s, const PassRing& r) {
  std::vector<TraceEntry> out;
  unsigned n = r.count < PassRing::kSize ? r.count : PassRing::kSize;
  for (unsigned k = r.count - n; k < r.count; ++k)
    out.push_back(entryOf(c, s, r.im[k % PassRing::kSize], r.address[k % PassRing::kSize]));
  return out;
}

void registersOf(const uint8_t* s, uint32_t (&regs)[16]) {
  for (unsigned r = 0; r < 16; ++r) regs[r] = reg(s, r);
}

void completionDump(Machine& m, CourseRun& c, uint8_t code, uint16_t address) {
  uint8_t* s = m.s();
  printCourseLine(c, '1', " ASSIST COMPLETION DUMP");
  CheckedInstruction failed = checkedInstruction(s, code, address, &c);
  uint32_t word1 = 0xFFC50000u | code;
  uint8_t bits = uint8_t((failed.length / 2) << 6 | (pswBits(s, false) & 0x3F));
  uint32_t word2 = uint32_t(bits) << 24 | shownAddress(c, failed.next);
  printCourseLine(c, '0', pswAtAbendLine(word1, word2, code));
  printCourseLine(c, '0',
                  "** TRACE OF INSTRUCTIONS JUST BEFORE TERMINATION: PSW BITS SHOWN ARE THOSE "
                  "BEFORE CORRESPONDING INSTRUCTION DECODED ***");
  printCourseLine(c, '0', kTraceHeading);
  std::vector<TraceEntry> trace = entriesOf(c, s, c.instructions);
  for (size_t i = 0; i < trace.size(); ++i)
    printCourseLine(c, '0', traceEntryLine(trace[i], i + 1 == trace.size()));
  printCourseLine(c, '0', "");
  printCourseLine(c, '-',
                  "** TRACE OF LAST 10 BRANCH INSTRUCTIONS EXECUTED: PSW BITS SHOWN ARE THOSE "
                  "BEFORE CORRESPONDING INSTRUCTION DECODED ***");
  printCourseLine(c, '0', kTraceHeading);
  std::vector<TraceEntry> branches = entriesOf(c, s, c.branches);
  if (branches.empty()) branches.push_back({0, 0, {0, 0}});
  for (const TraceEntry& e : branches) printCourseLine(c, '0', traceEntryLine(e, false));
  uint32_t regs[16];
  registersOf(s, regs);
  std::vector<std::string> lines = xsnapRegisterLines(regs);
  printCourseLine(c, '0', lines[0]);
  printCourseLine(c, ' ', lines[1]);
  const uint64_t fprs[4] = {0xF4F4F4F4F4F4F4F4ull, 0xF4F4F4F4F4F4F4F4ull, 0xF4F4F4F4F4F4F4F4ull,
                            0xF4F4F4F4F4F4F4F4ull};
  printCourseLine(c, '0', floatingRegisterLine(fprs));
  printCourseLine(c, '1', " USER STORAGE");
  uint32_t end = shownAddress(c, c.dumpEnd);
  printCourseLine(c, '0', coreAddressesLine(0, end));
  std::vector<uint8_t> bytes(s + c.origin, s + c.dumpEnd);
  for (const std::string& l : storageLines(bytes, 0, end, true)) printCourseLine(c, ' ', l);
  printCourseLine(c, '0', "");
}

}  // namespace

uint8_t pswBits(const uint8_t* s, bool afterInstruction) {
  unsigned ilc = afterInstruction ? rbByte(s, rb::kInstructionLength) / 2 : 0;
  return uint8_t(ilc << 6 | ccNumber(rbByte(s, rb::kConditionCode)) << 4 |
                 (rbByte(s, rb::kProgramMask) & 0x0F));
}

void printCourseLine(CourseRun& c, char cc, std::string_view text) {
  if (cc == '1') {
    c.lineCounter = 1;
  } else if (c.executing && c.lineCounter + spacing(cc) > kPageLines) {
    cc = '1';
    c.lineCounter = 1;
  } else {
    c.lineCounter += spacing(cc);
  }
  size_t length = text.size() < 132 ? text.size() : 132;
  if (c.textForm) {
    unsigned before = cc == '0' ? 1 : cc == '-' ? 2 : 0;
    for (unsigned k = 0; k < before; ++k) c.out->print('\n');
    if (cc == '1') c.out->print('\f');
    while (length > 0 && text[length - 1] == ' ') --length;
    for (size_t i = 0; i < length; ++i) c.out->print(uint8_t(text[i]));
  } else {
    c.out->print(uint8_t(cc));
    for (size_t i = 0; i < 132; ++i) c.out->print(i < length ? uint8_t(text[i]) : uint8_t(' '));
  }
  c.out->print('\n');
}

void prepareCourseRun(Machine& m, uint16_t end) {
  CourseRun& c = *m.report->course;
  uint8_t* s = m.s();
  c.origin = rawLe16(s + kHeaderMoveTarget);
  // The save area at the first doubleword boundary at or after the program; the user storage of
  // the completion dump reaches past it. The free-storage queue's first block moves behind it.
  uint16_t save = uint16_t((end + 7) & ~7u);
  c.dumpEnd = uint16_t(save + kDumpPastSaveArea);
  uint16_t anchor = rawLe16(s + kCommQueueAnchorWord);
  uint16_t next = fetchLe16(s, end);  // the start-up block prepareRun linked at `end`
  uint16_t block = uint16_t((c.dumpEnd + 7) & ~7u);
  bool moved = block + 8 <= kUserAreaEnd && end + 4 <= kUserAreaEnd;
  for (uint32_t a = end; a < (moved ? block : kUserAreaEnd); ++a) s[a] = kStorageFill;
  if (moved) {
    putLe16(s, anchor, block);
    putLe16(s, block, next);
    putLe16(s, block + 2, uint16_t((kCommOriginWord - block) & ~3u));
  } else {
    putLe16(s, anchor, next);
  }
  if (save + kSaveAreaLength <= kUserAreaEnd) rawPutBe32(s + save + 4, 0);
  for (unsigned r = 0; r <= 12; ++r) setReg(s, r, kRegisterFill);
  setReg(s, 13, save < kUserAreaEnd ? save : kSaveArea);
  c.debugger = !quietAtStart(s);
  m.startMask = 0;
  installCourseHandlers(m);
  m.recordPasses = 1;
  c.started = std::chrono::steady_clock::now();
  c.executing = true;
  printCourseLine(c, '0',
                  "*** PROGRAM EXECUTION BEGINNING - ANY OUTPUT BEFORE EXECUTION TIME MESSAGE IS "
                  "PRODUCED BY USER PROGRAM ***");
}

void recordCoursePass(Machine& m, uint32_t ia) {
  CourseRun& c = *m.report->course;
  const uint8_t* s = m.s();
  uint8_t im = pswBits(s, c.instructions.count > 0);
  c.instructions.push(im, uint16_t(ia));
  switch (s[ia]) {
    case 0x05:
    case 0x06:
    case 0x07:
    case 0x0D:  // BALR BCTR BCR BASR
    case 0x45:
    case 0x46:
    case 0x47:
    case 0x4D:  // BAL BCT BC BAS
    case 0x86:
    case 0x87:  // BXH BXLE
      c.branches.push(im, uint16_t(ia));
      break;
    default: break;
  }
}

bool endCourseRun(Machine& m, const RunOutcome& o) {
  CourseRun& c = *m.report->course;
  if (o.kind == EndKind::Stopped && o.reason == StopReason::UserEnded) return false;
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - c.started).count();
  uint64_t count = instructionsCounted(m);
  // The run-time's exit that R14 leads to (its SVC 0) is no instruction of the program.
  const PassRing& r = c.instructions;
  if (o.kind == EndKind::Normal && r.count > 0 &&
      r.address[(r.count - 1) % PassRing::kSize] == kExitInstruction && count > 0)
    --count;
  double rated = seconds < 0.001 ? 0.001 : seconds;
  char line[200];
  std::snprintf(line, sizeof line,
                "*** EXECUTION TIME = %8.3f SECS.%10llu INSTRUCTIONS EXECUTED -%9llu "
                "INSTRUCTIONS/SEC ***",
                seconds, static_cast<unsigned long long>(count),
                static_cast<unsigned long long>(double(count) / rated));
  printCourseLine(c, '0', line);
  if (!c.cardRead) printCourseLine(c, '0', "*** FIRST CARD NOT READ: NO CARDS READ:FILE UNOPENED");
  switch (o.kind) {
    case EndKind::Normal:
      printCourseLine(c, '0', "*** AM004 - NORMAL USER TERMINATION BY RETURN ***");
      return false;
    case EndKind::ProgramCheck:
      if (c.debugger || o.code > 0x0F) return false;
      completionDump(m, c, o.code, o.address);
      return true;
    case EndKind::Stopped: {
      const char* what = o.reason == StopReason::InstructionLimit ? "INSTRUCTION"
                         : o.reason == StopReason::TimeLimit      ? "TIME"
                         : o.reason == StopReason::PrintLimit     ? "PRINT LINE"
                                                                  : nullptr;
      if (!what) return false;
      std::snprintf(line, sizeof line, "*** %s LIMIT EXCEEDED - PROGRAM TERMINATED AT %06X ***",
                    what, unsigned(shownAddress(c, o.address)));
      printCourseLine(c, '0', line);
      return false;
    }
    case EndKind::EndedAtOnce:
    case EndKind::InternalError: return false;
  }
  return false;
}

}  // namespace vm
