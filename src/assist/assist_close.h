// Closing the ASSIST files at every end of the run.
#pragma once

#include "runtime/machine.h"

namespace vm {

// Closes whatever ASSIST file is open. No ASSIST file can be open yet: the ASSIST
// instructions are not built, so there is nothing to close.
inline void closeAssistFiles(Machine&) {}

}  // namespace vm
