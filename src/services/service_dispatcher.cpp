// SVC: the supervisor call, performed at once by the run-time. The service number selects a
// row of the service table (services/services.def); every number without one ends the run
// with exit code 0x13.
#include <array>

#include "instructions/decoders.h"
#include "instructions/handlers.h"
#include "services/service_groups.h"

namespace vm {

namespace {

// For a row whose handler passes its own points.
constexpr TracePoint kNoServicePoint = kTracePointCount;

struct Service {
  TracePoint point;
  ServiceHandler handler;
};

// The group's point, passed first: by the number's range, whether a service has it or not.
constexpr TracePoint groupPoint(unsigned number) {
  return number >= kFirstConsoleService ? tpCPM : number >= kFirstInterrupt ? tpI86 : tpMMS;
}

// An undefined number, after "SVE".
uint32_t invalidService(Machine&, unsigned, uint32_t ia) {
  return exitWith(code::kInvalidService, ia);
}

struct Row {
  unsigned first, last;
  Service service;
};

constexpr Row kRows[] = {
#define SERVICE(number, name, point, handler) {number, number, {point, handler}},
#define SERVICES(first, last, name, point, handler) {first, last, {point, handler}},
#include "services/services.def"
#undef SERVICES
#undef SERVICE
};

// The first number that two rows claim, one that lies outside 0-255, or -1.
constexpr int firstClaimedTwice() {
  std::array<bool, 256> claimed{};
  for (const Row& r : kRows)
    for (unsigned n = r.first; n <= r.last; ++n) {
      if (n > 255 || claimed[n]) return int(n);
      claimed[n] = true;
    }
  return -1;
}
static_assert(firstClaimedTwice() == -1, "two rows of the service table claim a number");

// The first number of the groups' ranges that no row claims, or -1.
constexpr int firstUnclaimed() {
  std::array<bool, 256> claimed{};
  for (const Row& r : kRows)
    for (unsigned n = r.first; n <= r.last && n < 256; ++n) claimed[n] = true;
  for (unsigned n = 0; n < 256; ++n) {
    bool inGroup = n <= kLastOwnService || (n >= kFirstInterrupt && n <= kLastConsoleService);
    if (inGroup && !claimed[n]) return int(n);
  }
  return -1;
}
static_assert(firstUnclaimed() == -1, "a service number of the groups has no row");

constexpr std::array<Service, 256> makeServiceTable() {
  std::array<Service, 256> t;
  t.fill({tpSVE, invalidService});
  for (const Row& r : kRows)
    for (unsigned n = r.first; n <= r.last; ++n) t[n] = r.service;
  return t;
}

constexpr std::array<Service, 256> kServices = makeServiceTable();

}  // namespace

uint32_t opSVC(Machine& m, uint32_t ia) {
  uint8_t* s = m.s();
  trace(m, tpSVC, ia);
  unsigned number = instrByte(s, ia, 1);
  advance(s, ia, 2);
  // Services pass their trace points with the instruction address taken from here.
  rawPutLe16(s + kCommInstructionAddressWord, uint16_t(ia));
  // Services may write anywhere in storage, the instruction counter included.
  m.attention = 1;

  const Service& service = kServices[number];
  trace(m, groupPoint(number), ia);
  if (service.point != kNoServicePoint) trace(m, service.point, ia);
  return service.handler(m, number, ia);
}

}  // namespace vm
