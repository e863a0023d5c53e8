#include "console/console_output.h"

#include "runtime/dos_calls.h"

namespace vm {

void consoleWrite(Machine& m, std::string_view text) {
  for (char c : text) dosGate(m, dos::kWriteChar, uint8_t(c));
  dosGate(m, dos::kWriteChar, 0x0D);
  dosGate(m, dos::kWriteChar, 0x0A);
}

uint8_t consoleReadKey(Machine& m) { return dosGate(m, dos::kReadKeyEcho, 0); }

}  // namespace vm
