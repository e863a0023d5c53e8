// The real computer's date and time of day.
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
};

}  // namespace vm
