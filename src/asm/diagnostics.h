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
           std::string context = {}) {
    if (items.size() > kMaxDiagnostics) return;
    if (items.size() == kMaxDiagnostics) {
      severity = Severity::kError;
      message = "more than " + std::to_string(kMaxDiagnostics) +
                " errors and warnings: the rest are not reported";
      context.clear();
    }
    items.push_back({severity, file, line, statement, std::move(message), std::move(context)});
  }
  int count(Severity severity) const {
    int n = 0;
    for (const Diagnostic& d : items) n += d.severity == severity;
    return n;
  }
  int errors() const { return count(Severity::kError); }
  int warnings() const { return count(Severity::kWarning); }

  // "FILE:LINE: error: message", as compilers write it, with " (in macro ...)" behind it for
  // a generated statement.
  std::string format(const Diagnostic& d) const {
    // Built by appending: GCC 12 warns wrongly about `"literal" + std::string` here.
    std::string text = d.file >= 0 && d.file < int(files.size()) ? files[d.file] : "?";
    if (d.line > 0) text.append(":").append(std::to_string(d.line));
    text.append(d.severity == Severity::kError ? ": error: " : ": warning: ").append(d.message);
    if (!d.context.empty()) text.append(" (").append(d.context).append(")");
    return escapeControls(text);
  }
};

}  // namespace vmasm
