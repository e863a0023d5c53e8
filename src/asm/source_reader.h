// Reads fixed-format assembler source into statements: columns 1-71 hold the statement, a
// nonblank in column 72 continues it in column 16 of the next line, columns 73-80 are
// sequence numbers; a TAB counts as a blank. COPY members are read in place, from the
// directory of the source and then the folders named with -I, and nothing after END is read.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "asm/diagnostics.h"

namespace vmasm {

// The largest source vmasm reads, COPY members included: far above any real program, and a
// guard against an endless input such as /dev/zero.
constexpr size_t kMaxSourceBytes = 4 << 20;

// A COPY member is named as HLASM names one: 1-8 characters of a symbol, no path.
bool validMemberName(const std::string& name);

// A text that many statements share without a copy each: the macro-call context of every
// statement one call generates. It converts from and to std::string implicitly, so that it
// stands wherever the text was a string.
class SharedText {
 public:
  SharedText() = default;
  SharedText(std::string text)
      : text_(text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text))) {}
  SharedText(const char* text) : SharedText(std::string(text)) {}
  const std::string& str() const {
    static const std::string kEmpty;
    return text_ ? *text_ : kEmpty;
  }
  operator const std::string&() const { return str(); }
  bool empty() const { return !text_; }

 private:
  std::shared_ptr<const std::string> text_;
};

struct SourceStatement {
  int file = 0;                    // index into Diagnostics::files
  int line = 0;                    // line of the first physical line
  std::vector<std::string> lines;  // the physical lines, for the listing
  std::string text;                // the logical statement, continuations joined
  bool comment = false;            // a comment line (* or .* in column 1)
  int copyLevel = 0;               // 0 in the main source, n inside nested COPY members
  bool generated = false;          // made by a macro (or open code with variable symbols)
  bool listedOnly = false;         // listed, not assembled: macro definitions and calls,
                                   // conditional assembly, MNOTE
  SharedText context;              // of a generated statement: "in macro X called at F:L"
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
// content of the file. A member is looked up beside the source, then in `includes` in order.
// Reports unreadable members and a missing END.
std::vector<SourceStatement> readProgram(const std::string& path, const std::string& text,
                                         Diagnostics& diagnostics, ProcessOptions& options,
                                         const std::vector<std::filesystem::path>& includes = {});

// Reads at most kMaxSourceBytes + 1 bytes of the file at `path` into `text`: false when it
// cannot be read (missing, a directory, a read error).
bool readSourceFile(const std::filesystem::path& path, std::string& text);

}  // namespace vmasm
