#include "runtime/program_check_report.h"

#include <cctype>
#include <cstdio>

#include "assist/xsnap_format.h"
#include "host/error_message.h"
#include "runtime/course_run.h"

namespace vm {

namespace {

uint8_t lengthOf(uint8_t op) { return op < 0x40 ? 2 : op < 0xC0 ? 4 : 6; }

}  // namespace

CheckedInstruction checkedInstruction(const uint8_t* s, uint8_t code, uint16_t exitAddress,
                                      const CourseRun* course) {
  constexpr unsigned kExLength = 4;
  if (course && exitAddress >= kExecuteBufferAddress && exitAddress <= kExecuteBufferAddress + 6) {
    uint16_t next = rbWord(s, rb::kExecuteReturn);
    return {uint16_t(next - kExLength), next, kExLength};
  }
  // Every instruction lies on a halfword: an odd address is where a branch went.
  if (course && code == code::kSpecification && (exitAddress & 1) && course->instructions.count) {
    const PassRing& r = course->instructions;
    uint16_t branch = r.address[(r.count - 1) % PassRing::kSize];
    return {branch, exitAddress, lengthOf(s[branch])};
  }
  if (code == 1 || code == 2) {
    uint8_t length = lengthOf(s[exitAddress]);
    return {exitAddress, uint16_t(exitAddress + length), length};
  }
  uint8_t length = rbByte(s, rb::kInstructionLength);
  return {uint16_t(exitAddress - length), exitAddress, length};
}

std::string programCheckLine(const Machine& m, const RunReport& report, uint8_t code,
                             uint16_t exitAddress) {
  const uint8_t* s = m.s();
  CheckedInstruction failed = checkedInstruction(s, code, exitAddress, report.course);
  uint32_t shown = report.course ? shownAddress(*report.course, failed.next) : failed.next;
  std::string name = completionCodeName(code);
  for (char& ch : name) ch = char(std::tolower(uint8_t(ch)));
  char text[96];
  std::snprintf(text, sizeof text, "%s: program check 0C%X (%s) at %06X", report.command.c_str(),
                unsigned(code), name.c_str(), unsigned(shown));
  std::string line = text;
  if (const ListedStatement* st = statementAt(report, failed.instruction))
    line += ", statement " + std::to_string(st->number) + ": " + st->text;
  return line;
}

bool reportProgramCheck(Machine& m, const RunOutcome& o) {
  if (!m.report) return false;
  if (o.code >= 1 && o.code <= 0x0F && m.report->programCheckLine)
    errorMessage(programCheckLine(m, *m.report, o.code, o.address) + "\n");
  if (!m.report->course) return false;
  return endCourseRun(m, o);
}

}  // namespace vm
