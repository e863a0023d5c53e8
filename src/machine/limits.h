// The bounds a run may be given on the command line (--max-instructions, --max-seconds,
// --max-print-lines); 0 is none. The loop checks them at its keyboard poll (cpu/run_limits.h).
#pragma once

#include <cstdint>

namespace vm {

struct RunLimits {
  uint64_t instructions = 0;     // instructions run
  uint64_t cpuMilliseconds = 0;  // processor time of the process, user and system
  uint64_t printRecords = 0;     // records written to the print file (ASSIST.PRN)
};

}  // namespace vm
