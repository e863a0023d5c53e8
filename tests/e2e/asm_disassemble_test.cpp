// vmasm --disassemble on the examples: each is assembled, its image disassembled, and the
// disassembly must give back every instruction of the source at its address under the same
// mnemonic (or one with the same encoding), and assemble again into the same program bytes.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "asm/instruction_table.h"
#include "asm/statement_fields.h"
#include "e2e/asm_process.h"
#include "machine/exit_status.h"
#include "machine/program_image.h"

namespace {

namespace fs = std::filesystem;

struct Line {
  std::string object;     // hex
  std::string statement;  // "LA    2,10(0,12)"
};

// The disassembly's program lines by address; false on a line that is neither a comment nor
// "AAAA  OBJECT        STATEMENT".
bool programLines(const std::string& text, std::map<unsigned, Line>& lines, std::string& bad) {
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) {
    if (l.starts_with("*")) continue;
    unsigned address = 0;
    if (l.size() < 21 || l.substr(4, 2) != "  " || l.substr(18, 2) != "  " ||
        std::sscanf(l.c_str(), "%4x", &address) != 1) {
      bad = l;
      return false;
    }
    std::string object = l.substr(6, 12);
    object.erase(object.find_last_not_of(' ') + 1);
    lines[address] = {object, l.substr(20)};
  }
  return true;
}

std::string hex(const std::vector<uint8_t>& bytes) {
  std::string s;
  char two[4];
  for (uint8_t b : bytes) {
    std::snprintf(two, sizeof two, "%02X", b);
    s += two;
  }
  return s;
}

// The moved program of an image file.
std::vector<uint8_t> programOf(const fs::path& image) {
  std::ifstream in(image, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  if (bytes.size() < vm::kHeaderSize) return {};
  const auto* h = reinterpret_cast<const uint8_t*>(bytes.data());
  unsigned source = vm::rawLe16(h + vm::header::kMoveSource);
  unsigned length = vm::rawLe16(h + vm::header::kMoveLength);
  if (source < vm::kHeader || source - vm::kHeader + length > bytes.size()) return {};
  return {h + (source - vm::kHeader), h + (source - vm::kHeader + length)};
}

class AsmDisassemble : public asmtest::AsmProcessTest,
                       public ::testing::WithParamInterface<const char*> {};

TEST_P(AsmDisassemble, GivesBackTheInstructionsOfTheSource) {
  fs::path source = fs::path(EXAMPLES_DIR) / (std::string(GetParam()) + ".asm");
  fs::path image = dir / "example.img";
  asmtest::Outcome a = vmasm({source.string(), "-o", image.string()});
  ASSERT_EQ(a.status, 0) << a.err;
  asmtest::Outcome d = vmasm({"--disassemble", image.string()});
  ASSERT_EQ(d.status, 0) << d.err;
  EXPECT_EQ(d.err, "");
  std::map<unsigned, Line> lines;
  std::string bad;
  ASSERT_TRUE(programLines(d.out, lines, bad)) << "not a disassembly line: " << bad;
  ASSERT_FALSE(lines.empty());

  // Every machine instruction of the source, at its address.
  vmasm::Assembly assembly;
  vmasm::assembleFile(source.string(), {}, assembly);
  ASSERT_TRUE(assembly.ok());
  int instructions = 0;
  for (size_t i = 0; i < assembly.statements.size(); ++i) {
    const vmasm::StatementResult& r = assembly.results[i];
    if (assembly.statements[i].comment || r.object.empty() || r.section < 0) continue;
    std::string op = vmasm::splitFields(assembly.statements[i].text).operation;
    const vmasm::Mnemonic* written = vmasm::findMnemonic(op);
    if (!written) continue;  // a constant or a directive
    ++instructions;
    unsigned address = unsigned(assembly.symbols.sections[r.section].origin + r.location);
    SCOPED_TRACE(assembly.statements[i].text);
    auto it = lines.find(address);
    ASSERT_NE(it, lines.end()) << "no line at " << std::hex << address;
    EXPECT_EQ(it->second.object, hex(r.object));
    std::string shown = vmasm::splitFields(" " + it->second.statement).operation;
    const vmasm::Mnemonic* read = vmasm::findMnemonic(shown);
    ASSERT_NE(read, nullptr) << it->second.statement;
    // The same mnemonic, or another for the same encoding (BP shown as BH, BC 15 as B).
    if (shown != op) {
      EXPECT_EQ(read->opcode, written->opcode) << it->second.statement;
      EXPECT_TRUE(read->format == vmasm::Format::kBranchRX ||
                  read->format == vmasm::Format::kBranchRR)
          << it->second.statement;
    }
  }
  EXPECT_GT(instructions, 0);

  // The statements assemble again into the same program.
  std::string again = "         START X'" + [&] {
    char a4[8];
    std::snprintf(a4, sizeof a4, "%04X", lines.begin()->first);
    return std::string(a4);
  }() + "'\n";
  for (const auto& [address, line] : lines) again += "         " + line.statement + "\n";
  again += "         END\n";
  write("again.asm", again);
  asmtest::Outcome b = vmasm({"again.asm", "-o", "again.img"});
  ASSERT_EQ(b.status, 0) << b.err << again;
  std::vector<uint8_t> program = programOf(image);
  ASSERT_FALSE(program.empty());
  EXPECT_EQ(hex(programOf(dir / "again.img")), hex(program));
}

INSTANTIATE_TEST_SUITE_P(Examples, AsmDisassemble,
                         ::testing::Values("hello", "sum", "report", "sort", "pcheck"));

using AsmDisassembleCommand = asmtest::AsmProcessTest;

TEST_F(AsmDisassembleCommand, RefusesWhatIsNoImage) {
  write("short.img", std::string(10, '\0'));
  asmtest::Outcome o = vmasm({"--disassemble", "short.img"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "vmasm: short.img: the image is shorter than its 20-byte header\n");
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(vmasm({"--disassemble", "missing.img"}).status, 1);
  for (const char* other : {"-o", "-l", "--run", "--ascii", "--direct"}) {
    SCOPED_TRACE(other);
    std::vector<std::string> args = {"--disassemble", "short.img", other};
    if (other[1] != '-') args.push_back("x.img");
    asmtest::Outcome refused = vmasm(args);
    EXPECT_EQ(refused.status, vm::status::kCommandLineError);
    EXPECT_NE(refused.err.find("vmasm: --disassemble takes an image and no other option"),
              std::string::npos)
        << refused.err;
  }
}

}  // namespace
