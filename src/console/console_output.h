// Console text of the run-time's own: every message line goes out through consoleWrite.
#pragma once

#include <string_view>

#include "runtime/machine.h"

namespace vm {

// Writes `text` and a carriage return and line feed to the display.
void consoleWrite(Machine& m, std::string_view text);
// Reads one key, echoed.
uint8_t consoleReadKey(Machine& m);

}  // namespace vm
