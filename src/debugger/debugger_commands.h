// The debugger's commands, one row each: the key, the line H writes for it, and the handler
// that carries it out. H's list is written from the rows in their order.
#pragma once

#include <cstdint>

#include "debugger/debugger_session.h"

namespace vm {

struct Command {
  uint8_t key;       // upper case
  const char* help;  // its line in H's list; null: none (it shares one, or is not listed)
  const char* note;  // for a command outside H's list: what it does, for the user's guides
  bool newline;      // consoleNewline after the key, before the handler runs
  void (*run)(Session& s);
};

// The row of `key` (upper case), or null: a key that names no command.
const Command* findCommand(uint8_t key);
// All the rows, in H's order.
const Command* commandsBegin();
const Command* commandsEnd();

}  // namespace vm
