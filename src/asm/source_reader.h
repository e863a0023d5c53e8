// Reads fixed-format assembler source into statements: columns 1-71 hold the statement, a
// nonblank in column 72 continues it in column 16 of the next line, columns 73-80 are
// sequence numbers; a TAB counts as a blank. COPY members are read in place, from the
// directory of the source, and nothing after END is read.
#pragma once

#include <string>
#include <vector>

#include "asm/diagnostics.h"

namespace vmasm {

struct SourceStatement {
  int file = 0;                    // index into Diagnostics::files
  int line = 0;                    // line of the first physical line
  std::vector<std::string> lines;  // the physical lines, for the listing
  std::string text;                // the logical statement, continuations joined
  bool comment = false;            // a comment line (* or .* in column 1)
  int copyLevel = 0;               // 0 in the main source, n inside nested COPY members
};

// Options a source may set on a *PROCESS line ahead of its first statement.
struct ProcessOptions {
  bool ascii = false;
  bool ebcdic = false;
  bool debug = false;
  bool direct = false;
};

// Groups the lines of `text` (file index `file`) into statements.
std::vector<SourceStatement> splitStatements(const std::string& text, int file,
                                             Diagnostics& diagnostics);

// Reads the source file at `path` with its COPY members, stopping after END. `text` is the
// content of the file. Reports unreadable members and a missing END.
std::vector<SourceStatement> readProgram(const std::string& path, const std::string& text,
                                         Diagnostics& diagnostics, ProcessOptions& options);

}  // namespace vmasm
