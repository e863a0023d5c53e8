// The commands' own messages on standard error, written so that each starts and ends on a line
// of its own also while the terminal is in raw mode, where a line feed does not return the
// carriage: then a message begins at the left margin (on a new line when the display has left
// text on the current one) and each of its line ends is CR LF. Otherwise it is written as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vm {

// Writes `text` (its lines ended by "\n") to standard error, and flushes it.
void errorMessage(std::string_view text);

// The display's bytes as they reach it, for where its cursor stands.
void displayed(const uint8_t* bytes, size_t length);

}  // namespace vm
