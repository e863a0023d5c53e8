// The service routines behind the SVC dispatcher, each named by a row of the service table
// (services/services.def). Each is entered with the instruction address already past the SVC
// and the service's trace points passed, and returns, like a handler, the address to go on at
// or an exit.
#pragma once

#include <cstdint>

#include "machine/machine.h"

namespace vm {

using ServiceHandler = uint32_t (*)(Machine& m, unsigned number, uint32_t ia);

// The groups' ranges of service numbers.
constexpr unsigned kLastOwnService = 22;        // 0-22: the run-time's own
constexpr unsigned kFirstInterrupt = 128;       // 128-199: interrupts 0x00-0x47
constexpr unsigned kFirstConsoleService = 200;  // 200-236: MS-DOS functions 0-36
constexpr unsigned kLastConsoleService = 236;

// SVC 0-22, the run-time's own services (service_group.cpp).
uint32_t programEnd(Machine& m, unsigned number, uint32_t ia);
uint32_t programTracePoint(Machine& m, unsigned number, uint32_t ia);
uint32_t getStorageService(Machine& m, unsigned number, uint32_t ia);
uint32_t freeStorageService(Machine& m, unsigned number, uint32_t ia);
uint32_t translateService(Machine& m, unsigned number, uint32_t ia);  // 12 and 13
uint32_t locateInstructionCounter(Machine& m, unsigned number, uint32_t ia);
uint32_t dateAndTime(Machine& m, unsigned number, uint32_t ia);
// SVC 1-8: open, close, read, write, get, put, delete and search (file_requests.cpp).
uint32_t fileRequest(Machine& m, unsigned number, uint32_t ia);
// SVC 14 (program_interrupt_exit.cpp).
uint32_t programInterruptExit(Machine& m, unsigned number, uint32_t ia);
// SVC 15 (native_call.cpp) and 17 (module_loading.cpp).
uint32_t callNativeService(Machine& m, unsigned number, uint32_t ia);
uint32_t loadModuleService(Machine& m, unsigned number, uint32_t ia);
// SVC 19-22 (outside_services.cpp).
uint32_t allocateOutside(Machine& m, unsigned number, uint32_t ia);
uint32_t freeOutside(Machine& m, unsigned number, uint32_t ia);
uint32_t readPortService(Machine& m, unsigned number, uint32_t ia);
uint32_t writePortService(Machine& m, unsigned number, uint32_t ia);
// Shrinks the run-time's memory to the storage image's 64 KiB, passing "SB1" and "SB2".
void shrinkToStorageImage(Machine& m, uint32_t ia);

// SVC 128-199: interrupt number - 128 (0x00-0x47) with AX, BX, CX, DX from R0, R1, R14, R15.
uint32_t interruptPassThrough(Machine& m, unsigned number, uint32_t ia);

// SVC 200-236: MS-DOS function number - 200 through the DOS gate (console_group.cpp).
uint32_t endThroughDos(Machine& m, unsigned number, uint32_t ia);
uint32_t readCharacter(Machine& m, unsigned number, uint32_t ia);
uint32_t writeCharacter(Machine& m, unsigned number, uint32_t ia);
uint32_t printLine(Machine& m, unsigned number, uint32_t ia);
uint32_t bufferedInput(Machine& m, unsigned number, uint32_t ia);
uint32_t untranslatedFunction(Machine& m, unsigned number, uint32_t ia);

}  // namespace vm
