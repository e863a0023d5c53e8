// The assembler's end-to-end tests: the shared process fixture, and the examples' text rules.
#pragma once

#include <string>

#include "e2e/process_fixture.h"

namespace asmtest {

using vmtest::Outcome;
using AsmProcessTest = vmtest::ProcessTest;

// Text as the examples' expected output holds it: carriage returns dropped, and the padding of
// the last 128-byte block of a file written through the file services (0x1A) cut off.
inline std::string asText(std::string s) {
  size_t end = s.find('\x1A');
  if (end != std::string::npos) s.resize(end);
  std::erase(s, '\r');
  return s;
}

}  // namespace asmtest
