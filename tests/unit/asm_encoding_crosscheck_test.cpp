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
#include "asm/disassembler.h"
#include "asm/instruction_table.h"
#include "asm_gnu_as.h"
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

TEST(AsmEncodingCrossCheck, EveryMnemonicEncodesAsGnuAsEncodesIt) {
  if (!asmtest::gnuAsPresent())
    GTEST_SKIP() << "GNU as for s390 is not installed (apt-get install binutils-s390x-linux-gnu):"
                    " instruction encodings NOT cross-checked";
  std::vector<Sample> samples = assembleSamples(true);
  ASSERT_FALSE(samples.empty());

  std::ostringstream s;
  for (const vmasm::Mnemonic& m : vmasm::allMnemonics()) {
    if (kNotInGnuAs.count(std::string(m.name))) continue;
    s << " " << lowerCase(std::string(m.name)) << " " << sampleOperands(m.format) << "\n";
  }
  std::map<int64_t, std::vector<uint8_t>> gnu;
  std::string asErrors;
  ASSERT_TRUE(asmtest::gnuAssemble(s.str(), gnu, asErrors)) << "GNU as refused the samples:\n"
                                                            << asErrors;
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

// The machine instructions the library macros generate, read back by vmasm's disassembler into
// explicit operands, assembled again by GNU as and compared byte for byte.
TEST(AsmEncodingCrossCheck, TheLibraryMacrosGenerateWhatGnuAsEncodes) {
  if (!asmtest::gnuAsPresent())
    GTEST_SKIP() << "GNU as for s390 is not installed: macro expansions NOT cross-checked";
  vmasm::Assembly a;
  vmasm::assemble("lib.asm",
                  "P CSECT\n USING P,12\n SAVE (14,12),,*\n SAVE (2,4)\n SAVE (5)\n"
                  " GETMAIN R,LV=100\n GETMAIN RC,LV=(3)\n GETMAIN RU,LV=5000\n"
                  " FREEMAIN R,LV=(4),A=(1)\n FREEMAIN RC,LV=40,A=AREA\n"
                  " RETURN (14,12),T,RC=4\n RETURN (14,12),RC=(15)\n RETURN (2,12)\n"
                  " RETURN (7)\nAREA DS F\n END\n",
                  {}, a);
  ASSERT_TRUE(a.ok());
  std::ostringstream gnuSource;
  std::vector<std::vector<uint8_t>> ours;
  for (size_t i = 0; i < a.statements.size(); ++i) {
    const std::vector<uint8_t>& object = a.results[i].object;
    if (!a.statements[i].generated || object.empty()) continue;
    vmasm::DecodedInstruction d = vmasm::decodeInstruction(object, 0, false);
    if (d.length != int(object.size())) continue;  // a constant
    std::string operands = d.operands;
    for (size_t q; (q = operands.find("X'")) != std::string::npos;) {
      size_t close = operands.find('\'', q + 2);
      operands = operands.substr(0, q) + "0x" + operands.substr(q + 2, close - q - 2) +
                 operands.substr(close + 1);
    }
    gnuSource << " " << lowerCase(d.mnemonic) << " " << operands << "\n";
    ours.push_back(object);
  }
  ASSERT_GE(ours.size(), 30u);
  std::map<int64_t, std::vector<uint8_t>> gnu;
  std::string errors;
  ASSERT_TRUE(asmtest::gnuAssemble(gnuSource.str(), gnu, errors)) << errors << "\n"
                                                                  << gnuSource.str();
  ASSERT_EQ(gnu.size(), ours.size());
  size_t k = 0;
  for (const auto& [offset, bytes] : gnu) EXPECT_EQ(bytes, ours[k++]) << "instruction " << k;
}

}  // namespace
