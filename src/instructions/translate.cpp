// TR and TRT: translate a field through a 256-byte table, and scan it for the first byte whose
// table entry is not zero. The entry for byte value b is the byte at A2 + b, modulo 65,536.
#include "instructions/address_result.h"
#include "instructions/condition.h"
#include "instructions/decoders.h"
#include "instructions/handlers.h"

namespace vm {

uint32_t opTR(Machine& m, uint32_t ia) {
  trace(m, tpTR, ia);
  SS1 ss = decodeSS1(m, ia);
  uint8_t* s = m.s();
  uint32_t n = uint32_t(ss.length) + 1;
  if (!fieldStoreAllowed(s, ss.address1, n)) return exitWith(code::kProtection, ia);
  // Each byte is translated and stored before the next is read, so a table that overlaps the
  // field sees the bytes already translated.
  uint32_t a1 = ss.address1, table = ss.address2;
  if (a1 + n <= kStorageSize && table <= kStorageSize - 256) [[likely]] {
    uint8_t* p = s + a1;
    const uint8_t* t = s + table;
    for (uint32_t i = 0; i < n; ++i) p[i] = t[p[i]];
    return ia;
  }
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t* p = s + ((a1 + i) & 0xFFFF);
    *p = s[(table + *p) & 0xFFFF];
  }
  return ia;
}

uint32_t opTRT(Machine& m, uint32_t ia) {
  trace(m, tpTRT, ia);
  SS1 ss = decodeSS1(m, ia);
  uint8_t* s = m.s();
  uint32_t n = uint32_t(ss.length) + 1;
  uint32_t a1 = ss.address1, table = ss.address2;
  for (uint32_t i = 0; i < n; ++i) {
    uint16_t at = uint16_t(a1 + i);
    uint8_t e = s[(table + s[at]) & 0xFFFF];
    if (e == 0) continue;
    setAddressResult(s, 1, at);
    regBlock(s)[4 * 2] = e;  // R2 bits 24-31
    return setCC(m, i == n - 1 ? kCC2 : kCC1, ia);
  }
  return setCC(m, kCC0, ia);
}

}  // namespace vm
