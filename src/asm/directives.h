// The assembler instructions vmasm knows, indexed from asm/directives.def: what the macro
// processor, the source reader and the listings ask of an operation that is no machine
// instruction. The passes' own steps are generated from the same file in assembler.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vmasm {

// One per row, in the order of the file: the passes index their step tables with it.
enum class DirectiveId : uint8_t {
#define DIRECTIVE(NAME, first, second, listed, macro, fields) k##NAME,
#include "asm/directives.def"
#undef DIRECTIVE
};

constexpr size_t kDirectiveCount = 0
#define DIRECTIVE(NAME, first, second, listed, macro, fields) +1
#include "asm/directives.def"
#undef DIRECTIVE
    ;

// How the listings show a statement (machine instructions and unknown operations: kStatement).
enum class Listed : uint8_t {
  kStatement,  // location, object code as an instruction, addresses
  kData,       // object code as data (DC, CNOP)
  kArea,       // reserves storage it does not set (DS)
  kValue,      // the value it gives a symbol (EQU)
  kOrigin,     // moves the location counter, sets nothing (ORG)
  kSection,    // begins or resumes a section: its start and end addresses
  kPool,       // places a literal pool (LTORG)
  kEnd,        // the end of the source
  kUsing,      // the base address it declares
  kDrop,       // drops base registers
  kPush,       // PUSH PRINT saves the listing options
  kPop,        // POP PRINT restores them
  kTitle,      // starts a page under a new title; not listed itself
  kEject,      // starts a page; not listed itself
  kSpace,      // blank lines; not listed itself
  kPrint,      // sets the listing options
  kMnote,      // a message a macro issues
};

// How the macro processor takes a statement.
enum class MacroUse : uint8_t {
  kAssembled,  // passed on to the passes; OPSYN may rename an operation to it
  kExpansion,  // carried out as the macro processor expands code
  kInMacro,    // the same, inside a macro body only ("outside a macro" elsewhere)
  kReading,    // taken as the source and its definitions are read; OPSYN cannot rename to it
};

// How a statement's fields are read.
enum class Fields : uint8_t {
  kPlain,
  kTag,          // the name field is a listing tag, not a symbol (TITLE)
  kConditional,  // the operand field may hold blanks inside parentheses
};

struct Directive {
  std::string_view name;
  DirectiveId id;
  Listed listed;
  MacroUse macro;
  Fields fields;
};

// The row of an upper-case operation, or nullptr (a machine instruction, a macro, unknown).
const Directive* findDirective(std::string_view operation);

// Every row, in the order of the file.
std::span<const Directive> allDirectives();

// How the listings show a statement of this operation.
Listed listedAs(std::string_view operation);

}  // namespace vmasm
