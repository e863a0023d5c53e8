// The commands examples/README.md gives for its examples run as written (from the top of the
// clone, here a copy of its examples folder) and change nothing in it: every card and print file
// they use is named with --file, so a run writes only where the command says (/tmp/ here stands
// for a scratch folder). Each print file they write is the example's expected one.
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/process_fixture.h"

namespace vmtest {
namespace {

namespace fs = std::filesystem;

struct ReadmeCommand {
  std::string example;             // NAME.asm or NAME.jcl
  std::vector<std::string> words;  // after build-release/vmasm
};

// The rows of the README's table of commands: "| `NAME.asm` | `build-release/vmasm ...` |", a
// row that names several examples with `examples/NAME.asm` standing for each.
std::vector<ReadmeCommand> readmeCommands() {
  std::ifstream in(fs::path(EXAMPLES_DIR) / "README.md");
  std::vector<ReadmeCommand> commands;
  const std::string prefix = "`build-release/vmasm ";
  for (std::string line; std::getline(in, line);) {
    size_t at = line.find(prefix);
    if (!line.starts_with("| `") || at == std::string::npos) continue;
    std::string command = line.substr(at + prefix.size());
    command = command.substr(0, command.find('`'));
    std::vector<std::string> names;
    std::string cell = line.substr(2, line.find(" |", 2) - 2);
    for (size_t open = cell.find('`'); open != std::string::npos;
         open = cell.find('`', cell.find('`', open + 1) + 1)) {
      size_t close = cell.find('`', open + 1);
      names.push_back(cell.substr(open + 1, close - open - 1));
      if (close == std::string::npos) break;
    }
    for (const std::string& name : names) {
      ReadmeCommand c{name, {}};
      std::istringstream words(command);
      for (std::string w; words >> w;) {
        if (size_t p = w.find("NAME.asm"); p != std::string::npos) w.replace(p, 8, name);
        c.words.push_back(w);
      }
      commands.push_back(c);
    }
  }
  return commands;
}

// Every file under `folder` with its size, as one text.
std::string contents(const fs::path& folder) {
  std::string text;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    text += fs::relative(e.path(), folder).string() + " " +
            (e.is_regular_file() ? std::to_string(e.file_size()) : "dir") + "\n";
  return text;
}

using ExamplesReadme = ProcessTest;

TEST_F(ExamplesReadme, EveryCommandRunsAndChangesNothingInTheExamplesFolder) {
  std::vector<ReadmeCommand> commands = readmeCommands();
  ASSERT_GE(commands.size(), 6u) << "examples/README.md lists no commands";
  fs::copy(EXAMPLES_DIR, dir / "examples", fs::copy_options::recursive);
  fs::create_directories(dir / "out");
  const std::string before = contents(dir / "examples");
  for (const ReadmeCommand& c : commands) {
    SCOPED_TRACE(c.example);
    std::vector<std::string> args;
    std::string printFile;
    for (std::string w : c.words) {
      if (size_t p = w.find("/tmp/"); p != std::string::npos) {
        w.replace(p, 5, (dir / "out").string() + "/");
        if (w.starts_with("ASSIST.PRN=")) printFile = w.substr(11);
      }
      args.push_back(w);
    }
    Outcome o = run(VMASM_BINARY, args);
    // A course exercise may end with the program check it is about (its exit code, 1-19).
    EXPECT_TRUE(o.status >= 0 && o.status <= 19) << o.status << " " << o.err;
    std::string stem = fs::path(c.example).stem().string();
    fs::path expected = dir / "examples" / (stem + ".print");
    if (fs::exists(expected)) {
      EXPECT_FALSE(printFile.empty()) << "the command maps no print file";
      if (!printFile.empty()) {
        EXPECT_EQ(slurp(printFile), slurp(expected));
      }
    }
  }
  EXPECT_EQ(contents(dir / "examples"), before);
  // Nothing beside the examples folder and the named outputs.
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_TRUE(e.path().filename() == "examples" || e.path().filename() == "out")
        << "a command wrote " << e.path().filename();
}

}  // namespace
}  // namespace vmtest
