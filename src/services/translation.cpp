#include "services/translation.h"

#include "trace/trace.h"

namespace vm {

uint8_t EBC(Machine& m, uint16_t address, uint16_t count) {
  trace(m, tpEBC);
  uint8_t* s = m.s();
  for (uint32_t i = 0; i < count; ++i) put8(s, address + i, ebcdicToAscii(fetch8(s, address + i)));
  return 0;
}

uint8_t ASC(Machine& m, uint16_t address, uint16_t count) {
  trace(m, tpASC);
  uint8_t* s = m.s();
  for (uint32_t i = 0; i < count; ++i) put8(s, address + i, asciiToEbcdic(fetch8(s, address + i)));
  return 0;
}

}  // namespace vm
