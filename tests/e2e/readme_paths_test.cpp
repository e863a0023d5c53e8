// The README's commands name files of the build directory (build-release/...): each of them is
// where the README says, so that a newcomer who copies a command finds the program it runs.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(Readme, TheBuildPathsItNamesExist) {
  std::ifstream in(fs::path(EXAMPLES_DIR).parent_path() / "README.md");
  std::stringstream text;
  text << in.rdbuf();
  const std::string readme = text.str();
  ASSERT_FALSE(readme.empty());
  // The build directory of these tests stands for build-release.
  const fs::path build = fs::path(VMRUN_BINARY).parent_path();
  // Each "build-release/PATH": the characters of a path, without a sentence's last period.
  const std::string prefix = "build-release/";
  auto inPath = [](char c) {
    return std::isalnum(uint8_t(c)) || c == '_' || c == '.' || c == '/' || c == '-';
  };
  std::set<std::string> named;
  for (size_t at = readme.find(prefix); at != std::string::npos; at = readme.find(prefix, at + 1)) {
    size_t end = at + prefix.size();
    while (end < readme.size() && inPath(readme[end])) ++end;
    std::string p = readme.substr(at + prefix.size(), end - at - prefix.size());
    while (!p.empty() && !std::isalnum(uint8_t(p.back())) && p.back() != '_') p.pop_back();
    if (!p.empty()) named.insert(p);
  }
  ASSERT_FALSE(named.empty()) << "the README names no file of the build";
  for (const std::string& p : named) {
    if (p.starts_with("bench/") && !VMRUN_BENCH_BUILT) continue;  // a build without benchmarks
    EXPECT_TRUE(fs::exists(build / p)) << "README names build-release/" << p;
  }
}

}  // namespace
