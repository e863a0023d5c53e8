// Reads fixed-format assembler source into statements: columns 1-71 hold the statement, a
// nonblank in column 72 continues it in column 16 of the next line, columns 73-80 are
// sequence numbers; a TAB counts as a blank. COPY members are read in place, from the
// directory of the source and then the folders named with -I, and nothing after END is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "asm/diagnostics.h"
#include "asm/shared_block.h"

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
      : text_(text.empty() ? SharedBlock<std::string>()
                           : SharedBlock<std::string>::make(std::move(text))) {}
  SharedText(const char* text) : SharedText(std::string(text)) {}
  const std::string& str() const {
    static const std::string kEmpty;
    return text_ ? *text_ : kEmpty;
  }
  operator const std::string&() const { return str(); }
  bool empty() const { return !text_; }

 private:
  SharedBlock<std::string> text_;
};

// The bytes statements' text and lines are views into, shared by the statements that use them:
// a source file's text (its TABs made blanks), or what a statement has of its own (the joined
// text of a continued statement, a generated one). `base` keeps alive the storage its lines
// stay in when only its text is its own.
struct StatementStorage {
  std::string bytes;
  std::vector<std::string_view> lines;  // a continued statement's physical lines
  SharedBlock<StatementStorage> base;
};

// The physical lines of a statement: views into its storage, indexed and iterated as a vector
// of strings is.
class PhysicalLines {
 public:
  PhysicalLines() = default;
  explicit PhysicalLines(std::string_view line)
      : one_(line.data()), oneSize_(uint32_t(line.size())), count_(1) {}
  // `lines` outlives this.
  explicit PhysicalLines(const std::vector<std::string_view>& lines)
      : all_(lines.data()), count_(uint32_t(lines.size())) {}
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  std::string_view operator[](size_t k) const {
    return oneSize_ != kMany ? std::string_view(one_, oneSize_) : all_[k];
  }
  std::string_view front() const { return (*this)[0]; }
  std::string_view back() const { return (*this)[count_ - 1]; }

  class iterator {
   public:
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    iterator(const PhysicalLines* lines, size_t k) : lines_(lines), k_(k) {}
    std::string_view operator*() const { return (*lines_)[k_]; }
    iterator& operator++() { return ++k_, *this; }
    bool operator==(const iterator& o) const { return k_ == o.k_; }

   private:
    const PhysicalLines* lines_;
    size_t k_;
  };
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, count_}; }

 private:
  static constexpr uint32_t kMany = ~uint32_t(0);  // oneSize_ of lines held in all_
  union {
    const char* one_ = nullptr;    // a single line: where it starts
    const std::string_view* all_;  // lines held in a vector
  };
  uint32_t oneSize_ = kMany;
  uint32_t count_ = 0;
};

// A statement as read or generated. `text` and `lines` are views into `storage`, which the
// statement shares with the others of its file: copies stay valid, and neither is assigned
// but through setText and setLine.
struct SourceStatement {
  int file = 0;           // index into Diagnostics::files
  int line = 0;           // line of the first physical line
  std::string_view text;  // the logical statement, continuations joined
  PhysicalLines lines;    // the physical lines, for the listing
  SharedBlock<StatementStorage> storage;
  int copyLevel = 0;        // 0 in the main source, n inside nested COPY members
  bool comment = false;     // a comment line (* or .* in column 1)
  bool generated = false;   // made by a macro (or open code with variable symbols)
  bool listedOnly = false;  // listed, not assembled: macro definitions and calls,
                            // conditional assembly, MNOTE
  SharedText context;       // of a generated statement: "in macro X called at F:L"

  // A logical text of its own; the physical lines stay.
  void setText(std::string text);
  // One physical line of its own, which is also its text (a generated statement).
  void setLine(std::string text);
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
