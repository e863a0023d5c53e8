// The ASSIST profile's instruction handlers, put in the machine's dispatch table by
// prepareCourseRun: XPRNT to the printout, XDUMP as XSNAP, XREAD noted for the card line (and
// at end of file at once when the run has no card file), the specification exception (0C6) of a
// branch to an odd address, and the System/360 alignment check (specification, 0C6) ahead of the
// instructions whose storage operands must lie on a halfword, fullword or doubleword boundary; D
// and DR with the fixed-point divide exception (0C9) that no program mask turns off. Each check is
// an entry of its own in front of the opcode table's handler, so the default profile's handlers
// test nothing.
#pragma once

#include "machine/machine.h"

namespace vm {

void installCourseHandlers(Machine& m);

}  // namespace vm
