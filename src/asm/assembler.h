// The assembler's two passes over a source: the first assigns locations, defines symbols and
// gathers literals; the sections are then placed one after another from the program's origin;
// the second pass resolves every operand and assembles the object bytes of each statement.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "asm/constants.h"
#include "asm/diagnostics.h"
#include "asm/literal_pool.h"
#include "asm/object_bytes.h"
#include "asm/source_reader.h"
#include "asm/statement_fields.h"
#include "asm/symbol_table.h"

namespace vmasm {

constexpr int64_t kDefaultOrigin = 0x0200;
constexpr int64_t kLowestOrigin = 0x0118;  // the first doubleword behind the program header
constexpr int64_t kProgramLimit = 0x8000;  // where the run-time begins

struct AssemblyOptions {
  bool ascii = false;   // C constants in ASCII, console untranslated
  bool debug = false;   // the debugger from the start
  bool direct = false;  // base-displacement fields hold direct addresses
  // The program's bytes also when there are errors (ASSIST's error limit may let it run).
  bool programWithErrors = false;
  // The statements that name each symbol, for the listing's cross reference. Without them the
  // second pass takes an EQU's value from its symbol instead of evaluating it again, and
  // the symbols that are named and never defined are not entered in the table.
  bool references = true;
};

// What the macro language takes from the command line.
struct MacroSettings {
  std::string sysparm;  // the value of &SYSPARM
  int64_t clock = -1;   // the date and time of &SYSDATE and the others (seconds after the
                        // epoch, UTC); -1: the local time now
};

// What the passes made of one statement, for the image and the listing.
struct StatementResult {
  int64_t location = 0;  // offset in the section
  int64_t address1 = 0, address2 = 0;
  int64_t value = 0;            // EQU: the value shown
  int64_t length = 0;           // bytes the statement occupies from `location`
  int64_t currentLocation = 0;  // the location counter when the statement began
  ObjectBytes object;
  int section = -1;           // section of `location`; -1: no location
  int currentSection = -1;    // the section when the statement began
  int pool = -1;              // LTORG or END: the literal pool listed after the statement
  int literalPool = 0;        // the pool its literals go to
  int8_t usingRegister = -1;  // USING: its first register, shown as R:C instead of address1
  bool hasAddress1 = false, hasAddress2 = false;
  bool address1Relocatable = false, address2Relocatable = false;  // program addresses
  bool hasValue = false;
  bool valueRelocatable = false;  // EQU: the value is a program address
  bool failed = false;            // the first pass found an error: not assembled again
};

struct Assembly {
  AssemblyOptions options;  // as the command line and *PROCESS set them
  Diagnostics diagnostics;
  std::vector<SourceStatement> statements;
  std::vector<StatementResult> results;  // one per statement
  // One per statement: where its fields lie in its text, found once by the first pass and read
  // by both passes and the listings (empty for a comment).
  std::vector<FieldPositions> fields;
  SymbolTable symbols;
  LiteralPools literals;
  std::vector<std::vector<uint8_t>> literalBytes;  // per literal

  int64_t origin = kDefaultOrigin;
  int64_t end = kDefaultOrigin;  // the first byte after the program
  int64_t entry = kDefaultOrigin;
  std::vector<uint8_t> program;  // the bytes from origin to end
  bool executable = false;       // a machine instruction lies in a control section

  bool ok() const { return diagnostics.errors() == 0; }
};

// The folders named with -I, searched for COPY members after the source's own folder.
using IncludeFolders = std::vector<std::filesystem::path>;

// Assembles the source `text` read from `path` (COPY members are looked up beside it, then
// in `includes`). A text over kMaxSourceBytes is refused.
void assemble(const std::string& path, const std::string& text, const AssemblyOptions& options,
              Assembly& out, const IncludeFolders& includes = {}, const MacroSettings& macros = {});

// Assembles `text` as assemble does, for an image: one with no machine instruction (nothing to
// run) is an error.
void assembleProgram(const std::string& path, const std::string& text,
                     const AssemblyOptions& options, Assembly& out,
                     const IncludeFolders& includes = {}, const MacroSettings& macros = {});

// Reads and assembles a source file for an image: an unreadable file (also a folder), one over
// kMaxSourceBytes and one with no machine instruction (nothing to run) are errors.
void assembleFile(const std::string& path, const AssemblyOptions& options, Assembly& out,
                  const IncludeFolders& includes = {}, const MacroSettings& macros = {});

}  // namespace vmasm
