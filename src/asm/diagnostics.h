// Errors and warnings of one assembly, each tied to a source file, a line and the statement
// it belongs to, in the order they were found. A message about a statement that a macro
// generated also names the macro and the line of its call.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace vmasm {

enum class Severity { kWarning, kError };

struct Diagnostic {
  Severity severity;
  int file;       // index into Diagnostics::files
  int line;       // 1-based line in that file
  int statement;  // statement index, or -1 when not tied to one
  std::string message;
  std::string context;  // "in macro NAME called at FILE:LINE", or empty
  int column = 0;       // 1-based column in that line, or 0 when no column is known
};

// Control bytes (escape sequences, CR, NUL, DEL) written as \xHH, so that a message from a
// source line neither steers the terminal nor is cut short; a backslash stays as it is.
inline std::string escapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out;
}

// More are not kept: a source (or a runaway macro) with errors on every line is reported in
// part, and the assembly still fails.
constexpr size_t kMaxDiagnostics = 1000;

struct Diagnostics {
  std::vector<std::string> files;  // source file names as given
  std::vector<Diagnostic> items;

  void add(Severity severity, int file, int line, int statement, std::string message,
           std::string context = {}, int column = 0) {
    if (items.size() > kMaxDiagnostics) return;
    if (items.size() == kMaxDiagnostics) {
      severity = Severity::kError;
      message = "more than " + std::to_string(kMaxDiagnostics) +
                " errors and warnings: the rest are not reported";
      context.clear();
      column = 0;
    }
    items.push_back(
        {severity, file, line, statement, std::move(message), std::move(context), column});
  }
  int count(Severity severity) const {
    int n = 0;
    for (const Diagnostic& d : items) n += d.severity == severity;
    return n;
  }
  int errors() const { return count(Severity::kError); }
  int warnings() const { return count(Severity::kWarning); }

  // "FILE:LINE:COLUMN: error: message" (no COLUMN where none is known), as GNU tools write it,
  // with " (in macro ...)" behind it for a generated statement.
  std::string format(const Diagnostic& d) const {
    // Built by appending: GCC 12 warns wrongly about `"literal" + std::string` here.
    std::string text = d.file >= 0 && d.file < int(files.size()) ? files[d.file] : "?";
    if (d.line > 0) text.append(":").append(std::to_string(d.line));
    if (d.line > 0 && d.column > 0) text.append(":").append(std::to_string(d.column));
    text.append(d.severity == Severity::kError ? ": error: " : ": warning: ").append(d.message);
    if (!d.context.empty()) text.append(" (").append(d.context).append(")");
    return escapeControls(text);
  }
};

// "1 error", "2 errors": a count and its noun, singular for one.
inline std::string counted(int n, std::string_view noun) {
  std::string text = std::to_string(n);
  text.append(" ").append(noun);
  if (n != 1) text.append("s");
  return text;
}

// Where in the source line `line` the fault a message names lies: the first text the message
// quotes ('...'), else its last word when that is a symbol (as in "undefined symbol X"),
// looked up from the operand field (0-based `operandColumn`) on, then in the whole line (an
// unknown operation in the whole line), as a whole word when it is a symbol.
// Returns the 1-based column, or 0 when the line does not hold it.
inline int faultColumn(std::string_view line, std::string_view message, size_t operandColumn) {
  std::string_view wanted;
  if (size_t open = message.find('\''); open != message.npos) {
    size_t close = message.find('\'', open + 1);
    if (close != message.npos) wanted = message.substr(open + 1, close - open - 1);
  }
  if (wanted.empty()) {
    size_t start = message.find_last_of(' ');
    std::string_view word = start == message.npos ? message : message.substr(start + 1);
    bool symbol = !word.empty();
    for (char c : word)
      symbol = symbol && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '@' ||
                          c == '#' || c == '$' || c == '_');
    if (symbol && !(word[0] >= '0' && word[0] <= '9')) wanted = word;
  }
  if (wanted.empty()) return 0;
  auto wordChar = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '@' ||
           c == '#' || c == '$' || c == '_';
  };
  auto find = [&](size_t from) {
    for (size_t i = from; i + wanted.size() <= line.size(); ++i) {
      bool same = true;
      for (size_t k = 0; k < wanted.size() && same; ++k) {
        char a = line[i + k], b = wanted[k];
        if (a >= 'a' && a <= 'z') a = char(a - 32);
        if (b >= 'a' && b <= 'z') b = char(b - 32);
        same = a == b;
      }
      // A symbol is found as a whole word: X is not the X of XY.
      if (same && wordChar(wanted.front()) && i > 0 && wordChar(line[i - 1])) same = false;
      if (same && wordChar(wanted.back()) && i + wanted.size() < line.size() &&
          wordChar(line[i + wanted.size()]))
        same = false;
      if (same) return int(i + 1);
    }
    return 0;
  };
  // The operation itself is looked up from the start; all else in the operands first.
  if (message.starts_with("unknown operation")) return find(0);
  int at = operandColumn < line.size() ? find(operandColumn) : 0;
  return at ? at : find(0);
}

}  // namespace vmasm
