// Encodes one machine instruction from its operands: registers, masks and immediates, and
// storage operands D(X,B), D(,B), D(B), D(L,B) or an implicit address that a USING base
// register resolves (or base 0 below 4096). With direct addressing a base-displacement field
// holds the address itself, low byte first.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "asm/expression.h"
#include "asm/instruction_table.h"
#include "asm/object_bytes.h"
#include "asm/symbol_table.h"
#include "asm/using_table.h"

namespace vmasm {

struct EncodingEnvironment {
  ExpressionContext& expressions;
  const UsingTable& usings;
  const SymbolTable& symbols;
  bool direct = false;
};

struct EncodedInstruction {
  ObjectBytes bytes;
  bool hasAddress1 = false, hasAddress2 = false;  // the operand addresses of the listing
  int64_t address1 = 0, address2 = 0;
  bool address1Relocatable = false, address2Relocatable = false;  // program addresses
};

// Encodes `operands` for `mnemonic`. On failure `errors` holds one message per fault and the
// bytes are still the instruction's length (with zero fields), so locations stay right.
bool encodeInstruction(const Mnemonic& mnemonic, std::span<const std::string> operands,
                       EncodingEnvironment& env, EncodedInstruction& out,
                       std::vector<std::string>& errors);

}  // namespace vmasm
