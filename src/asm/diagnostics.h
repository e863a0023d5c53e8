// Errors and warnings of one assembly, each tied to a source file, a line and the statement
// it belongs to, in the order they were found.
#pragma once

#include <string>
#include <vector>

namespace vmasm {

enum class Severity { kWarning, kError };

struct Diagnostic {
  Severity severity;
  int file;       // index into Diagnostics::files
  int line;       // 1-based line in that file
  int statement;  // statement index, or -1 when not tied to one
  std::string message;
};

struct Diagnostics {
  std::vector<std::string> files;  // source file names as given
  std::vector<Diagnostic> items;

  void add(Severity severity, int file, int line, int statement, std::string message) {
    items.push_back({severity, file, line, statement, std::move(message)});
  }
  int count(Severity severity) const {
    int n = 0;
    for (const Diagnostic& d : items) n += d.severity == severity;
    return n;
  }
  int errors() const { return count(Severity::kError); }
  int warnings() const { return count(Severity::kWarning); }

  // "FILE:LINE: error: message", as compilers write it.
  std::string format(const Diagnostic& d) const {
    // Built by appending: GCC 12 warns wrongly about `"literal" + std::string` here.
    std::string text = d.file >= 0 && d.file < int(files.size()) ? files[d.file] : "?";
    if (d.line > 0) text.append(":").append(std::to_string(d.line));
    text.append(d.severity == Severity::kError ? ": error: " : ": warning: ").append(d.message);
    return text;
  }
};

}  // namespace vmasm
