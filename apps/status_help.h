// The exit-status list of the commands' --help, made from the table of machine/exit_status.h.
#pragma once

#include <cstdio>
#include <string>

#include "machine/exit_status.h"

namespace vmapp {

// "Exit status:" and one line per status, each within 80 columns.
inline std::string exitStatusList() {
  std::string text = "Exit status:\n";
  for (const vm::status::Row& r : vm::status::kTable) {
    char value[16];
    if (r.first == r.last)
      std::snprintf(value, sizeof value, "%d", r.first);
    else
      std::snprintf(value, sizeof value, "%d-%d", r.first, r.last);
    char line[120];
    std::snprintf(line, sizeof line, "  %-6s %s\n", value, r.meaning);
    text += line;
  }
  return text;
}

}  // namespace vmapp
