// The macro language and conditional assembly, carried out ahead of the assembler's passes:
// keeps the macro definitions (MACRO ... MEND, also inside macros and from COPY members),
// carries out the SET symbols' declarations and assignments, AIF, AGO, ANOP, ACTR, MEXIT and
// MNOTE, in open code and in macros, and replaces each macro call by the statements it
// generates. The result is the list of statements the assembler takes: the written ones, the
// generated ones (marked, with the call that made them), and the ones that are only listed
// (definitions, calls, conditional assembly).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "asm/diagnostics.h"
#include "asm/source_reader.h"

namespace vmasm {

// AIF and AGO branches allowed in one macro call, or in open code, unless ACTR says otherwise.
constexpr int kDefaultActr = 4096;
// Macro calls nested deeper than this are refused (a macro that calls itself without end).
constexpr int kMaxMacroDepth = 100;
// Macro calls in one assembly, nested ones included (a macro that calls itself twice would
// otherwise call without end).
constexpr int kMaxMacroCalls = 100000;
// Statements of open code and expansions together; more end the assembly with an error.
constexpr size_t kMaxStatements = 500000;
// The storage the SET symbols of an assembly may take together: each element counts its
// characters and the fixed size of a value, each symbol its name and entry. More is an error.
constexpr size_t kMaxSetSymbolBytes = 32 << 20;

// What the macro processor takes from outside the source.
struct MacroEnvironment {
  std::vector<std::filesystem::path> folders;  // the macro library, searched in order
  std::string source;                          // the source file's name (&SYSIN_DSN)
  std::string sysparm;                         // &SYSPARM
  int64_t clock = -1;  // the assembly's date and time, in seconds after the epoch (UTC);
                       // -1: the local time now
};

// Expands the statements of open code, as the source reader gave them. A macro that is not
// defined in the source is looked up in the library folders, then among the built-in ones.
std::vector<SourceStatement> expandMacros(const std::vector<SourceStatement>& openCode,
                                          Diagnostics& diagnostics,
                                          const MacroEnvironment& environment = {});

}  // namespace vmasm
