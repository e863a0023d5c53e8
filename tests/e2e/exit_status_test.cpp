// The exit statuses the commands end with are the ones the README's table documents: every
// status of vm::status has its row, under the number the table gives it, so that a changed
// value or a status left out of the documentation fails here.
#include "runtime/exit_status.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

// The first cells of the rows of the README's "Exit status" table.
std::set<std::string> documentedStatuses() {
  std::ifstream in(std::filesystem::path(EXAMPLES_DIR).parent_path() / "README.md");
  std::set<std::string> statuses;
  bool inTable = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("#")) inTable = line == "### Exit status";
    if (!inTable || !line.starts_with("| ")) continue;
    std::string cell = line.substr(2, line.find(" |", 2) - 2);
    if (cell != "Status") statuses.insert(cell);
  }
  return statuses;
}

std::string programCheckRange() {
  char text[40];
  std::snprintf(text, sizeof text, "%d-%d (0x%02X-0x%02X)", vm::status::kFirstProgramCheck,
                vm::status::kLastProgramCheck, vm::status::kFirstProgramCheck,
                vm::status::kLastProgramCheck);
  return text;
}

TEST(ExitStatus, EveryStatusIsDocumentedUnderItsNumber) {
  std::set<std::string> documented = documentedStatuses();
  ASSERT_FALSE(documented.empty()) << "the README has no exit-status table";
  for (const std::string& status :
       {std::to_string(vm::status::kNormalEnd), programCheckRange(),
        std::to_string(vm::status::kAssistFileError), std::to_string(vm::status::kXdeciOverflow),
        std::to_string(vm::status::kExitStackFull), std::to_string(vm::status::kStoppedByUser),
        std::to_string(vm::status::kSourceErrors), std::to_string(vm::status::kInternalError),
        std::to_string(vm::status::kPrinterFailed), std::to_string(vm::status::kDisplayFailed),
        std::to_string(vm::status::kCommandLineError),
        std::to_string(vm::status::kSelfCheckFailed)})
    EXPECT_EQ(documented.count(status), 1u) << "no row for status " << status;
}

}  // namespace
