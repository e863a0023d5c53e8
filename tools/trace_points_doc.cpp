// Writes docs/trace-points.md from the trace-point registry, or (--check FILE) fails when FILE
// is out of step with it. The registry's own rules are checked too: three-character IDs and
// distinct locations from 0x8000 up.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "debugger/trace_points.h"

namespace {

std::string document() {
  std::ostringstream out;
  out << "# Trace points\n\n"
         "Every trace point the run-time passes: its location (a fixed 16-bit value of its own,\n"
         "recorded in the trace table), its three-character trace ID (blanks shown as they are\n"
         "inside the quotes) and the routine that passes it. A 370 program's own trace points\n"
         "(SVC 9) are not listed: their location is the address of their ID in storage.\n\n"
         "This file is generated from `src/debugger/trace_points.def`; do not edit it by hand.\n"
         "After changing the registry, rewrite it with `ninja -C build-release trace-points-doc`\n"
         "(the test `trace_points_doc` fails while the two are out of step).\n\n"
         "| Location | ID | Routine |\n"
         "|---|---|---|\n";
  char line[160];
  for (const vm::TracePointInfo& p : vm::kTracePoints) {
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

}  // namespace

int main(int argc, char** argv) {
  if (!registryIsSound()) return 1;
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
  std::fprintf(stderr, "usage: trace_points_doc [OUTPUT | --check FILE]\n");
  return 2;
}
