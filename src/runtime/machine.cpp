#include "runtime/machine.h"

#include <cstring>

namespace vm {

std::unique_ptr<Machine> newMachine(Host* host) {
  auto m = std::make_unique<Machine>();
  std::memset(m->memory, 0, sizeof m->memory);
  m->host = host;
  return m;
}

}  // namespace vm
