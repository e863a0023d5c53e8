// MS-DOS's overlay load (INT 21h 4Bh, subfunction 3): a file of a drive placed at a paragraph,
// found by the rules of an FCB's name (8.3, MS-DOS's characters, no dot files, the drive letter
// honoured, a mapped name included), an MZ file's load module after its header with its relocations applied by the
// relocation factor, any other file whole.
#pragma once

#include <cstdint>
#include <string_view>

#include "dos/pc.h"

namespace vm {

namespace overlay {
constexpr uint16_t kFileNotFound = 2;
constexpr uint16_t kPathNotFound = 3;
constexpr uint16_t kAccessDenied = 5;
constexpr uint16_t kNotEnoughMemory = 8;
constexpr uint16_t kBadFormat = 11;
}  // namespace overlay

// The file name that `name` designates and its drive (`drive`: 0 = A:, or -1 for the current
// drive), or empty with `error` set: a drive letter and backslash directories are taken as
// MS-DOS takes them, but only names within the drive's one directory are found; a name that
// would leave it ("..") or names a directory is refused with error 3 (path not found).
std::string_view driveFileName(std::string_view name, int& drive, uint16_t& error);

// Loads the file `name` (a missing or unmapped drive's file: error 2) at `segment`:0 with `relocation` added to the MZ relocation targets.
// The load module must end at or below the linear address `limit`; otherwise nothing is loaded
// and the result is 8. Returns 0 or MS-DOS's error code.
uint16_t loadOverlay(Pc pc, std::string_view name, uint16_t segment, uint16_t relocation,
                     uint32_t limit);

}  // namespace vm
