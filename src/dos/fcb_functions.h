// MS-DOS's file-control-block functions (0x0D-0x24) over the host's file systems: drive A: and
// the default drive are the host's `files`, further letters the host's `drives`, and single
// names of the default drive may be mapped elsewhere (`Host::mappedFiles`). An FCB's name
// reaches the host only when every character is one MS-DOS allows in a file name, and then only
// as a plain name inside its drive's directory: no FCB can reach a file outside it. A mapped
// name is the user's file: it is read and written, never deleted or renamed. Host failures
// become MS-DOS's result bytes; a position the FCB's fields cannot address is refused, never
// wrapped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dos/pc.h"
#include "dos/registers.h"
#include "host/buffered_file.h"
#include "host/file_system.h"

namespace vm {

namespace dos {
constexpr uint8_t kDiskReset = 0x0D;
constexpr uint8_t kSelectDisk = 0x0E;
constexpr uint8_t kOpenFile = 0x0F;
constexpr uint8_t kCloseFile = 0x10;
constexpr uint8_t kSearchFirst = 0x11;
constexpr uint8_t kSearchNext = 0x12;
constexpr uint8_t kDeleteFile = 0x13;
constexpr uint8_t kSequentialRead = 0x14;
constexpr uint8_t kSequentialWrite = 0x15;
constexpr uint8_t kCreateFile = 0x16;
constexpr uint8_t kRenameFile = 0x17;
constexpr uint8_t kCurrentDisk = 0x19;
constexpr uint8_t kSetTransferAddress = 0x1A;
constexpr uint8_t kRandomRead = 0x21;
constexpr uint8_t kRandomWrite = 0x22;
constexpr uint8_t kFileSize = 0x23;
constexpr uint8_t kSetRandomRecord = 0x24;
}  // namespace dos

// FCB offsets, as MS-DOS lays the block out.
namespace fcb {
constexpr uint16_t kDrive = 0x00;  // 0 the default drive, 1 A:, 2 B:, ...
constexpr uint16_t kName = 0x01;   // 8 characters, blank-padded
constexpr uint16_t kType = 0x09;   // 3 characters
constexpr uint16_t kCurrentBlock = 0x0C;
constexpr uint16_t kRecordSize = 0x0E;
constexpr uint16_t kFileSize = 0x10;  // 4 bytes
constexpr uint16_t kDate = 0x14;
constexpr uint16_t kTime = 0x16;
constexpr uint16_t kOpenSlot = 0x18;  // reserved: the open file's slot + 1 (0: not open here)
constexpr uint16_t kOpenTag = 0x19;   // reserved: kOpenTagValue while the slot is this file's
constexpr uint16_t kCurrentRecord = 0x20;
constexpr uint16_t kRandomRecord = 0x21;  // 4 bytes
constexpr uint16_t kRenameTarget = 0x11;  // rename: the new drive byte's place, name at 0x12
constexpr uint8_t kOpenTagValue = 0xD5;
}  // namespace fcb

constexpr unsigned kDriveLetters = 26;
constexpr unsigned kMaxOpenFcbs = 32;

// The state MS-DOS keeps for its FCB functions: the transfer address, the current disk, the
// open files and the search in progress. One per run.
struct DosFileState {
  uint16_t transferSegment = 0;
  uint16_t transferOffset = 0x0080;
  uint8_t currentDrive = 0;  // 0 = A:
  // The open files, each with MS-DOS's buffers (gathered writes, a read-ahead), and the name
  // NAME.EXT each was opened by, for the messages.
  BufferedFile open[kMaxOpenFcbs];
  char openName[kMaxOpenFcbs][13] = {};
  // The matches of the last search first, given out one by one by search next.
  struct Match {
    uint8_t drive;     // 1 = A:
    char fcbName[11];  // as MS-DOS puts it at the transfer address
    uint32_t size;
  };
  std::vector<Match> matches;
  size_t nextMatch = 0;
  // Nonzero while an FCB function runs: its state is not consistent for a signal handler then.
  volatile int busy = 0;
};

// True for a function number this unit carries out.
constexpr bool isFcbFunction(uint8_t function) {
  return function >= dos::kDiskReset && function <= dos::kSetRandomRecord;
}

// Function `function` (0x0D-0x24) with the FCB or character in DS:DX / DL. Returns AL.
uint8_t fcbFunction(Pc pc, uint8_t function, const Registers8086& r);

// Writes every open file's gathered blocks to the host, as the end of a run must; the files
// stay open. Makes no allocation.
void writeOutGathered(DosFileState& st);

// A file whose gathered blocks the end of a run could not write: its name and the host's reason.
struct UnwrittenFile {
  char name[13];
  FileError error;
};
// The end of a run's write-out, when the program can no longer learn of a failure: as
// writeOutGathered, and each file whose gathered blocks the host refused with no read, write or
// close of the program told of it put into `lost`; returns how many. Makes no allocation.
unsigned writeOutAtEnd(DosFileState& st, UnwrittenFile (&lost)[kMaxOpenFcbs]);

// For an ending signal that cannot wait: every open file's gathered blocks, then `length` bytes
// at byte `at` of the file that the FCB `block` (its bytes in memory) has open, written straight
// to the host without changing any state. Async-signal-safe; nothing while an FCB function runs.
void writeGatheredOnSignal(DosFileState& st);
void writeAtFcbOnSignal(DosFileState& st, const uint8_t* block, uint64_t at, const uint8_t* bytes,
                        size_t length);

// The file system of drive `index` (0 = A:, also the default drive's), or null when unmapped.
FileSystem* driveFileSystem(const Host& host, uint8_t index);

// The host file that MS-DOS's plain name `name` (NAME.EXT or NAME, no wildcards, any case) is
// on drive `index`: `files` and `hostName`. False when the drive is unmapped, the name is not an
// 8.3 name of MS-DOS characters, the directory cannot be read or no file has that name.
bool findDriveFile(const Host& host, uint8_t index, std::string_view name, FileSystem*& files,
                   std::string& hostName);

// The host name an 11-character FCB name stands for: NAME.EXT, or NAME when the type is blank;
// empty when a character is one MS-DOS refuses in a file name (`wildcards`: '?' allowed).
std::string hostFileName(const char name[11], bool wildcards = false);

}  // namespace vm
