// The sign-on banner the debugger writes the first time it becomes interactive: twenty lines of
// 48 characters in a frame of asterisks, straight to the display (never to the printer or the
// ASSIST print file).
#pragma once

#include "machine/machine.h"

namespace vm {

void signOnBanner(Machine& m);

}  // namespace vm
