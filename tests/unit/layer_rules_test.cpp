// The layer check over small made-up trees: each kind of breach is found and named, and a tree
// that keeps to its rules passes. The real tree is checked by the `layers` test.
#include "layer_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using layers::Include;
using layers::Unit;

// low <- mid <- top, and top may take one header of `side`.
std::vector<Unit> rules() {
  // An entry holds the unit's name, its folders and what it may include: a whole unit by name, or
  // one header by its path. The unit mid has two folders, so an include can cross folders without
  // leaving the unit.
  return {{"low", {"low"}, {}},
          {"mid", {"mid", "mid2"}, {"low"}},
          {"side", {"side"}, {"low"}},
          {"top", {"top"}, {"mid", "side/one.h"}}};
}
// All the folders of these rules, each in one unit, so a breach reported with this list comes from
// the include being tried.
const std::vector<std::string> kFolders = {"low", "mid", "mid2", "side", "top"};

TEST(LayerRules, IncludesAgainstTheDirectionAreNamed) {
  struct Case {
    const char* what;
    // The including file comes first, then the path as it is written in the include.
    Include include;
    std::string breach;  // empty: allowed
  } cases[] = {
      {"down one unit", {"mid/a.cpp", "low/b.h"}, ""},
      {"within a unit, across its folders", {"mid2/a.cpp", "mid/b.h"}, ""},
      {"back within a unit", {"mid/a.cpp", "mid2/b.h"}, ""},
      {"a header named singly", {"top/a.cpp", "side/one.h"}, ""},
      {"a plain name: the file's own folder", {"low/a.cpp", "a.h"}, ""},
      {"up", {"low/a.h", "mid/b.h"}, "low/a.h includes mid/b.h: low may not include mid"},
      {"down two units: uses are not transitive",
       {"top/a.cpp", "low/b.h"},
       "top/a.cpp includes low/b.h: top may not include low"},
      {"another header of a unit named singly",
       {"top/a.cpp", "side/two.h"},
       "top/a.cpp includes side/two.h: top may not include side"},
      {"sideways",
       {"side/a.cpp", "mid/b.h"},
       "side/a.cpp includes mid/b.h: side may not include mid"},
      {"into no unit", {"mid/a.cpp", "other/b.h"}, "mid/a.cpp includes other/b.h, in no unit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Includes are checked one at a time, so a row that allows its include must give an empty
    // list, and a breach cannot hide behind another.
    std::vector<std::string> got = layers::check(rules(), kFolders, {c.include});
    std::vector<std::string> want;
    if (!c.breach.empty()) want.push_back(c.breach);
    EXPECT_EQ(got, want);
  }
}

TEST(LayerRules, UnsoundRulesAreNamed) {
  struct Case {
    const char* what;
    std::vector<Unit> rules;
    std::vector<std::string> folders;
    // The whole list is compared, so an additional message fails the row just as a missing one
    // does.
    std::vector<std::string> breaches;
  } cases[] = {
      {"a folder in no unit", rules(), {"low", "new"}, {"folder new is in no unit"}},
      {"a folder in two units",
       {{"a", {"x"}, {}}, {"b", {"x"}, {}}},
       {"x"},
       {"folder x is in two units: a and b"}},
      {"an unknown unit",
       {{"a", {"x"}, {"nowhere"}}},
       {"x"},
       {"unit a uses an unknown unit nowhere"}},
      {"a cycle of units",
       {{"a", {"x"}, {"b"}}, {"b", {"y"}, {"c"}}, {"c", {"z"}, {"a"}}},
       {"x", "y", "z"},
       {"the units' uses form a cycle: a -> b -> c -> a"}},
      {"a cycle through a single header",
       {{"a", {"x"}, {"y/h.h"}}, {"b", {"y"}, {"a"}}},
       {"x", "y"},
       {"the units' uses form a cycle: a -> b -> a"}},
      {"sound", rules(), kFolders, {}},
  };
  // In the cycle through a single header, y/h.h lies in a folder of b and therefore counts as a
  // use of b. Naming one header does not get round the rule against cycles. The message starts and
  // ends with the same unit.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No includes are passed, so the messages come from the rules and folders alone.
    EXPECT_EQ(layers::check(c.rules, c.folders, {}), c.breaches);
  }
}

// base <- low <- mid (two folders) <- top, built as the machine's layers are.
std::vector<Unit> layeredRules() {
  std::vector<Unit> u = {{"base", {"base"}, {}}};
  for (Unit& l : layers::layeredUnits(
           {{"low", {"low"}}, {"mid", {"mid", "mid2"}}, {"top", {"top"}}}, {"base"}))
    u.push_back(l);
  return u;
}

TEST(LayerRules, LayersIncludeOnlyDownward) {
  struct Case {
    const char* what;
    Include include;
    std::string breach;  // empty: allowed
  } cases[] = {
      {"one layer down", {"mid/a.cpp", "low/b.h"}, ""},
      {"two layers down", {"top/a.cpp", "low/b.h"}, ""},
      {"to the unit below every layer", {"top/a.cpp", "base/b.h"}, ""},
      {"across a layer's folders", {"mid/a.cpp", "mid2/b.h"}, ""},
      {"a planted upward include",
       {"low/a.h", "top/b.h"},
       "low/a.h includes top/b.h: low may not include top"},
      {"one layer up",
       {"mid2/a.cpp", "top/b.h"},
       "mid2/a.cpp includes top/b.h: mid may not include top"},
      {"from below every layer",
       {"base/a.h", "low/b.h"},
       "base/a.h includes low/b.h: base may not include low"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> got =
        layers::check(layeredRules(), {"base", "low", "mid", "mid2", "top"}, {c.include});
    std::vector<std::string> want;
    if (!c.breach.empty()) want.push_back(c.breach);
    EXPECT_EQ(got, want);
  }
}

// Every layer of the machine may include every one below it and none above it, and nothing
// below the machine includes any of its layers.
TEST(LayerRules, TheMachinesLayersRunOneWay) {
  std::vector<std::string> folders;
  for (const Unit& u : layers::units())
    for (const std::string& f : u.folders) folders.push_back(f);
  const std::vector<layers::Layer>& machine = layers::machineLayers();
  for (size_t upper = 0; upper < machine.size(); ++upper) {
    const std::string high = machine[upper].folders.front() + "/a.h";
    for (const char* outside : {"host", "dos", "isa"})
      EXPECT_EQ(
          layers::check(layers::units(), folders, {{std::string(outside) + "/b.h", high}}).size(),
          1u)
          << outside << " includes " << high;
    for (size_t lower = 0; lower < upper; ++lower) {
      const std::string low = machine[lower].folders.front() + "/b.h";
      EXPECT_EQ(layers::check(layers::units(), folders, {{high, low}}), std::vector<std::string>{})
          << high << " includes " << low;
      EXPECT_EQ(layers::check(layers::units(), folders, {{low, high}}).size(), 1u)
          << low << " includes " << high;
    }
  }
}

TEST(LayerRules, TheTreesRulesAreSoundAndPlaceTheHostAtTheBottom) {
  std::vector<std::string> folders;
  for (const Unit& u : layers::units())
    for (const std::string& f : u.folders) folders.push_back(f);
  EXPECT_EQ(layers::check(layers::units(), folders, {}), std::vector<std::string>{});
  // The host depends on nothing of ours, and the DOS stand-in on nothing of the 370 machine.
  std::vector<std::string> breaches = layers::check(
      layers::units(), folders, {{"host/a.h", "dos/b.h"}, {"dos/a.cpp", "machine/machine.h"}});
  EXPECT_EQ(breaches.size(), 2u);
}

}  // namespace
