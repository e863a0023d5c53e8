// The work register: the four-byte slot in register format (register block + 0x59) into which
// storage-operand instructions copy their operand before the register-to-register routine
// runs, where programs and the debugger can see it.
#pragma once

#include <cstdint>

#include "machine/register_block.h"

namespace vm {

// Copies the fullword at `a` into the work register and returns it.
inline uint32_t loadWorkFullword(uint8_t* s, uint16_t a) {
  uint32_t v = fetchBe32(s, a);
  rawPutLe32(s + kWorkRegisterSlot, v);
  return v;
}

// Copies the halfword at `a`, sign-extended, into the work register and returns it.
inline uint32_t loadWorkHalfword(uint8_t* s, uint16_t a) {
  uint32_t v = uint32_t(int32_t(int16_t(fetchBe16(s, a))));
  rawPutLe32(s + kWorkRegisterSlot, v);
  return v;
}

// Copies a register value into the work register.
inline void setWorkRegister(uint8_t* s, uint32_t v) { rawPutLe32(s + kWorkRegisterSlot, v); }

}  // namespace vm
