// The exit codes with which the loop ends: 0 a normal end, otherwise the program-interruption
// code of the check that ended it, as the old PSW carries it. The handler protocol
// (instructions/handler.h) carries them in its results and the run's exit statuses
// (machine/exit_status.h) keep them.
#pragma once

#include <cstdint>

namespace vm {

namespace code {
constexpr uint8_t kNormalEnd = 0;
constexpr uint8_t kOperation = 1;
constexpr uint8_t kPrivileged = 2;
constexpr uint8_t kExecute = 3;
constexpr uint8_t kProtection = 4;
constexpr uint8_t kAddressing = 5;
constexpr uint8_t kSpecification = 6;
constexpr uint8_t kData = 7;
constexpr uint8_t kFixedOverflow = 8;
constexpr uint8_t kFixedDivide = 9;
constexpr uint8_t kDecimalOverflow = 0x0A;
constexpr uint8_t kDecimalDivide = 0x0B;
constexpr uint8_t kInvalidService = 0x13;
}  // namespace code

}  // namespace vm
