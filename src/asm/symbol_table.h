// The symbols of an assembly (hashed by name) and its sections. A symbol's value is relative to the
// origin of its section; control sections get their run-time origins once the first pass knows
// their sizes, dummy sections keep origin 0.
#pragma once

#include <algorithm>
#include <cstdint>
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
  bool defined = false;
  Value value;
  int64_t length = 1;  // the length attribute
  char type = 'U';     // the constant type of a DC or DS that defines it, else U
  int64_t scale = 0;   // its scale attribute (the digits after a P or Z value's point)
  int definedAt = -1;  // statement index
  bool isSection = false;
  bool isEntry = false;         // named by ENTRY
  std::vector<int> references;  // statement indexes, in order, without repeats
};

struct SymbolTable {
  std::unordered_map<std::string, Symbol> symbols;  // by upper-case name
  std::vector<Section> sections;

  // The symbols in the order of their names, for the listing.
  std::vector<const std::pair<const std::string, Symbol>*> sorted() const {
    std::vector<const std::pair<const std::string, Symbol>*> out;
    out.reserve(symbols.size());
    for (const auto& entry : symbols) out.push_back(&entry);
    std::sort(out.begin(), out.end(), [](auto* x, auto* y) { return x->first < y->first; });
    return out;
  }

  Symbol* find(const std::string& name) {
    auto it = symbols.find(name);
    return it == symbols.end() ? nullptr : &it->second;
  }
  Symbol& reference(const std::string& name, int statement) {
    Symbol& s = symbols[name];
    if (s.references.empty() || s.references.back() != statement) s.references.push_back(statement);
    return s;
  }

  int findSection(const std::string& name) const {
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
};

}  // namespace vmasm
