// The MachineSnapshot: the sixteen 16-bit fields the debugger shows and changes at a trace
// point, named by their display labels. PC, IX and IY have the meanings the trace machinery
// gives them; the others stand for an 8086's working registers, which this run-time has not
// (docs/debugger.md says what they hold and what a change does).
#pragma once

#include <cstdint>

namespace vm {

struct MachineSnapshot {
  uint16_t pc = 0;  // the trace point's location
  uint16_t ix = 0;  // the register-block address word of the communication area
  uint16_t iy = 0;  // the 370 instruction address
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, pf = 0;
  uint16_t sp = 0, cs = 0, ds = 0, es = 0, ss = 0;
};

// The snapshot fields Y accepts in the Z86 view, in the order they are searched.
struct SnapshotField {
  const char* name;
  uint16_t MachineSnapshot::*field;
};
inline constexpr SnapshotField kSnapshotFields[] = {
    {"PC", &MachineSnapshot::pc}, {"SP", &MachineSnapshot::sp}, {"AX", &MachineSnapshot::ax},
    {"BX", &MachineSnapshot::bx}, {"CX", &MachineSnapshot::cx}, {"DX", &MachineSnapshot::dx},
    {"SI", &MachineSnapshot::si}, {"DI", &MachineSnapshot::di}, {"BP", &MachineSnapshot::bp},
    {"PF", &MachineSnapshot::pf}, {"IX", &MachineSnapshot::ix}, {"IY", &MachineSnapshot::iy},
};

}  // namespace vm
