// The disassembler: one instruction of each format decoded to the statement vmasm reads, the
// bytes that do not decode, every mnemonic's encoding read back and assembled again to the same
// bytes, and the lines of a program image.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asm/assembler.h"
#include "asm/disassembler.h"
#include "asm/instruction_table.h"
#include "asm_sample_operands.h"
#include "machine/program_image.h"

namespace {

using vmasm::Format;

std::vector<uint8_t> assembledBytes(const std::string& statement, bool direct) {
  vmasm::Assembly a;
  vmasm::AssemblyOptions options;
  options.direct = direct;
  vmasm::assemble("check.asm", "CHECK    CSECT\n         " + statement + "\n         END\n",
                  options, a);
  std::string errors;
  for (const auto& d : a.diagnostics.items) errors += a.diagnostics.format(d) + "\n";
  EXPECT_TRUE(a.ok()) << statement << "\n" << errors;
  for (const auto& r : a.results)
    if (!r.object.empty()) return r.object;
  return {};
}

TEST(Disassembler, DecodesOneInstructionOfEachFormat) {
  struct Case {
    std::vector<uint8_t> bytes;
    bool direct;
    const char* text;
  } cases[] = {
      {{0x05, 0xC0}, false, "BALR  12,0"},                                    // RR
      {{0x04, 0x30}, false, "SPM   3"},                                       // RR1
      {{0x0A, 0xD1}, false, "SVC   209"},                                     // RRI
      {{0x41, 0x25, 0xC0, 0x0A}, false, "LA    2,10(5,12)"},                  // RX
      {{0x98, 0x2B, 0xD1, 0x04}, false, "LM    2,11,260(13)"},                // RS
      {{0x8B, 0x60, 0x70, 0x03}, false, "SLA   6,3(7)"},                      // RS2
      {{0x92, 0x5B, 0x3F, 0xFF}, false, "MVI   4095(3),X'5B'"},               // SI
      {{0x93, 0x00, 0x80, 0x10}, false, "TS    16(8)"},                       // S, one byte
      {{0xB2, 0x05, 0x90, 0x20}, false, "STCK  32(9)"},                       // S, two bytes
      {{0xB2, 0x0B, 0x00, 0x00}, false, "IPK"},                               // S0
      {{0xB2, 0x21, 0x00, 0x4A}, false, "IPTE  4,10"},                        // RRE
      {{0xB2, 0x22, 0x00, 0x70}, false, "IPM   7"},                           // RRE1
      {{0xD2, 0x07, 0x30, 0x01, 0x40, 0x02}, false, "MVC   1(8,3),2(4)"},     // SS1
      {{0xF8, 0x52, 0x30, 0x01, 0x40, 0x02}, false, "ZAP   1(6,3),2(3,4)"},   // SS2
      {{0xF0, 0x35, 0x30, 0x01, 0x00, 0x3D}, false, "SRP   1(4,3),61(0),5"},  // SRP
      {{0xDA, 0x12, 0x30, 0x01, 0x40, 0x02}, false, "MVCP  1(1,3),2(4),2"},   // SSR
      {{0xE5, 0x01, 0x30, 0x01, 0x40, 0x02}, false, "TPROT 1(3),2(4)"},       // SSE
      {{0xE2, 0x01, 0x30, 0x01, 0x00, 0x85}, false, "XPRNT 1(3),133"},        // ASSIST I/O
      {{0xE2, 0x04, 0x30, 0x01, 0x00, 0x20}, false, "XDUMP 1(3),32"},         // ASSIST dump
      {{0xE2, 0x04, 0x00, 0x00, 0x00, 0x00}, false, "XDUMP"},                 // registers only
      {{0xE2, 0x02, 0x30, 0x01, 0x00, 0x00}, false, "XFI   1(3)"},            // ASSIST name
      // BC and BCR: the extended mnemonic of the mask, the plain one where none has it
      {{0x47, 0xF0, 0xF0, 0x10}, false, "B     16(0,15)"},
      {{0x47, 0x73, 0xF0, 0x10}, false, "BNE   16(3,15)"},
      {{0x47, 0x30, 0xF0, 0x10}, false, "BC    3,16(0,15)"},
      {{0x07, 0xFE}, false, "BR    14"},
      {{0x07, 0x00}, false, "NOPR  0"},
      {{0x07, 0x6E}, false, "BCR   6,14"},
      // Direct addresses, low byte first, and an RX index in parentheses
      {{0x41, 0x20, 0x0C, 0x02}, true, "LA    2,X'020C'"},
      {{0x41, 0x25, 0x0C, 0x02}, true, "LA    2,X'020C'(5)"},
      {{0xD2, 0x07, 0x00, 0x30, 0x10, 0x30}, true, "MVC   X'3000'(8),X'3010'"},
      {{0xE2, 0x01, 0x00, 0x30, 0x85, 0x00}, true, "XPRNT X'3000',133"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    vmasm::DecodedInstruction d = vmasm::decodeInstruction(c.bytes, 0, c.direct);
    EXPECT_EQ(d.length, int(c.bytes.size()));
    EXPECT_EQ(vmasm::instructionText(c.bytes, 0, c.direct), c.text);
    // And vmasm reads the statement back into the same bytes.
    EXPECT_EQ(assembledBytes(c.text, c.direct), c.bytes);
  }
}

TEST(Disassembler, BytesThatDoNotDecodeAreAConstant) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    size_t at;
    const char* text;
  } cases[] = {
      {"no instruction has the opcode", {0x00, 0x00}, 0, "DC    X'00'"},
      {"no instruction has the second byte", {0xB2, 0x40, 0x00, 0x00}, 0, "DC    X'B2'"},
      {"past the end", {0xD2, 0x07, 0x30, 0x01, 0x40}, 0, "DC    X'D2'"},
      {"at an odd address", {0x00, 0x05, 0xC0}, 1, "DC    X'05'"},
      {"the zero byte of an S instruction", {0x93, 0x01, 0x80, 0x10}, 0, "DC    X'93'"},
      {"the R3 field of a shift", {0x8B, 0x61, 0x70, 0x03}, 0, "DC    X'8B'"},
      {"the low half of SPM's byte", {0x04, 0x31}, 0, "DC    X'04'"},
      {"the zero byte of an RRE instruction", {0xB2, 0x21, 0x01, 0x4A}, 0, "DC    X'B2'"},
      {"the operand fields of an S0 instruction", {0xB2, 0x0B, 0x00, 0x01}, 0, "DC    X'B2'"},
      {"a base in XPRNT's length", {0xE2, 0x01, 0x30, 0x01, 0x10, 0x85}, 0, "DC    X'E2'"},
      {"the second field of XFI", {0xE2, 0x02, 0x30, 0x01, 0x00, 0x01}, 0, "DC    X'E2'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(vmasm::decodeInstruction(c.bytes, c.at, false).length, 0);
    EXPECT_EQ(vmasm::instructionText(c.bytes, c.at, false), c.text);
  }
}

TEST(Disassembler, EveryMnemonicReadsBackAsItWasWritten) {
  for (const vmasm::Mnemonic& m : vmasm::allMnemonics()) {
    std::string written = std::string(m.name) + " " + asmtest::sampleOperands(m.format);
    SCOPED_TRACE(written);
    std::vector<uint8_t> bytes = assembledBytes(written, false);
    ASSERT_EQ(bytes.size(), size_t(vmasm::instructionLength(m.format)));
    vmasm::DecodedInstruction d = vmasm::decodeInstruction(bytes, 0, false);
    ASSERT_EQ(d.length, int(bytes.size()));
    // BC and BCR read back under the extended mnemonic of their mask where it has one, and
    // the extended mnemonics that share a mask (BH and BP, ...) as the first of them.
    const vmasm::Mnemonic* read = vmasm::findMnemonic(d.mnemonic);
    ASSERT_NE(read, nullptr) << d.mnemonic;
    EXPECT_EQ(read->opcode, m.opcode);
    bool alias = m.format == Format::kBranchRX || m.format == Format::kBranchRR;
    if (alias) {
      EXPECT_EQ(read->extra, m.extra);
    } else if (m.name != "BC" && m.name != "BCR") {
      EXPECT_EQ(d.mnemonic, m.name);
    }
    EXPECT_EQ(assembledBytes(d.mnemonic + " " + d.operands, false), bytes);
  }
}

TEST(Disassembler, AnImageShowsItsHeaderAndTheMovedProgram) {
  // BALR 12,0; SVC 0; then a byte that is no instruction and a BC cut off by the end of the
  // program, on one line.
  const std::vector<uint8_t> program = {0x05, 0xC0, 0x0A, 0x00, 0xFF, 0x00, 0x47, 0xF0};
  vm::ImageOptions o;
  o.ebcdicConsole = 1;
  o.target = 0x0400;
  o.entry = 0x0402;
  std::vector<uint8_t> image = vm::makeImage(o, program);
  std::string text, error;
  ASSERT_TRUE(vmasm::disassembleImage(image, text, error)) << error;
  EXPECT_EQ(text,
            "* Program image of 28 bytes at 0100\n"
            "* Jump E9FD7E, directAddressing 0, debugAtStart 0, ebcdicConsole 1\n"
            "* moveTarget 0400, entryAddress 0402, moveSource 0114, moveLength 0008\n"
            "0400  05C0          BALR  12,0\n"
            "0402  0A00          SVC   0\n"
            "0404  FF0047F0      DC    X'FF0047F0'\n");
}

TEST(Disassembler, WithoutAMoveTheProgramIsShownWhereTheImagePlacesIt) {
  std::vector<uint8_t> image = vm::makeImage({}, std::vector<uint8_t>{0x05, 0xC0, 0x0A, 0x00});
  vm::rawPutLe16(&image[vm::header::kMoveLength], 0);
  vm::rawPutLe16(&image[vm::header::kMoveTarget], 0x0400);  // not used: nothing is moved
  std::string text, error;
  ASSERT_TRUE(vmasm::disassembleImage(image, text, error)) << error;
  EXPECT_NE(
      text.find("moveLength 0000\n0114  05C0          BALR  12,0\n0116  0A00          SVC   0\n"),
      std::string::npos)
      << text;
}

TEST(Disassembler, AnOverlappingMoveRepeatsBytesAsStartUpDoes) {
  // Source 0x0114, target 0x0116, 4 bytes moved upward a byte at a time: the first two bytes
  // are copied again onto the third and fourth before these are read.
  std::vector<uint8_t> image = vm::makeImage({}, std::vector<uint8_t>{0x05, 0xC0, 0x0A, 0x00});
  vm::rawPutLe16(&image[vm::header::kMoveTarget], 0x0116);
  std::string text, error;
  ASSERT_TRUE(vmasm::disassembleImage(image, text, error)) << error;
  EXPECT_NE(text.find("0116  05C0          BALR  12,0\n0118  05C0          BALR  12,0\n"),
            std::string::npos)
      << text;
}

TEST(Disassembler, ImagesItCannotShowAreRefused) {
  std::vector<uint8_t> image = vm::makeImage({}, std::vector<uint8_t>{0x05, 0xC0});
  std::string text, error;
  EXPECT_FALSE(vmasm::disassembleImage(std::vector<uint8_t>(image.begin(), image.begin() + 19),
                                       text, error));
  EXPECT_EQ(error, "the image is shorter than its 20-byte header");
  vm::rawPutLe16(&image[vm::header::kMoveLength], 3);  // one byte more than the image holds
  EXPECT_FALSE(vmasm::disassembleImage(image, text, error));
  EXPECT_EQ(error, "moveSource 0114 and moveLength 0003 lie outside the image");
  vm::rawPutLe16(&image[vm::header::kMoveLength], 2);
  vm::rawPutLe16(&image[vm::header::kMoveSource], 0x00FF);  // below the image
  EXPECT_FALSE(vmasm::disassembleImage(image, text, error));
  EXPECT_EQ(error, "moveSource 00FF and moveLength 0002 lie outside the image");
  image.resize(0x10000 - 0x100 + 1);
  EXPECT_FALSE(vmasm::disassembleImage(image, text, error));
  EXPECT_EQ(error, "the image is larger than the storage from 0100 up");
}

}  // namespace
