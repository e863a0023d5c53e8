// SVC: the supervisor call, performed at once by the run-time. The service number selects one
// of three groups; every other number ends the run with exit code 0x13.
#include "cpu/decoders.h"
#include "instructions/handlers.h"
#include "services/service_groups.h"

namespace vm {

namespace {

constexpr unsigned kLastService = 22;
constexpr unsigned kFirstInterrupt = 128;
constexpr unsigned kFirstConsoleService = 200;
constexpr unsigned kLastConsoleFunction = 36;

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

  if (number >= kFirstConsoleService) {
    trace(m, tpCPM, ia);
    unsigned function = number - kFirstConsoleService;
    if (function <= kLastConsoleFunction) return consoleGroup(m, uint8_t(function), ia);
  } else if (number >= kFirstInterrupt) {
    trace(m, tpI86, ia);
    return interruptPassThrough(m, uint8_t(number - kFirstInterrupt), ia);
  } else {
    trace(m, tpMMS, ia);
    if (number <= kLastService) return serviceGroup(m, uint8_t(number), ia);
  }
  trace(m, tpSVE, ia);
  return exitWith(code::kInvalidService, ia);
}

}  // namespace vm
