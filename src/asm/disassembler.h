// The disassembler: machine instructions back into assembler statements, from the assembler's
// mnemonic table (and so from the instruction table). One instruction at an address, for the
// debugger, and the lines of a whole program, for `vmasm --disassemble`.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vmasm {

struct DecodedInstruction {
  int length = 0;        // bytes taken; 0: the bytes at the address do not decode
  std::string mnemonic;  // an extended mnemonic where BC and BCR have one for their mask
  std::string operands;  // as vmasm reads them back: "2,10(0,12)"
};

// Decodes the instruction at `at` in `bytes`. It does not decode at an odd address, for an
// opcode no instruction has, when a field the instruction keeps zero is not, or when it would
// run past the end of `bytes`. With `direct` (header option directAddressing), storage
// operands are direct addresses, low byte first.
DecodedInstruction decodeInstruction(std::span<const uint8_t> bytes, size_t at, bool direct);

// The statement for the instruction at `at`: "LA    2,10(0,12)", or "DC    X'C8'" for the byte
// there when it does not decode.
std::string instructionText(std::span<const uint8_t> bytes, size_t at, bool direct);

// One line per instruction of `code`, which lies at `origin`: address, object code and
// statement ("0202  4120C00A      LA    2,10(0,12)"). Bytes that do not decode are shown as DC
// X'..', up to six on a line.
std::string disassembleCode(std::span<const uint8_t> code, uint32_t origin, bool direct);

// A program image as vmasm or vmrun reads it: its header as comment lines, then its program at
// the addresses where start-up moves it. False, with `error` set, for an image too short for its
// header or whose move source and length lie outside it.
bool disassembleImage(std::span<const uint8_t> image, std::string& text, std::string& error);

}  // namespace vmasm
