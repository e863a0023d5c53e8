// The edit routine behind ED and EDMK, also used by XDECO: it edits packed decimal digits into a
// pattern under the control of the significance indicator, field separators and the source's
// sign codes, and sets the condition code from the last field.
#pragma once

#include <cstdint>

#include "machine/machine.h"

namespace vm {

// Work flags of the edit routine, kept in the register block's edit-flags byte.
namespace edit_flags {
constexpr uint8_t kMarking = 0x01;       // the instruction is EDMK
constexpr uint8_t kSignificance = 0x02;  // the significance indicator
constexpr uint8_t kPlus = 0x04;          // the current digit's source byte has a plus sign
constexpr uint8_t kRightDigit = 0x08;    // the right half of the source byte is still to be used
constexpr uint8_t kNonzero = 0x10;       // a nonzero digit has been found in the current field
}  // namespace edit_flags

// Edits the source digits at `source` into the pattern of `lengthCode` + 1 bytes at `pattern`
// exactly as ED does, without marking, and sets the condition code: 0 when the last field is
// zero or no digit was taken, 1 when it is less than zero, 2 when greater. Pattern byte 0 is the
// fill character and is never changed. Makes no store check: the caller has made it. `ia` is the
// current instruction address, for the trace points.
void edit(Machine& m, uint16_t pattern, uint16_t source, uint8_t lengthCode, uint32_t ia);

// ED (kMark false) or EDMK of a pattern of 2 to 16 bytes without field separators whose digit
// selectors and significance starters take the source's digits as one number (each source
// byte's right half a digit, but the last digit's byte may end in a sign), all at once: the same
// bytes, condition code, edit flags and mark as the byte loop. Returns false, having changed
// nothing, for any other pattern or source, a source that overlaps the pattern or wraps, or
// when a trace point the byte loop would pass is on; and always on a host without SSE2. Makes
// no store check.
template <bool kMark>
bool editAtOnce(Machine& m, uint16_t pattern, uint16_t source, uint8_t lengthCode);

}  // namespace vm
