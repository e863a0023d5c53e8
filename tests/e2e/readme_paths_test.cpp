// The README's commands name files of the build directory (build-release/...): each of them is
// where the README says, so that a newcomer who copies a command finds the program it runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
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
  std::set<std::string> named;
  const std::regex path(R"(build-release/([A-Za-z0-9_./-]*[A-Za-z0-9_]))");
  for (auto m = std::sregex_iterator(readme.begin(), readme.end(), path);
       m != std::sregex_iterator(); ++m)
    named.insert((*m)[1].str());
  ASSERT_FALSE(named.empty()) << "the README names no file of the build";
  for (const std::string& p : named) {
    if (p.starts_with("bench/") && !VMRUN_BENCH_BUILT) continue;  // a build without benchmarks
    EXPECT_TRUE(fs::exists(build / p)) << "README names build-release/" << p;
  }
}

}  // namespace
