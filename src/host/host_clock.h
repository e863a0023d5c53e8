// The host's clock: local date and time, to the hundredth of a second.
#pragma once

#include "host/clock.h"

namespace vm {

class HostClock : public Clock {
 public:
  DateTime now() override;
  uint64_t cpuMilliseconds() override;
};

}  // namespace vm
