// The symbols of an assembly (hashed by name) and its sections. A symbol's value is relative to the
// origin of its section; control sections get their run-time origins once the first pass knows
// their sizes, dummy sections keep origin 0.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "asm/expression.h"

namespace vmasm {

struct Section {
  std::string name;  // empty for the private (unnamed) control section
  bool dummy = false;
  int64_t location = 0;  // the location counter while assembling it
  int64_t high = 0;      // the highest location reached: its length
  int64_t origin = 0;    // run-time address of location 0 (0 for dummy sections)
  int definedAt = -1;    // statement that began it
};

struct Symbol {
  Value value;
  int64_t length = 1;  // the length attribute
  int64_t scale = 0;   // its scale attribute (the digits after a P or Z value's point)
  int definedAt = -1;  // statement index
  // The statements that name it, in order, without repeats: a chain through
  // SymbolTable::referenceChain (-1: none).
  int firstReference = -1, lastReference = -1;
  char type = 'U';  // the constant type of a DC or DS that defines it, else U
  bool defined = false;
  bool isSection = false;
  bool isEntry = false;  // named by ENTRY
};

// Values by name (symbols, and what waits on them): the entries in the order they were first
// named (a reference to one stays valid as others are added), found through an open-addressed
// table of their hashes. A large source names tens of thousands of symbols, each looked up in
// both passes: one probe of a compact table instead of a chain of nodes allocated one by one.
template <typename T>
class NameMap {
 public:
  using Entry = std::pair<const std::string, T>;

  T* find(const std::string& name) {
    uint32_t slot = lookup(name, hashOf(name));
    return slots_.empty() || slots_[slot].index == 0 ? nullptr
                                                     : &entries_[slots_[slot].index - 1].second;
  }
  const T* find(const std::string& name) const { return const_cast<NameMap*>(this)->find(name); }
  // The value of `name`, added (default) when it is not there yet.
  T& operator[](const std::string& name) {
    if ((entries_.size() + 1) * 4 > slots_.size() * 3) grow(entries_.size() + 1);
    uint32_t hash = hashOf(name);
    uint32_t slot = lookup(name, hash);
    if (slots_[slot].index == 0) {
      entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(name),
                            std::forward_as_tuple());
      slots_[slot] = {hash, uint32_t(entries_.size())};
    }
    return entries_[slots_[slot].index - 1].second;
  }
  void reserve(size_t n) {
    if ((n + 1) * 4 > slots_.size() * 3) grow(n + 1);
  }
  size_t size() const { return entries_.size(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  struct Slot {
    uint32_t hash = 0;
    uint32_t index = 0;  // 1 + the entry's index; 0: free
  };
  // Eight bytes of the name at a time, each word folded in by a multiply: a symbol is short.
  static uint32_t hashOf(const std::string& name) {
    uint64_t h = name.size() * 0x9E3779B97F4A7C15ull;
    size_t i = 0;
    for (; i + 8 <= name.size(); i += 8) {
      uint64_t w;
      std::memcpy(&w, name.data() + i, 8);
      h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    }
    uint64_t w = 0;
    for (size_t k = 0; i + k < name.size(); ++k) w |= uint64_t(uint8_t(name[i + k])) << (8 * k);
    h = (h ^ w) * 0xC4CEB9FE1A85EC53ull;
    return uint32_t(h >> 32);
  }
  // The slot that holds `name`, or the free slot where it goes (slots_ not empty).
  uint32_t lookup(const std::string& name, uint32_t hash) const {
    if (slots_.empty()) return 0;
    uint32_t mask = uint32_t(slots_.size() - 1);
    for (uint32_t slot = hash & mask;; slot = (slot + 1) & mask) {
      const Slot& s = slots_[slot];
      if (s.index == 0 || (s.hash == hash && entries_[s.index - 1].first == name)) return slot;
    }
  }
  void grow(size_t n) {
    size_t size = 16;
    while (size * 3 < n * 4) size *= 2;
    slots_.assign(size, {});
    uint32_t mask = uint32_t(size - 1);
    for (size_t i = 0; i < entries_.size(); ++i) {
      uint32_t hash = hashOf(entries_[i].first);
      uint32_t slot = hash & mask;
      while (slots_[slot].index != 0) slot = (slot + 1) & mask;
      slots_[slot] = {hash, uint32_t(i + 1)};
    }
  }

  std::deque<Entry> entries_;
  std::vector<Slot> slots_;  // a power of two of them, at most three quarters used
};

using SymbolMap = NameMap<Symbol>;

struct SymbolTable {
  SymbolMap symbols;  // by upper-case name
  std::vector<Section> sections;
  // The references of all symbols, one link each: the symbols' chains run through it.
  struct ReferenceLink {
    int statement;
    int next;  // the next link of the same symbol, or -1
  };
  std::vector<ReferenceLink> referenceChain;

  // The symbols in the order of their names, for the listing.
  std::vector<const std::pair<const std::string, Symbol>*> sorted() const {
    // Each name's first eight bytes as a number, compared first: most names differ there.
    struct Keyed {
      uint64_t key;
      const std::pair<const std::string, Symbol>* entry;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(symbols.size());
    for (const auto& entry : symbols) {
      uint64_t key = 0;
      for (size_t k = 0; k < 8; ++k)
        key = key << 8 | (k < entry.first.size() ? uint8_t(entry.first[k]) : 0);
      keyed.push_back({key, &entry});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& x, const Keyed& y) {
      return x.key != y.key ? x.key < y.key : x.entry->first < y.entry->first;
    });
    std::vector<const std::pair<const std::string, Symbol>*> out;
    out.reserve(keyed.size());
    for (const Keyed& k : keyed) out.push_back(k.entry);
    return out;
  }

  Symbol* find(const std::string& name) { return symbols.find(name); }
  Symbol& reference(const std::string& name, int statement) {
    Symbol& s = symbols[name];
    if (s.lastReference >= 0 && referenceChain[size_t(s.lastReference)].statement == statement)
      return s;
    int link = int(referenceChain.size());
    referenceChain.push_back({statement, -1});
    if (s.lastReference >= 0)
      referenceChain[size_t(s.lastReference)].next = link;
    else
      s.firstReference = link;
    s.lastReference = link;
    return s;
  }
  // Calls f(statement) for each statement that names `s`, in order.
  template <typename F>
  void eachReference(const Symbol& s, F f) const {
    for (int k = s.firstReference; k >= 0; k = referenceChain[size_t(k)].next)
      f(referenceChain[size_t(k)].statement);
  }

  // Adds a section; its index.
  int addSection(Section s) {
    sectionsByName_.emplace(s.name, int(sections.size()));
    sections.push_back(std::move(s));
    return int(sections.size() - 1);
  }
  int findSection(const std::string& name) const {
    if (sectionsByName_.size() == sections.size()) {  // every section added by addSection
      auto it = sectionsByName_.find(name);
      return it == sectionsByName_.end() ? -1 : it->second;
    }
    for (size_t i = 0; i < sections.size(); ++i)
      if (sections[i].name == name) return int(i);
    return -1;
  }
  // The run-time address a value stands for; dummy sections count from 0.
  int64_t address(const Value& v) const {
    int64_t a = v.value;
    for (const Relocation& r : v.relocations) a += r.count * sections[r.section].origin;
    return a;
  }

 private:
  std::unordered_map<std::string, int> sectionsByName_;  // the first section of each name
};

}  // namespace vmasm
