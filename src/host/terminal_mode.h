// Raw keyboard mode for the terminal on standard input: keys arrive one at a time, with no host
// echo, Enter as 0x0D. The terminal's own settings come back on every way out of the process:
// normal exit, the end of the raw mode, every signal that ends it (ending_signals.h) and Ctrl-Z,
// which stops it. Only a process in the terminal's foreground process group touches it: a run
// started in the background leaves the terminal alone and never stops for it.
#pragma once

namespace vm {

// True when `fd` is a terminal and this process is in its foreground process group, or the
// terminal is not the process's controlling terminal (then it cannot stop the process).
bool inTerminalForeground(int fd);

// Puts the terminal `fd` into raw mode. Returns false (and changes nothing) when `fd` is not a
// terminal whose foreground this process is, or raw mode is already on. One terminal at a time.
bool enterRawMode(int fd);
// Gives the terminal back its settings. Harmless when raw mode is off.
void leaveRawMode();
// True while raw mode is on.
bool rawModeOn();

}  // namespace vm
