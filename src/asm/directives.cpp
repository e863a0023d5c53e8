#include "asm/directives.h"

#include <algorithm>
#include <array>

#include "asm/operation_index.h"

namespace vmasm {

namespace {

constexpr std::array<Directive, kDirectiveCount> kRows = {{
#define DIRECTIVE(NAME, first, second, listed, macro, fields) \
  {#NAME, DirectiveId::k##NAME, Listed::k##listed, MacroUse::k##macro, Fields::k##fields},
#include "asm/directives.def"
#undef DIRECTIVE
}};

// The rows by name, to find a name written twice.
constexpr std::array<Directive, kDirectiveCount> kByName = [] {
  std::array<Directive, kDirectiveCount> rows = kRows;
  std::sort(rows.begin(), rows.end(),
            [](const Directive& x, const Directive& y) { return x.name < y.name; });
  return rows;
}();

constexpr bool namesUnique() {
  for (size_t i = 1; i < kByName.size(); ++i)
    if (kByName[i].name == kByName[i - 1].name) return false;
  return true;
}
static_assert(namesUnique(), "a directive is named twice");

// An operation is one to eight upper-case letters.
constexpr bool namesWellFormed() {
  for (const Directive& d : kRows) {
    if (d.name.empty() || d.name.size() > 8) return false;
    for (char c : d.name)
      if (c < 'A' || c > 'Z') return false;
  }
  return true;
}
static_assert(namesWellFormed(), "a directive name is not 1-8 upper-case letters");

// A statement the macro processor carries out never reaches the passes; one it passes on is
// taken by both.
constexpr bool stepsAgreeWithMacroUse() {
  struct Steps {
    std::string_view first, second;
    MacroUse macro;
  };
  constexpr Steps rows[] = {
#define DIRECTIVE(NAME, first, second, listed, macro, fields) {#first, #second, MacroUse::k##macro},
#include "asm/directives.def"
#undef DIRECTIVE
  };
  for (const Steps& r : rows) {
    bool assembled = r.first != "notAssembled";
    if (assembled != (r.second != "notAssembled")) return false;
    if (r.macro == MacroUse::kAssembled && !assembled) return false;
    if ((r.macro == MacroUse::kExpansion || r.macro == MacroUse::kInMacro) && assembled)
      return false;
  }
  return true;
}
static_assert(stepsAgreeWithMacroUse(), "a directive's pass steps contradict its macro use");

}  // namespace

const Directive* findDirective(std::string_view operation) {
  static const OperationIndex<Directive> index(kRows);
  return index.find(operation);
}

std::span<const Directive> allDirectives() { return kRows; }

Listed listedAs(std::string_view operation) {
  const Directive* d = findDirective(operation);
  return d ? d->listed : Listed::kStatement;
}

}  // namespace vmasm
