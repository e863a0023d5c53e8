// An index of operation names (one to eight characters) for the tables every statement looks
// its operation up in: each name packed into a 64-bit key, found with one multiply and, as a
// rule, one compare in an open-addressed table, where a string search compared characters.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace vmasm {

// The name's bytes as one number; 0 for a name that is empty, longer than eight, or holds a
// NUL (whose key would be that of the name without it).
constexpr uint64_t operationKey(std::string_view name) {
  if (name.empty() || name.size() > 8 || name.find('\0') != std::string_view::npos) return 0;
  uint64_t key = 0;
  for (size_t i = 0; i < name.size(); ++i) key |= uint64_t(uint8_t(name[i])) << (8 * i);
  return key;
}

template <typename Row>
class OperationIndex {
 public:
  // The rows of `rows` by their `name`; the first row of a name wins.
  template <typename Rows>
  explicit OperationIndex(const Rows& rows) {
    size_t n = 0;
    for (const Row& r : rows) n += operationKey(r.name) != 0;
    size_t size = 16;
    while (size < n * 2) size *= 2;
    slots_.resize(size);
    mask_ = size - 1;
    for (const Row& r : rows) {
      uint64_t key = operationKey(r.name);
      if (key == 0) continue;
      size_t slot = start(key);
      while (slots_[slot].row && slots_[slot].key != key) slot = (slot + 1) & mask_;
      if (!slots_[slot].row) slots_[slot] = {key, &r};
    }
  }
  const Row* find(std::string_view name) const {
    uint64_t key = operationKey(name);
    if (key == 0) return nullptr;
    for (size_t slot = start(key);; slot = (slot + 1) & mask_) {
      const Slot& s = slots_[slot];
      if (!s.row) return nullptr;
      // The same key and length: the same name (a zero byte after a name packs alike).
      if (s.key == key) return s.row->name.size() == name.size() ? s.row : nullptr;
    }
  }

 private:
  struct Slot {
    uint64_t key = 0;
    const Row* row = nullptr;
  };
  size_t start(uint64_t key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> 40) & mask_; }
  std::vector<Slot> slots_;
  size_t mask_ = 0;
};

}  // namespace vmasm
