#include "host/error_message.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/terminal_mode.h"

namespace vm {

namespace {

// True when the display has written text on its current line: since its last line feed (a
// carriage return leaves that text where it is).
bool gMidLine = false;

}  // namespace

void displayed(const uint8_t* bytes, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (bytes[i] == '\n')
      gMidLine = false;
    else if (bytes[i] != '\r')
      gMidLine = true;
}

void errorMessage(std::string_view text) {
  std::string out;
  if (rawModeOn() && isatty(STDERR_FILENO)) {
    out = gMidLine ? "\r\n" : "\r";
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    gMidLine = !text.empty() && text.back() != '\n';
  } else {
    out = text;
  }
  std::fflush(stderr);
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
}

}  // namespace vm
