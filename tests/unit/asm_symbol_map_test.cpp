// The assembler's symbol map: names found after the table has grown many times, a symbol's
// reference still valid as others are added, the entries in the order of first mention.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asm/symbol_table.h"

namespace {

using vmasm::Symbol;
using vmasm::SymbolMap;

// Built by appending: GCC 12 warns wrongly about `"literal" + std::string`.
std::string nameOf(int i) {
  std::string name = "S";
  return name.append(std::to_string(i));
}

TEST(AsmSymbolMap, NamesAreFoundAcrossGrowthAndReferencesStayValid) {
  SymbolMap map;
  EXPECT_EQ(map.find("A"), nullptr);  // an empty table
  Symbol& first = map["FIRST"];
  first.length = 7;
  std::vector<Symbol*> added;
  const int n = 20000;  // the table doubles some eleven times
  for (int i = 0; i < n; ++i) {
    Symbol& s = map[nameOf(i)];
    s.definedAt = i;
    added.push_back(&s);
    // Every name added so far is found, a few looked up while the table fills.
    if (i % 997 == 0) {
      for (int k = 0; k <= i; k += 101) ASSERT_EQ(map.find(nameOf(k)), added[k]);
    }
  }
  EXPECT_EQ(map.size(), size_t(n) + 1);
  EXPECT_EQ(&map["FIRST"], &first);  // named again: the same symbol, nothing added
  EXPECT_EQ(first.length, 7);
  EXPECT_EQ(map.size(), size_t(n) + 1);
  for (int i = 0; i < n; ++i) {
    Symbol* s = map.find(nameOf(i));
    ASSERT_EQ(s, added[i]) << i;
    EXPECT_EQ(s->definedAt, i);
  }
  // Names that differ only in length or case, or were never added, are not found.
  EXPECT_EQ(map.find("S"), nullptr);
  EXPECT_EQ(map.find("S20000"), nullptr);
  EXPECT_EQ(map.find("first"), nullptr);
  EXPECT_EQ(map.find(""), nullptr);
}

TEST(AsmSymbolMap, EntriesComeInTheOrderOfFirstMentionAndReserveKeepsThem) {
  SymbolMap map;
  map.reserve(3);
  for (const char* name : {"ZED", "ALPHA", "MID", "ALPHA", "B"}) map[name];
  map.reserve(1000);  // a larger table: the entries and their order stay
  std::vector<std::string> names;
  for (const auto& [name, symbol] : map) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"ZED", "ALPHA", "MID", "B"}));
  ASSERT_NE(map.find("MID"), nullptr);
  EXPECT_FALSE(map.find("MID")->defined);
}

}  // namespace
