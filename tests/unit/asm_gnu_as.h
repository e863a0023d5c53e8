// GNU as for s390 (31-bit mode) as an independent assembler for the encoding cross-checks:
// assembles a source and returns the bytes of each instruction by its offset.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace asmtest {

inline bool toolPresent(const char* tool) {
  std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

inline bool gnuAsPresent() {
  return toolPresent("s390x-linux-gnu-as") && toolPresent("s390x-linux-gnu-objdump");
}

// objdump -d lines: "   2c:\t25 14             \tldxr ..." -> offset and bytes.
inline std::map<int64_t, std::vector<uint8_t>> disassembly(const std::string& text) {
  std::map<int64_t, std::vector<uint8_t>> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    size_t colon = line.find(":\t");
    if (colon == std::string::npos) continue;
    std::string where = line.substr(0, colon);
    if (where.find_first_not_of(" 0123456789abcdef") != std::string::npos) continue;
    size_t tab = line.find('\t', colon + 2);
    std::istringstream hex(line.substr(colon + 2, tab - colon - 2));
    std::vector<uint8_t> bytes;
    std::string b;
    while (hex >> b) bytes.push_back(uint8_t(std::stoul(b, nullptr, 16)));
    out[std::stoll(where, nullptr, 16)] = bytes;
  }
  return out;
}

// Assembles `source` with GNU as; false with `errors` set when it refuses it.
inline bool gnuAssemble(const std::string& source, std::map<int64_t, std::vector<uint8_t>>& out,
                        std::string& errors) {
  auto dir = std::filesystem::temp_directory_path() / ("vmasm-gas-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "check.s") << source;
  std::string as = "s390x-linux-gnu-as -m31 -o '" + (dir / "check.o").string() + "' '" +
                   (dir / "check.s").string() + "' 2>'" + (dir / "as.err").string() + "'";
  int rc = std::system(as.c_str());
  std::ifstream err(dir / "as.err");
  errors.assign((std::istreambuf_iterator<char>(err)), {});
  bool ok = rc == 0;
  if (ok) {
    std::string dump = "s390x-linux-gnu-objdump -d '" + (dir / "check.o").string() + "' >'" +
                       (dir / "check.dis").string() + "'";
    ok = std::system(dump.c_str()) == 0;
    std::ifstream dis(dir / "check.dis");
    out = disassembly(std::string((std::istreambuf_iterator<char>(dis)), {}));
    if (!ok) errors = "objdump failed";
  }
  std::filesystem::remove_all(dir);
  return ok;
}

}  // namespace asmtest
