// The documents agree with the commands: the options and exit statuses that the manual pages,
// the README's and docs/services.md's status tables and the bash completions give are the ones
// `vmrun --help` and `vmasm --help` list; the help texts fit 80 columns; the manual pages are
// clean roff (groff -man -ww -z reports nothing).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = fs::path(EXAMPLES_DIR).parent_path();

// What `command` writes on standard output (standard error dropped).
std::string output(const std::string& command) {
  std::string text;
  if (std::FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r")) {
    char block[4096];
    for (size_t n; (n = std::fread(block, 1, sizeof block, p)) > 0;) text.append(block, n);
    ::pclose(p);
  }
  return text;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> all;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) all.push_back(line);
  return all;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// "\-" (roff's minus) as "-".
std::string unescaped(std::string text) {
  for (size_t at; (at = text.find("\\-")) != std::string::npos;) text.erase(at, 1);
  return text;
}

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The option words of `text`: "-x" or "--word-word", each starting a word.
std::set<std::string> optionWords(const std::string& text) {
  std::set<std::string> words;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '-' ||
        (i > 0 && (isLetter(text[i - 1]) || isDigit(text[i - 1]) || text[i - 1] == '-')))
      continue;
    size_t j = i + 1 < text.size() && text[i + 1] == '-' ? i + 2 : i + 1;
    if (j >= text.size() || !isLetter(text[j])) continue;
    size_t k = j;
    while (k < text.size() && (isLetter(text[k]) || text[k] == '-')) ++k;
    if (j == i + 1 && k > j + 1) continue;  // "-word" is prose, not an option
    words.insert(text.substr(i, k - i));
    i = k;
  }
  return words;
}

// A status at the start of `text` ("117", "1-19"), followed by `end`; "" when there is none.
std::string leadingStatus(const std::string& text, const std::string& end) {
  size_t i = 0;
  while (i < text.size() && isDigit(text[i])) ++i;
  if (i == 0) return "";
  if (i < text.size() && text[i] == '-' && i + 1 < text.size() && isDigit(text[i + 1])) {
    ++i;
    while (i < text.size() && isDigit(text[i])) ++i;
  }
  return text.compare(i, end.size(), end) == 0 || (end.empty() && i == text.size())
             ? text.substr(0, i)
             : "";
}

// The options a help text lists: the words that begin its option lines ("  -q, --quiet  ...").
std::set<std::string> helpOptions(const std::string& help) {
  std::set<std::string> options;
  for (const std::string& line : lines(help))
    if (line.starts_with("  -"))
      for (const std::string& o : optionWords(line.substr(0, 22))) options.insert(o);
  return options;
}

// The statuses a help text lists, one a line ("  117    ...").
std::set<std::string> helpStatuses(const std::string& help) {
  std::set<std::string> statuses;
  for (const std::string& line : lines(help))
    if (line.starts_with("  "))
      if (std::string s = leadingStatus(line.substr(2), " "); !s.empty()) statuses.insert(s);
  return statuses;
}

// A manual page's section `name`, from its .SH line to the next.
std::string manSection(const std::string& page, const std::string& name) {
  size_t from = page.find(".SH " + name + "\n");
  if (from == std::string::npos) return "";
  size_t to = page.find("\n.SH ", from + 1);
  return page.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// The options a manual page's OPTIONS section describes (the lines after .TP).
std::set<std::string> manOptions(const std::string& page) {
  std::set<std::string> options;
  std::vector<std::string> all = lines(manSection(page, "OPTIONS"));
  for (size_t i = 0; i + 1 < all.size(); ++i)
    if (all[i] == ".TP")
      for (const std::string& o : optionWords(unescaped(all[i + 1]))) options.insert(o);
  return options;
}

// The statuses of a manual page's EXIT STATUS section (".TP" then ".B 117").
std::set<std::string> manStatuses(const std::string& page) {
  std::set<std::string> statuses;
  std::vector<std::string> all = lines(unescaped(manSection(page, "EXIT STATUS")));
  for (size_t i = 0; i + 1 < all.size(); ++i)
    if (all[i] == ".TP" && all[i + 1].starts_with(".B "))
      if (std::string s = leadingStatus(all[i + 1].substr(3), ""); !s.empty()) statuses.insert(s);
  return statuses;
}

// The first cells of a Markdown table's rows under the heading `heading`, as their leading
// number or range ("1-19 (0x01-0x13)" is 1-19).
std::set<std::string> tableStatuses(const fs::path& document, const std::string& heading) {
  std::set<std::string> statuses;
  bool in = false;
  for (const std::string& line : lines(slurp(document))) {
    if (line.starts_with("#")) in = line == heading;
    if (in && line.starts_with("| "))
      if (std::string s = leadingStatus(line.substr(2), " "); !s.empty()) statuses.insert(s);
  }
  return statuses;
}

struct Command {
  const char* name;
  const char* binary;
};
const Command kCommands[] = {{"vmrun", VMRUN_BINARY}, {"vmasm", VMASM_BINARY}};

std::string join(const std::set<std::string>& words) {
  std::string s;
  for (const std::string& w : words) s += w + " ";
  return s;
}

TEST(DocsAgree, HelpTextsFitEightyColumnsAndListTheirStatuses) {
  for (const Command& c : kCommands) {
    std::string help = output(std::string(c.binary) + " --help");
    ASSERT_FALSE(help.empty()) << c.name;
    for (const std::string& line : lines(help))
      EXPECT_LE(line.size(), 80u) << c.name << ": " << line;
    EXPECT_FALSE(helpStatuses(help).empty()) << c.name;
    EXPECT_TRUE(helpOptions(help).count("-h")) << c.name;
  }
}

TEST(DocsAgree, ManualPagesDescribeTheOptionsAndStatusesOfTheHelp) {
  for (const Command& c : kCommands) {
    std::string help = output(std::string(c.binary) + " --help");
    std::string page = slurp(kSourceDir / "man" / (std::string(c.name) + ".1"));
    ASSERT_FALSE(page.empty()) << c.name;
    EXPECT_EQ(join(manOptions(page)), join(helpOptions(help))) << c.name << ".1";
    EXPECT_EQ(join(manStatuses(page)), join(helpStatuses(help))) << c.name << ".1";
  }
}

TEST(DocsAgree, ManualPagesAreCleanRoff) {
  if (output("command -v groff").empty()) GTEST_SKIP() << "groff is not installed";
  for (const Command& c : kCommands) {
    fs::path page = kSourceDir / "man" / (std::string(c.name) + ".1");
    EXPECT_EQ(output("groff -man -ww -z " + page.string() + " 2>&1"), "") << page;
  }
}

// The README's table and docs/services.md's are the same as vmrun's list.
TEST(DocsAgree, TheStatusTablesAreTheHelpsList) {
  std::string help = output(std::string(VMRUN_BINARY) + " --help");
  std::string listed = join(helpStatuses(help));
  EXPECT_EQ(join(tableStatuses(kSourceDir / "README.md", "### Exit status")), listed);
  EXPECT_EQ(join(tableStatuses(kSourceDir / "docs" / "services.md", "## Exit statuses")), listed);
}

// The completions offer what the help lists: an option's prefix completes to the options that
// begin with it, and after vmasm's "--" the words are vmrun's.
TEST(DocsAgree, BashCompletionsOfferTheOptionsOfTheHelp) {
  if (output("command -v bash").empty()) GTEST_SKIP() << "bash is not installed";
  struct Case {
    std::string words;  // the command line up to the cursor, the last word the one completed
    std::string offered;
  };
  const std::string vmrun = VMRUN_BINARY, vmasm = VMASM_BINARY;
  const Case cases[] = {
      {vmrun + " --d", "--dir --drive"},
      {vmrun + " --po", "--port-log"},
      {vmrun + " --pri", "--printer --printout --printout-form"},
      {vmrun + " -q", "-q"},
      {vmasm + " --d", "--debug --direct --disassemble"},
      {vmasm + " -", join(helpOptions(output(vmasm + " --help")))},
      {vmasm + " --run x.asm -- --f", "--file"},
  };
  fs::path completions = kSourceDir / "completion";
  for (const Case& c : cases) {
    std::string script = ". '" + (completions / "vmrun").string() + "'; . '" +
                         (completions / "vmasm").string() + "'; COMP_WORDS=(" + c.words +
                         "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
                         "_${COMP_WORDS[0]##*/}; printf '%s\\n' \"${COMPREPLY[@]}\" | sort";
    fs::path file = fs::temp_directory_path() / ("vmrun-completion-" + std::to_string(::getpid()));
    std::ofstream(file) << script << "\n";
    std::string offered;
    for (const std::string& w : lines(output("bash " + file.string()))) offered += w + " ";
    fs::remove(file);
    std::set<std::string> expected;
    std::istringstream words(c.offered);
    for (std::string w; words >> w;) expected.insert(w);
    EXPECT_EQ(offered, join(expected)) << c.words;
  }
}

}  // namespace

namespace {

// The README's command lines: its synopses ("    vmrun [--dir DIR] ...", and the lines that
// continue them) name only options the help lists, and it names every option the help lists.
TEST(DocsAgree, TheReadmesCommandLinesAreTheHelps) {
  std::string readme = slurp(kSourceDir / "README.md");
  std::set<std::string> named = optionWords(readme);
  for (const Command& c : kCommands) {
    std::set<std::string> listed = helpOptions(output(std::string(c.binary) + " --help"));
    std::string synopses;
    bool continued = false;
    for (const std::string& line : lines(readme)) {
      bool starts = line.starts_with("    " + std::string(c.name) + " ");
      continued = starts || (continued && line.starts_with("          "));
      if (continued) synopses += line + "\n";
    }
    ASSERT_FALSE(synopses.empty()) << "the README has no synopsis of " << c.name;
    for (const std::string& o : optionWords(synopses))
      EXPECT_TRUE(listed.count(o)) << c.name << " " << o << " is in the README, not in --help";
    for (const std::string& o : listed)
      EXPECT_TRUE(named.count(o)) << c.name << " " << o << " is in --help, not in the README";
  }
}

}  // namespace
