// The assembler's end-to-end tests: the shared process fixture, and the examples' text rules.
#pragma once

#include <string>

#include "e2e/process_fixture.h"

namespace asmtest {

using vmtest::Outcome;
using AsmProcessTest = vmtest::ProcessTest;

// Copies its cards to the print file, each behind a blank carriage control.
constexpr const char* kCopyCards =
    "COPY     CSECT\n"
    "         USING COPY,15\n"
    "LOOP     XREAD CARD+1,80\n"
    "         BC    B'0100',DONE\n"
    "         XPRNT CARD,81\n"
    "         B     LOOP\n"
    "DONE     BR    14\n"
    "CARD     DC    CL81' '\n"
    "         END   COPY\n";

// Built with AddressSanitizer: memory figures of a child mean nothing there (its shadow memory).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Text as the examples' expected output holds it: carriage returns dropped, and the padding of
// the last 128-byte block of a file written through the file services (0x1A) cut off.
inline std::string asText(std::string s) {
  size_t end = s.find('\x1A');
  if (end != std::string::npos) s.resize(end);
  std::erase(s, '\r');
  return s;
}

}  // namespace asmtest
