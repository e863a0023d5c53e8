// USING and DROP: the base registers in force and the choice of base register and
// displacement for an address, as HLASM makes it: among the registers whose 4096-byte range
// covers the address, the one giving the smallest displacement, the highest-numbered on a tie.
#pragma once

#include <cstdint>
#include <vector>

#include "asm/expression.h"

namespace vmasm {

struct UsingEntry {
  int reg;
  int section;   // -1: an absolute base
  int64_t base;  // offset in the section, or the absolute base address
};

struct UsingTable {
  std::vector<UsingEntry> active;

  // USING base,r1,r2,...: r1 covers base..base+4095, r2 the next 4096 bytes, and so on.
  void use(int section, int64_t base, const std::vector<int>& regs) {
    for (size_t i = 0; i < regs.size(); ++i) {
      drop(regs[i]);
      active.push_back({regs[i], section, base + 4096 * int64_t(i)});
    }
  }
  // False when the register was not in use.
  bool drop(int reg) {
    size_t before = active.size();
    std::erase_if(active, [&](const UsingEntry& u) { return u.reg == reg; });
    return active.size() != before;
  }
  void dropAll() { active.clear(); }

  // Base register and displacement for an address in `section` (-1: absolute) at `offset`.
  bool resolve(int section, int64_t offset, int& reg, int& displacement) const {
    bool found = false;
    for (const UsingEntry& u : active) {
      if (u.section != section) continue;
      int64_t d = offset - u.base;
      if (d < 0 || d > 4095) continue;
      if (!found || d < displacement || (d == displacement && u.reg > reg)) {
        reg = u.reg;
        displacement = int(d);
        found = true;
      }
    }
    return found;
  }
};

}  // namespace vmasm
