// Raw keyboard mode for the terminal on standard input: keys arrive one at a time, with no host
// echo, Enter as 0x0D. The terminal's own settings come back on every way out of the process:
// normal exit, the end of the raw mode, and the signals that end or stop it.
#pragma once

namespace vm {

// Puts the terminal `fd` into raw mode. Returns false (and changes nothing) when `fd` is not a
// terminal or raw mode is already on. One terminal at a time.
bool enterRawMode(int fd);
// Gives the terminal back its settings. Harmless when raw mode is off.
void leaveRawMode();

}  // namespace vm
