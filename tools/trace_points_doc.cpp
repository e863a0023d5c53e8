// Writes docs/trace-points.md from the trace-point registry, or (--check FILE) fails when FILE
// is out of step with it. The registry's own rules are checked too: three-character IDs and
// distinct locations from 0x8000 up; and with --sources DIR, that every point is passed
// somewhere, that is, its tpSYMBOL appears in a source file under DIR other than the registry.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "machine/trace_points.h"

namespace {

std::string document() {
  std::ostringstream out;
  out << "# Trace points\n\n"
         "Every trace point the run-time passes: its location (a fixed 16-bit value of its own,\n"
         "recorded in the trace table), its three-character trace ID (blanks shown as they are\n"
         "inside the quotes) and the routine that passes it. A 370 program's own trace points\n"
         "(SVC 9) are not listed: their location is the address of their ID in storage.\n\n"
         "This file is generated from `src/machine/trace_points.def` and the instructions'\n"
         "points in `src/isa/instructions.def`; do not edit it by hand.\n"
         "After changing the registry, rewrite it with `ninja -C build-release trace-points-doc`\n"
         "(the test `trace_points_doc` fails while the two are out of step).\n\n"
         "| Location | ID | Routine |\n"
         "|---|---|---|\n";
  std::vector<vm::TracePointInfo> points(std::begin(vm::kTracePoints), std::end(vm::kTracePoints));
  std::sort(points.begin(), points.end(),
            [](const auto& a, const auto& b) { return a.location < b.location; });
  char line[160];
  for (const vm::TracePointInfo& p : points) {
    std::snprintf(line, sizeof line, "| 0x%04X | `\"%.3s\"` | %s |\n", p.location, p.id, p.routine);
    out << line;
  }
  out << "\n" << vm::kTracePointCount << " trace points.\n";
  return out.str();
}

bool registryIsSound() {
  std::set<uint16_t> seen;
  bool sound = true;
  for (const vm::TracePointInfo& p : vm::kTracePoints) {
    if (std::strlen(p.id) != 3) {
      std::fprintf(stderr, "trace point \"%s\": the ID is not three characters\n", p.id);
      sound = false;
    }
    if (p.location < 0x8000) {
      std::fprintf(stderr, "trace point \"%s\": location 0x%04X is below 0x8000\n", p.id,
                   p.location);
      sound = false;
    }
    if (!seen.insert(p.location).second) {
      std::fprintf(stderr, "trace point \"%s\": location 0x%04X is taken twice\n", p.id,
                   p.location);
      sound = false;
    }
  }
  return sound;
}

bool isIdentifierChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether `word` occurs in `text` as a whole identifier.
bool containsWord(const std::string& text, const std::string& word) {
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    bool startsWord = at == 0 || !isIdentifierChar(text[at - 1]);
    size_t end = at + word.size();
    bool endsWord = end == text.size() || !isIdentifierChar(text[end]);
    if (startsWord && endsWord) return true;
  }
  return false;
}

// Every point is passed in a source file under `dir`.
bool everyPointIsPassed(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<std::pair<fs::path, std::string>> sources;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    std::string ext = p.extension().string();
    if (!it->is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".def")) continue;
    if (p.filename() == "trace_points.def") continue;  // the registry itself
    std::ifstream in(p, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    sources.emplace_back(p, text.str());
  }
  if (ec || sources.empty()) {
    std::fprintf(stderr, "no source files found under %s\n", dir.string().c_str());
    return false;
  }
  bool sound = true;
  for (const vm::TracePointInfo& p : vm::kTracePoints) {
    std::string name = std::string("tp") + p.symbol;
    const fs::path* where = nullptr;
    for (const auto& [path, text] : sources)
      if (containsWord(text, name)) {
        where = &path;
        break;
      }
    if (!where) {
      std::fprintf(stderr, "trace point %s (0x%04X): passed nowhere under %s\n", name.c_str(),
                   p.location, dir.string().c_str());
      sound = false;
    }
  }
  return sound;
}

}  // namespace

int main(int argc, char** argv) {
  if (!registryIsSound()) return 1;
  if (argc >= 3 && std::strcmp(argv[1], "--sources") == 0) {
    if (!everyPointIsPassed(argv[2])) return 1;
    argc -= 2;
    argv += 2;
  }
  std::string doc = document();
  if (argc == 3 && std::strcmp(argv[1], "--check") == 0) {
    std::ifstream in(argv[2], std::ios::binary);
    std::ostringstream have;
    have << in.rdbuf();
    if (have.str() == doc) return 0;
    std::fprintf(stderr,
                 "%s is out of step with the trace-point registry; rewrite it with the "
                 "trace-points-doc target\n",
                 argv[2]);
    return 1;
  }
  if (argc == 2) {
    std::ofstream out(argv[1], std::ios::binary);
    out << doc;
    return out ? 0 : 1;
  }
  if (argc == 1) {
    std::fwrite(doc.data(), 1, doc.size(), stdout);
    return 0;
  }
  std::fprintf(stderr, "usage: trace_points_doc [--sources DIR] [OUTPUT | --check FILE]\n");
  return 2;
}
