// SVC 17: a native module loaded from a file of the program's drive into the storage image.
#include <string>

#include "dos/overlay_loader.h"
#include "instructions/handler.h"
#include "machine/dos_calls.h"
#include "services/service_groups.h"
#include "services/translation.h"
#include "trace/trace.h"

namespace vm {

namespace {

constexpr uint32_t kBadLoadAddress = 1;
constexpr uint32_t kBadName = 2;
constexpr unsigned kLongestName = 14;

// The storage image's end: a module must fit below it.
constexpr uint32_t kStorageEnd = kStorageRealBase + kStorageSize;

}  // namespace

// R0's low halfword the load address (a multiple of 16), R1's the name: 1 to 14 characters and a
// zero byte. R0 = 0 loaded, 1 a bad address, 2 a bad name, else MS-DOS's error code.
uint32_t loadModuleService(Machine& m, unsigned, uint32_t ia) {
  uint8_t* s = m.s();
  uint16_t address = regLow16(s, 0), nameAddress = regLow16(s, 1);
  uint32_t result = 0;
  unsigned length = 0;
  while (length <= kLongestName && s[uint16_t(nameAddress + length)] != 0) ++length;
  if (address % 16 != 0) {
    result = kBadLoadAddress;
  } else if (length == 0 || length > kLongestName) {
    result = kBadName;
  } else {
    bool ebcdic = ebcdicConsole(s);
    if (ebcdic) EBC(m, nameAddress, uint16_t(length));
    std::string name;
    for (unsigned k = 0; k < length; ++k) name += char(s[uint16_t(nameAddress + k)]);
    shrinkToStorageImage(m, ia);
    trace(m, tpEX1, ia);
    result = loadOverlay(pc(m), name, uint16_t(kStorageParagraph + address / 16), 0, kStorageEnd);
    trace(m, tpEX2, ia);
    if (ebcdic) ASC(m, nameAddress, uint16_t(length));
  }
  setReg(s, 0, result);
  return ia;
}

}  // namespace vm
