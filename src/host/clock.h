// The real computer's date and time of day, and the processor time the process has used.
#pragma once

#include <cstdint>

namespace vm {

struct DateTime {
  uint16_t year;
  uint8_t month, day, weekday;  // weekday 0 = Sunday
  uint8_t hour, minute, second, hundredths;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateTime now() = 0;
  // Processor time used by the process so far, user and system, in milliseconds.
  virtual uint64_t cpuMilliseconds() { return 0; }
};

}  // namespace vm
