#include "host/host_clock.h"

#include <time.h>

namespace vm {

DateTime HostClock::now() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local;
  localtime_r(&ts.tv_sec, &local);
  // tm counts years from 1900 and months from 0; 987,654,321 ns become 98 hundredths.
  return {uint16_t(local.tm_year + 1900),
          uint8_t(local.tm_mon + 1),
          uint8_t(local.tm_mday),
          uint8_t(local.tm_wday),
          uint8_t(local.tm_hour),
          uint8_t(local.tm_min),
          uint8_t(local.tm_sec > 59 ? 59 : local.tm_sec),  // a leap second reads as :59
          uint8_t(ts.tv_nsec / 10'000'000)};
}

uint64_t HostClock::cpuMilliseconds() {
  timespec ts;
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) != 0) return 0;
  return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1'000'000;
}

}  // namespace vm
