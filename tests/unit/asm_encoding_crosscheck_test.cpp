// Every mnemonic the assembler knows, assembled by vmasm and by an independent assembler, GNU as
// for s390 in 31-bit mode (Debian's binutils-s390x-linux-gnu), and the bytes compared. The few
// that GNU as does not know (System/370 channel I/O, SSK/ISK, the ASSIST instructions) are
// compared with their encodings in the Principles of Operation and the ASSIST formats.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "asm/instruction_table.h"
#include "asm_sample_operands.h"

namespace {

using asmtest::sampleOperands;

// Encodings GNU as cannot give: from the Principles of Operation (System/370) and the ASSIST
// instruction formats, for the sample operands above.
const std::map<std::string, std::vector<uint8_t>> kNotInGnuAs = {
    {"SSK", {0x08, 0x48}},
    {"ISK", {0x09, 0x48}},
    {"WRD", {0x84, 0xC8, 0x70, 0x64}},
    {"RDD", {0x85, 0xC8, 0x70, 0x64}},
    {"SIO", {0x9C, 0x00, 0x70, 0x64}},
    {"SIOF", {0x9C, 0x01, 0x70, 0x64}},
    {"RIO", {0x9C, 0x02, 0x70, 0x64}},
    {"TIO", {0x9D, 0x00, 0x70, 0x64}},
    {"CLRIO", {0x9D, 0x01, 0x70, 0x64}},
    {"HIO", {0x9E, 0x00, 0x70, 0x64}},
    {"HDV", {0x9E, 0x01, 0x70, 0x64}},
    {"TCH", {0x9F, 0x00, 0x70, 0x64}},
    {"CLRCH", {0x9F, 0x01, 0x70, 0x64}},
    {"CONCS", {0xB2, 0x00, 0x70, 0x64}},
    {"DISCS", {0xB2, 0x01, 0x70, 0x64}},
    {"STIDC", {0xB2, 0x03, 0x70, 0x64}},
    {"RRB", {0xB2, 0x13, 0x70, 0x64}},
    {"XREAD", {0xE2, 0x00, 0x70, 0x64, 0x00, 0x50}},
    {"XPRNT", {0xE2, 0x01, 0x70, 0x64, 0x00, 0x50}},
    {"XFI", {0xE2, 0x02, 0x70, 0x64, 0x00, 0x00}},
    {"XFO", {0xE2, 0x03, 0x70, 0x64, 0x00, 0x00}},
    {"XDUMP", {0xE2, 0x04, 0x70, 0x64, 0x00, 0x20}},
    {"XDECO", {0x52, 0x46, 0x70, 0x64}},
    {"XDECI", {0x53, 0x46, 0x70, 0x64}},
};

struct Sample {
  std::string mnemonic;
  int64_t offset;
  std::vector<uint8_t> bytes;  // as vmasm assembled them
};

// Assembles one sample of every mnemonic; returns them with their offsets in the program.
std::vector<Sample> assembleSamples(bool gnuKnown) {
  std::string source = "CHECK    CSECT\n";
  std::vector<std::string> names;
  for (const vmasm::Mnemonic& m : vmasm::allMnemonics()) {
    if (kNotInGnuAs.count(std::string(m.name)) == size_t(gnuKnown)) continue;
    source += "         " + std::string(m.name) + " " + sampleOperands(m.format) + "\n";
    names.emplace_back(m.name);
  }
  source += "         END\n";
  vmasm::Assembly a;
  vmasm::assemble("check.asm", source, {}, a);
  for (const auto& d : a.diagnostics.items) ADD_FAILURE() << a.diagnostics.format(d);
  std::vector<Sample> out;
  size_t n = 0;
  for (size_t i = 0; i < a.results.size(); ++i) {
    const vmasm::StatementResult& r = a.results[i];
    if (r.object.empty()) continue;
    out.push_back({names.at(n++), r.location, r.object});
  }
  EXPECT_EQ(n, names.size());
  return out;
}

std::string lowerCase(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// objdump -d lines: "   2c:\t25 14             \tldxr ..." -> offset and bytes.
std::map<int64_t, std::vector<uint8_t>> disassembly(const std::string& text) {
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

bool toolPresent(const char* tool) {
  std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

TEST(AsmEncodingCrossCheck, EveryMnemonicEncodesAsGnuAsEncodesIt) {
  if (!toolPresent("s390x-linux-gnu-as") || !toolPresent("s390x-linux-gnu-objdump"))
    GTEST_SKIP() << "GNU as for s390 is not installed (apt-get install binutils-s390x-linux-gnu):"
                    " instruction encodings NOT cross-checked";
  std::vector<Sample> samples = assembleSamples(true);
  ASSERT_FALSE(samples.empty());

  auto dir = std::filesystem::temp_directory_path() / ("vmasm-gas-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    std::ofstream s(dir / "check.s");
    for (const vmasm::Mnemonic& m : vmasm::allMnemonics()) {
      if (kNotInGnuAs.count(std::string(m.name))) continue;
      s << " " << lowerCase(std::string(m.name)) << " " << sampleOperands(m.format) << "\n";
    }
  }
  std::string as = "s390x-linux-gnu-as -m31 -o '" + (dir / "check.o").string() + "' '" +
                   (dir / "check.s").string() + "' 2>'" + (dir / "as.err").string() + "'";
  int rc = std::system(as.c_str());
  std::ifstream errors(dir / "as.err");
  std::string asErrors((std::istreambuf_iterator<char>(errors)), {});
  ASSERT_EQ(rc, 0) << "GNU as refused the samples:\n" << asErrors;
  std::string dump = "s390x-linux-gnu-objdump -d '" + (dir / "check.o").string() + "' >'" +
                     (dir / "check.dis").string() + "'";
  ASSERT_EQ(std::system(dump.c_str()), 0);
  std::ifstream dis(dir / "check.dis");
  std::string text((std::istreambuf_iterator<char>(dis)), {});
  std::filesystem::remove_all(dir);

  auto gnu = disassembly(text);
  for (const Sample& s : samples) {
    auto it = gnu.find(s.offset);
    ASSERT_NE(it, gnu.end()) << s.mnemonic << ": no GNU instruction at offset " << s.offset;
    EXPECT_EQ(s.bytes, it->second)
        << s.mnemonic << " " << sampleOperands(vmasm::findMnemonic(s.mnemonic)->format);
  }
}

TEST(AsmEncodingCrossCheck, MnemonicsGnuAsLacksEncodeAsTheirFormatsSay) {
  std::vector<Sample> samples = assembleSamples(false);
  ASSERT_EQ(samples.size(), kNotInGnuAs.size());
  for (const Sample& s : samples) EXPECT_EQ(s.bytes, kNotInGnuAs.at(s.mnemonic)) << s.mnemonic;
}

}  // namespace
