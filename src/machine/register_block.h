// The register block: the virtual processor's state, kept in storage at 0xC3CE where programs
// and the debugger read it. General registers are held low-order byte first; the accessors
// below compile to single moves on a little-endian host.
#pragma once

#include <cstdint>

#include "machine/storage_image.h"

namespace vm {

namespace rb {
constexpr uint16_t kRegisters = 0x00;  // R0-R15, 4 bytes each, little-endian
constexpr uint16_t kOldPsw = 0x40;
constexpr uint16_t kOldPswCode = 0x43;  // exit code of every loop exit
constexpr uint16_t kProgramMask = 0x48;
constexpr uint16_t kConditionCode = 0x49;
constexpr uint16_t kStateFlags = 0x4A;
constexpr uint16_t kWorkRegisterAddress = 0x4B;
constexpr uint16_t kInstructionLength = 0x4D;
constexpr uint16_t kExecuteReturn = 0x4E;
constexpr uint16_t kExecuteResume = 0x50;
constexpr uint16_t kDirectAddressing = 0x52;
constexpr uint16_t kDebugAtStart = 0x53;
constexpr uint16_t kEbcdicConsole = 0x54;
constexpr uint16_t kScratch = 0x59;  // 20 bytes; the first four are the work register
constexpr uint16_t kWorkRegister = 0x59;
constexpr uint16_t kExecuteBuffer = 0x6D;  // 6 bytes
constexpr uint16_t kMonitorClass = 0x73;
constexpr uint16_t kShiftFlags = 0x74;
constexpr uint16_t kEditFlags = 0x75;
constexpr uint16_t kBlockSignature = 0x76;  // word 0x0098
constexpr uint16_t kMultiplyWork = 0x98;    // 13 bytes
constexpr uint16_t kSize = 165;
}  // namespace rb

constexpr uint16_t kBlockSignatureValue = 0x0098;
constexpr uint16_t kExecuteBufferAddress = kRegisterBlock + rb::kExecuteBuffer;  // 0xC43B
constexpr uint16_t kWorkRegisterSlot = kRegisterBlock + rb::kWorkRegister;

// stateFlags bits.
constexpr uint8_t kExecuting = 0x01;
constexpr uint8_t kBranched = 0x02;
constexpr uint8_t kMode31 = 0x04;

// Condition codes as the one bit a branch mask selects.
constexpr uint8_t kCC0 = 0x80;
constexpr uint8_t kCC1 = 0x40;
constexpr uint8_t kCC2 = 0x20;
constexpr uint8_t kCC3 = 0x10;

// programMask bits.
constexpr uint8_t kMaskFixedOverflow = 0x08;
constexpr uint8_t kMaskDecimalOverflow = 0x04;

// Register-block access over the storage image `s`.
inline uint8_t* regBlock(uint8_t* s) { return s + kRegisterBlock; }
inline const uint8_t* regBlock(const uint8_t* s) { return s + kRegisterBlock; }

inline uint32_t reg(const uint8_t* s, unsigned n) { return rawLe32(regBlock(s) + 4 * n); }
inline void setReg(uint8_t* s, unsigned n, uint32_t v) { rawPutLe32(regBlock(s) + 4 * n, v); }
// Low-order halfword (bits 16-31): the part that forms storage addresses.
inline uint16_t regLow16(const uint8_t* s, unsigned n) { return rawLe16(regBlock(s) + 4 * n); }
inline void setRegLow16(uint8_t* s, unsigned n, uint16_t v) { rawPutLe16(regBlock(s) + 4 * n, v); }
inline uint8_t regLow8(const uint8_t* s, unsigned n) { return regBlock(s)[4 * n]; }
inline void setRegLow8(uint8_t* s, unsigned n, uint8_t v) { regBlock(s)[4 * n] = v; }

inline uint8_t& rbByte(uint8_t* s, uint16_t off) { return regBlock(s)[off]; }
inline uint8_t rbByte(const uint8_t* s, uint16_t off) { return regBlock(s)[off]; }
inline uint16_t rbWord(const uint8_t* s, uint16_t off) { return rawLe16(regBlock(s) + off); }
inline void setRbWord(uint8_t* s, uint16_t off, uint16_t v) { rawPutLe16(regBlock(s) + off, v); }

inline uint8_t& conditionCode(uint8_t* s) { return rbByte(s, rb::kConditionCode); }
inline uint8_t& programMask(uint8_t* s) { return rbByte(s, rb::kProgramMask); }
inline uint8_t& stateFlags(uint8_t* s) { return rbByte(s, rb::kStateFlags); }
inline bool directAddressing(const uint8_t* s) { return rbByte(s, rb::kDirectAddressing) == 1; }
inline bool ebcdicConsole(const uint8_t* s) { return rbByte(s, rb::kEbcdicConsole) == 1; }
inline void setInstructionLength(uint8_t* s, uint8_t n) { rbByte(s, rb::kInstructionLength) = n; }

// Condition code 0-3 from the one-bit form, and back.
inline unsigned ccNumber(uint8_t cc) { return cc & kCC0 ? 0 : cc & kCC1 ? 1 : cc & kCC2 ? 2 : 3; }
inline uint8_t ccBit(unsigned n) { return uint8_t(0x80 >> (n & 3)); }

}  // namespace vm
