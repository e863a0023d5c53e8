// Fails when an include under src/ goes against the include directions of layer_rules.cpp:
// `layer_check SRC_DIR` lists every breach and exits with 1, or exits with 0.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "layer_rules.h"

namespace {

// The path of a line's #include "...", or empty.
std::string quotedInclude(std::string_view line) {
  // Shortens the captured view itself, so blanks are accepted before the #, after it and after the
  // word include.
  auto skipBlanks = [&] {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  };
  skipBlanks();
  if (line.empty() || line.front() != '#') return {};
  line.remove_prefix(1);
  skipBlanks();
  if (!line.starts_with("include")) return {};
  line.remove_prefix(7);
  skipBlanks();
  // Angle-bracket includes and words such as include_next end here, as the next character is no
  // quote.
  if (line.empty() || line.front() != '"') return {};
  line.remove_prefix(1);
  size_t end = line.find('"');
  return end == std::string_view::npos ? std::string() : std::string(line.substr(0, end));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: layer_check SRC_DIR\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path root = argv[1];
  std::error_code ec;
  std::vector<std::string> folders;
  std::vector<layers::Include> includes;
  for (const fs::directory_entry& e : fs::directory_iterator(root, ec))
    if (e.is_directory()) folders.push_back(e.path().filename().string());
  // Stepping by hand with increment(ec) reports an error in ec instead of throwing; the loop then
  // ends and the check below turns it into exit code 2.
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::string ext = it->path().extension().string();
    if (ext != ".h" && ext != ".cpp" && ext != ".def") continue;
    // layers::check takes the text before the first '/' as the folder, so the path must be
    // relative to root and use forward slashes.
    std::string file = fs::relative(it->path(), root).generic_string();
    std::ifstream in(it->path());
    std::string line;
    while (std::getline(in, line))
      if (std::string included = quotedInclude(line); !included.empty())
        includes.push_back({file, included});
  }
  // A tree read in part must not count as sound. If listing root failed, the second iterator may
  // have overwritten ec, but folders is then empty.
  if (ec || folders.empty()) {
    std::fprintf(stderr, "layer_check: cannot read %s\n", root.c_str());
    return 2;
  }
  std::vector<std::string> breaches = layers::check(layers::units(), folders, includes);
  for (const std::string& b : breaches) std::fprintf(stderr, "layer_check: %s\n", b.c_str());
  std::printf("%zu includes checked in %zu folders: %zu breaches\n", includes.size(),
              folders.size(), breaches.size());
  return breaches.empty() ? 0 : 1;
}
