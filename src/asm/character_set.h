// The character codes of C constants and C'' terms: EBCDIC through the machine's own ASCII to
// EBCDIC table (so that what the program prints translates back to what was written), or the
// source byte itself for a program assembled with --ascii. The table covers 7-bit ASCII only:
// other bytes (such as UTF-8 sequences) have no EBCDIC code.
#pragma once

#include <cstdint>

namespace vmasm {

uint8_t ebcdicOf(unsigned char ascii);
// The source character of an EBCDIC code (the machine's EBCDIC to ASCII table).
uint8_t asciiOf(uint8_t ebcdic);

// The code of a source character, or -1 when it has none in EBCDIC.
inline int characterCode(unsigned char c, bool ascii) {
  if (ascii) return c;
  return c < 0x80 ? ebcdicOf(c) : -1;
}

}  // namespace vmasm
