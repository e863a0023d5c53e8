#include "asm/source_reader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "asm/directives.h"
#include "asm/statement_fields.h"

namespace vmasm {

namespace {

constexpr size_t kStatementEnd = 71;  // columns 1-71
constexpr size_t kContinueColumn = 71;
constexpr size_t kContinueStart = 15;  // column 16
constexpr int kMaxCopyDepth = 8;

std::string_view segment(std::string_view line, size_t from) {
  if (line.size() <= from) return {};
  return line.substr(from, std::min(line.size(), kStatementEnd) - from);
}

bool continued(std::string_view line) {
  return line.size() > kContinueColumn && line[kContinueColumn] != ' ';
}

// Joins a statement and its continuation lines. The operand field goes on in column 16 of
// the next line when it reaches column 71, or when it ends with a comma before the remarks.
// The operand field of conditional assembly may hold blanks inside parentheses.
bool blanksInParentheses(const std::string& op) {
  const Directive* d = findDirective(op);
  return d && d->fields == Fields::kConditional;
}

// Like scanOperandField, with blanks inside parentheses kept in the field; `depth` carries the
// parentheses open from line to line.
size_t scanConditionalField(std::string_view text, size_t from, bool& inQuote, int& depth) {
  for (size_t i = from; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\'') {
      // An apostrophe after a lone attribute letter and before a name or variable symbol, as in
      // T'&X, is an attribute reference. Counting it as a quote would leave inQuote set and hide
      // the blank that ends the field.
      if (!inQuote && i > 0 &&
          std::string_view("LTKNDISOltkndiso").find(text[i - 1]) != std::string_view::npos &&
          (i < 2 || !isSymbolChar(text[i - 2])) && i + 1 < text.size() &&
          (text[i + 1] == '&' || isSymbolStart(text[i + 1])))
        continue;
      inQuote = !inQuote;
    } else if (!inQuote && c == '(') {
      ++depth;
    } else if (!inQuote && c == ')') {
      // A surplus closing parenthesis leaves the depth at zero, so a later blank can still end the
      // field.
      if (depth > 0) --depth;
    } else if (!inQuote && c == ' ' && depth == 0) {
      // For "(&A EQ 1).X note" scanned from 0, the blanks at depth 1 are passed over and the
      // result is 11, the blank before the remark.
      return i;
    }
  }
  return text.size();
}

std::string joinStatement(const std::vector<std::string_view>& lines) {
  std::string text(segment(lines[0], 0));
  StatementFields f = splitFields(text);
  if (f.operation.empty()) return text;
  bool inQuote = false;
  int depth = 0;
  bool conditional = blanksInParentheses(f.operation);
  size_t pos = f.operandColumn;
  for (size_t k = 1; k < lines.size(); ++k) {
    size_t end = conditional ? scanConditionalField(text, pos, inQuote, depth)
                             : scanOperandField(text, pos, inQuote);
    if (end < text.size()) {  // the operand field ended on this line
      if (end == 0 || text[end - 1] != ',') break;
      text.resize(end);
    }
    pos = text.size();
    text += segment(lines[k], kContinueStart);
  }
  return text;
}

bool isComment(std::string_view line) {
  if (line.empty()) return true;
  if (line[0] == '*') return true;
  if (line.size() >= 2 && line[0] == '.' && line[1] == '*') return true;
  return line.find_first_not_of(' ') == std::string_view::npos;
}

// The storage of a source file's text: the text with its TABs made blanks.
SharedBlock<StatementStorage> fileStorage(std::string text) {
  auto storage = SharedBlock<StatementStorage>::make();
  storage->bytes = std::move(text);
  char* bytes = storage->bytes.data();
  size_t size = storage->bytes.size();
  for (char* tab = bytes;
       (tab = static_cast<char*>(std::memchr(tab, '\t', size - size_t(tab - bytes))));)
    *tab++ = ' ';
  return storage;
}

// Groups the lines of a file's storage into statements, one at a time: columns 1-71 of a
// line that is not continued are its statement's text and the line itself, as they lie in
// the file's storage; a continued statement keeps its joined text and its lines' views in a
// storage of its own. Continuation faults go to `faults` as they are met.
class Splitter {
 public:
  Splitter(SharedBlock<StatementStorage> storage, int file, std::vector<Diagnostic>& faults)
      : storage_(std::move(storage)), bytes_(storage_->bytes), file_(file), faults_(faults) {}

  // The next statement into `st`, a statement made by default; false at the end of the file.
  // `build` false: the lines are only grouped (for the diagnostics).
  bool next(SourceStatement& st, bool build = true) {
    std::string_view first;
    if (!nextLine(first)) return false;
    int line = lineNo_;
    if (!continued(first)) {
      if (!build) return true;
      st.file = file_;
      st.line = line;
      st.lines = PhysicalLines(first);
      st.text = segment(first, 0);
      st.comment = isComment(first);
      st.storage = storage_;
      return true;
    }
    std::vector<std::string_view> lines{first};
    while (continued(lines.back())) {
      std::string_view more;
      if (!nextLine(more)) {
        faults_.push_back({Severity::kError,
                           file_,
                           lineNo_,
                           -1,
                           "continuation line missing at the end of the source",
                           {},
                           0});
        break;
      }
      if (more.substr(0, std::min(more.size(), kContinueStart)).find_first_not_of(' ') !=
          std::string_view::npos)
        faults_.push_back({Severity::kWarning,
                           file_,
                           lineNo_,
                           -1,
                           "continuation line does not start in column 16",
                           {},
                           0});
      lines.push_back(more);
    }
    if (!build) return true;
    auto own = SharedBlock<StatementStorage>::make();
    own->base = storage_;
    own->lines = std::move(lines);
    st.file = file_;
    st.line = line;
    st.lines = PhysicalLines(own->lines);
    st.comment = isComment(own->lines[0]);
    if (st.comment) {
      st.text = segment(own->lines[0], 0);
    } else {
      own->bytes = joinStatement(own->lines);
      st.text = own->bytes;
    }
    st.storage = std::move(own);
    return true;
  }

 private:
  SharedBlock<StatementStorage> storage_;
  std::string_view bytes_;
  int file_;
  std::vector<Diagnostic>& faults_;
  size_t at_ = 0;
  int lineNo_ = 0;

  bool nextLine(std::string_view& line) {
    if (at_ >= bytes_.size()) return false;
    size_t end = bytes_.find('\n', at_);
    if (end == std::string_view::npos) end = bytes_.size();
    line = bytes_.substr(at_, end - at_);
    at_ = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++lineNo_;
    return true;
  }
};

// Finds a COPY member beside the source: the name as written, in lower case, and with the
// source's extension.
bool findMember(const std::filesystem::path& dir, const std::string& member,
                const std::string& extension, std::filesystem::path& found) {
  std::string lower = member;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  std::string upper = upperCase(member);
  std::vector<std::string> names = {member, upper, lower};
  if (!extension.empty()) {
    std::string upperExt = upperCase(extension);
    std::string lowerExt = extension;
    for (char& c : lowerExt) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& n : {member, upper, lower})
      for (const std::string& e : {extension, upperExt, lowerExt}) names.push_back(n + e);
  }
  // The first regular file wins, so bare names go before names with an extension, and the written
  // case before upper and lower. The error_code overload makes a failed lookup a plain miss, not
  // an exception.
  for (const std::string& n : names) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(dir / n, ec)) {
      found = dir / n;
      return true;
    }
  }
  return false;
}

// The operation field of a statement, as written.
std::string_view operationOf(std::string_view text) {
  size_t i = 0;
  if (!text.empty() && text[0] != ' ')
    while (i < text.size() && text[i] != ' ') ++i;
  while (i < text.size() && text[i] == ' ') ++i;
  size_t start = i;
  while (i < text.size() && text[i] != ' ') ++i;
  return text.substr(start, i - start);
}

void parseProcess(const SourceStatement& st, ProcessOptions& options, Diagnostics& diagnostics) {
  // The caller has matched "*PROCESS " already, so at least nine characters exist. Options end at
  // the first blank after them: "*PROCESS ASCII,DEBUG note" sets two flags. Flags are only ever
  // set, so several such lines add up.
  std::string rest = upperCase(st.text.substr(8));
  size_t blank = rest.find_first_not_of(' ');
  rest = blank == std::string::npos ? "" : rest.substr(blank);
  rest = rest.substr(0, rest.find(' '));
  for (const std::string& option : splitOperands(rest)) {
    if (option == "ASCII") {
      options.ascii = true;
    } else if (option == "EBCDIC") {
      options.ebcdic = true;
    } else if (option == "DEBUG") {
      options.debug = true;
    } else if (option == "DIRECT") {
      options.direct = true;
    } else {
      diagnostics.add(Severity::kWarning, st.file, st.line, -1,
                      "unknown *PROCESS option '" + option + "' ignored");
    }
  }
}

struct Reader {
  Diagnostics& diagnostics;
  ProcessOptions& options;
  const std::vector<std::filesystem::path>& includes;
  std::vector<SourceStatement> out;
  bool ended = false;
  bool seenStatement = false;
  size_t bytesRead = 0;
  int macroDepth = 0;  // inside macro definitions

  void read(const std::filesystem::path& path, SharedBlock<StatementStorage> text, int file,
            int level) {
    size_t found = diagnostics.items.size();  // what reading the file finds goes from here
    std::vector<Diagnostic> faults;
    Splitter statements(std::move(text), file, faults);
    readStatements(path, statements, level);
    SourceStatement none;
    while (statements.next(none, false)) {  // the lines after END, for their faults
    }
    if (faults.empty()) return;
    // The file's continuation faults are reported ahead of what its statements found.
    std::vector<Diagnostic> rest(diagnostics.items.begin() + long(found), diagnostics.items.end());
    diagnostics.items.resize(found);
    for (std::vector<Diagnostic>* part : {&faults, &rest})
      for (Diagnostic& d : *part)
        diagnostics.add(d.severity, d.file, d.line, d.statement, std::move(d.message),
                        std::move(d.context), d.column);
  }

  // Splits each statement into its place in `out`, and reads the COPY members they name.
  void readStatements(const std::filesystem::path& path, Splitter& statements, int level) {
    for (;;) {
      SourceStatement& st = out.emplace_back();
      if (ended || !statements.next(st)) {
        out.pop_back();
        return;
      }
      st.copyLevel = level;
      if (st.comment) {
        if (!seenStatement && level == 0 && upperCase(st.text.substr(0, 9)) == "*PROCESS ")
          parseProcess(st, options, diagnostics);
        continue;
      }
      seenStatement = true;
      std::string_view operation = operationOf(st.text);
      if (operation.size() < 3 || operation.size() > 5) continue;  // none of the four below
      char op[6] = {};
      for (size_t k = 0; k < operation.size(); ++k)
        op[k] = operation[k] >= 'a' && operation[k] <= 'z' ? char(operation[k] - 'a' + 'A')
                                                           : operation[k];
      std::string_view name(op, operation.size());
      if (name == "MACRO") ++macroDepth;
      if (name == "MEND" && macroDepth > 0) --macroDepth;
      if (name == "END" && macroDepth == 0) ended = true;  // not a model statement
      if (name != "COPY") continue;
      StatementFields f = splitFields(st.text);
      const int stFile = st.file, stLine = st.line;
      std::string member = f.operands;
      if (member.empty() || splitOperands(member).size() != 1) {
        diagnostics.add(Severity::kError, stFile, stLine, -1, "COPY needs one member name");
        continue;
      }
      if (!validMemberName(member)) {
        diagnostics.add(Severity::kError, stFile, stLine, -1,
                        "COPY member name '" + member +
                            "' is not a member name (1-8 letters and digits, no path)");
        continue;
      }
      if (level >= kMaxCopyDepth) {
        diagnostics.add(Severity::kError, stFile, stLine, -1,
                        "COPY members nested too deeply (a member copies itself?)");
        continue;
      }
      std::filesystem::path found;
      std::string memberText;
      bool located = findMember(path.parent_path(), member, path.extension().string(), found);
      for (size_t k = 0; !located && k < includes.size(); ++k)
        located = findMember(includes[k], member, path.extension().string(), found);
      if (!located) {
        diagnostics.add(Severity::kError, stFile, stLine, -1,
                        "COPY member '" + member + "' not found beside the source" +
                            (includes.empty() ? "" : " or in the -I folders"));
        continue;
      }
      errno = 0;
      if (!readSourceFile(found, memberText)) {
        int error = errno;
        diagnostics.add(Severity::kError, stFile, stLine, -1,
                        "COPY member '" + member + "' (" + found.string() + ") cannot be read: " +
                            (error ? std::strerror(error) : "it is a directory"));
        continue;
      }
      bytesRead += memberText.size();
      if (bytesRead > kMaxSourceBytes) {
        diagnostics.add(Severity::kError, stFile, stLine, -1,
                        "COPY member '" + member + "' makes the source larger than " +
                            std::to_string(kMaxSourceBytes >> 20) + " MiB");
        continue;
      }
      int memberFile = int(diagnostics.files.size());
      diagnostics.files.push_back(found.string());
      read(found, fileStorage(std::move(memberText)), memberFile, level + 1);
    }
  }
};

}  // namespace

bool validMemberName(const std::string& name) {
  if (name.empty() || name.size() > 8 || !isSymbolStart(name[0])) return false;
  for (char c : name)
    if (!isSymbolChar(c)) return false;
  return true;
}

bool readSourceFile(const std::filesystem::path& path, std::string& text) {
  std::error_code ec;
  // Opening a directory as a stream can succeed on some platforms, so it is ruled out first.
  if (std::filesystem::is_directory(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.clear();
  char buffer[65536];
  while (text.size() <= kMaxSourceBytes) {
    in.read(buffer, sizeof buffer);
    text.append(buffer, size_t(in.gcount()));
    if (!in) break;
  }
  // An oversized file is reported as read, with one byte more than the limit kept, so that callers
  // can tell it from a file of exactly the limit.
  if (text.size() > kMaxSourceBytes + 1) text.resize(kMaxSourceBytes + 1);
  return in.eof() || text.size() > kMaxSourceBytes;
}

void SourceStatement::setText(std::string own) {
  auto s = SharedBlock<StatementStorage>::make();
  s->bytes = std::move(own);
  s->base = std::move(storage);
  text = s->bytes;
  storage = std::move(s);
}

void SourceStatement::setLine(std::string own) {
  auto s = SharedBlock<StatementStorage>::make();
  s->bytes = std::move(own);
  text = s->bytes;
  lines = PhysicalLines(text);
  storage = std::move(s);
}

std::vector<SourceStatement> splitStatements(const std::string& text, int file,
                                             Diagnostics& diagnostics) {
  std::vector<SourceStatement> out;
  // A place for each line, and one to split into after the last.
  out.reserve(size_t(std::count(text.begin(), text.end(), '\n')) + 2);
  std::vector<Diagnostic> faults;
  for (Splitter statements(fileStorage(text), file, faults); statements.next(out.emplace_back());) {
  }
  out.pop_back();
  for (Diagnostic& d : faults)
    diagnostics.add(d.severity, d.file, d.line, d.statement, std::move(d.message), {}, d.column);
  return out;
}

std::vector<SourceStatement> readProgram(const std::string& path, const std::string& text,
                                         Diagnostics& diagnostics, ProcessOptions& options,
                                         const std::vector<std::filesystem::path>& includes) {
  Reader reader{diagnostics, options, includes, {}};
  // A place for each line, and one to split into after the last.
  reader.out.reserve(size_t(std::count(text.begin(), text.end(), '\n')) + 2);
  reader.bytesRead = text.size();
  int file = int(diagnostics.files.size());
  diagnostics.files.push_back(path);
  reader.read(std::filesystem::path(path), fileStorage(text), file, 0);
  if (!reader.ended) {
    int lastLine = reader.out.empty() ? 1 : reader.out.back().line;
    diagnostics.add(Severity::kWarning, file, lastLine, -1, "END statement missing");
  }
  return std::move(reader.out);
}

}  // namespace vmasm
