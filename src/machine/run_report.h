// What a run tells about itself beyond its status: the line a program check writes on standard
// error when no one watches the display, the statements of the program when vmasm ran it from
// its source, and the ASSIST profile's printout (runtime/course_run.h) when the run has one.
// Set up by runImage for one run; the machine points at it while the run lasts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vm {

// A statement of the program that occupies storage, as vmasm listed it.
struct ListedStatement {
  uint16_t address = 0;  // its first byte where the program runs
  uint16_t length = 0;
  int number = 0;    // its number in the listing (ASSIST profile) or its source line
  std::string text;  // operation and operands, blanks between fields made one
};

struct CourseRun;

struct RunReport {
  std::string command = "vmrun";  // names the command in the line
  bool programCheckLine = false;  // write the program check's line on standard error
  // The instruction statements, ascending by address; empty for an image run by vmrun.
  std::vector<ListedStatement> statements;
  // The ASSIST profile's state, or null in the default profile.
  CourseRun* course = nullptr;
};

// The statement whose bytes hold `address`, or null.
const ListedStatement* statementAt(const RunReport& report, uint16_t address);

}  // namespace vm
