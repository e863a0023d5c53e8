// The exit statuses of the commands, the README's table and both --help texts say the same: the
// table of machine/exit_status.h has one row for every named status, none of them is one the
// shell gives (124-127, 128 and above), the README's table has exactly the table's values, and
// each command's --help lists every row, within 80 columns.
#include "machine/exit_status.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "process_fixture.h"

namespace vmtest {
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

// A row's value as the README writes it: "64", or "1-19 (0x01-0x13)".
std::string readmeCell(const vm::status::Row& r) {
  if (r.first == r.last) return std::to_string(r.first);
  char text[40];
  std::snprintf(text, sizeof text, "%d-%d (0x%02X-0x%02X)", r.first, r.last, r.first, r.last);
  return text;
}

std::string helpValue(const vm::status::Row& r) {
  return r.first == r.last ? std::to_string(r.first)
                           : std::to_string(r.first) + "-" + std::to_string(r.last);
}

TEST(ExitStatus, TheTableHoldsEveryStatusOnceAndNoneOfTheShells) {
  namespace st = vm::status;
  const int named[] = {
      st::kNormalEnd,       st::kCommandLineError, st::kImageRefused,    st::kImageUnreadable,
      st::kInternalError,   st::kPrinterFailed,    st::kDisplayFailed,   st::kFileNotWritten,
      st::kAssistFileError, st::kXdeciOverflow,    st::kExitStackFull,   st::kStoppedByUser,
      st::kSourceErrors,    st::kLimitMet,         st::kSelfCheckFailed, st::kNativeInterrupted};
  for (int v : named) {
    int rows = 0;
    for (const st::Row& r : st::kTable) rows += r.first == v && r.last == v;
    EXPECT_EQ(rows, 1) << "status " << v;
  }
  std::set<int> seen;
  for (const st::Row& r : st::kTable) {
    for (int v = r.first; v <= r.last; ++v) {
      EXPECT_TRUE(seen.insert(v).second) << "two rows give " << v;
      EXPECT_TRUE(v < 124) << r.name << " is " << v << ", a status the shell gives";
    }
  }
  EXPECT_TRUE(seen.count(st::kFirstProgramCheck) && seen.count(st::kLastProgramCheck));
}

TEST(ExitStatus, TheReadmeTableHasExactlyTheTablesRows) {
  std::set<std::string> documented = documentedStatuses();
  ASSERT_FALSE(documented.empty()) << "the README has no exit-status table";
  std::set<std::string> table;
  for (const vm::status::Row& r : vm::status::kTable) table.insert(readmeCell(r));
  for (const std::string& s : table) EXPECT_EQ(documented.count(s), 1u) << "no row for " << s;
  for (const std::string& s : documented)
    EXPECT_EQ(table.count(s), 1u) << "a row of no status: " << s;
}

class HelpText : public ProcessTest {};

TEST_F(HelpText, BothCommandsListEveryStatusWithin80Columns) {
  for (const char* binary : {VMRUN_BINARY, VMASM_BINARY}) {
    SCOPED_TRACE(binary);
    Outcome o = run(binary, {"--help"});
    ASSERT_EQ(o.status, 0);
    size_t list = o.out.find("Exit status:\n");
    ASSERT_NE(list, std::string::npos);
    std::istringstream lines(o.out.substr(list));
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
    for (const vm::status::Row& r : vm::status::kTable) {
      std::string value = helpValue(r);
      std::string line = "  " + value + std::string(value.size() < 6 ? 7 - value.size() : 1, ' ') +
                         r.meaning + "\n";
      EXPECT_NE(o.out.find(line), std::string::npos) << "no line for " << r.name;
    }
  }
}

}  // namespace
}  // namespace vmtest
