// An open file with the buffering MS-DOS gives the files of its FCB functions, over any
// FileSystem: blocks written one after another are gathered and written together; reads are
// served from a read-ahead, which every write discards; a gathered write the host refuses is
// reported by every later write, read, flush and the close, never lost silently. The first
// write after the open goes through at once, so that a file that cannot be written at all fails
// there. A stream (a pipe, a device) is read and written in order only: a transfer anywhere but
// at its position fails with NotSeekable, and past the end it has met reads nothing.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "host/file_system.h"

namespace vm {

class BufferedFile {
 public:
  static constexpr size_t kGatherLimit = 16384;  // bytes gathered before they are written
  static constexpr size_t kReadAhead = 16384;    // bytes read at once

  BufferedFile() = default;
  // The file `handle` of `files`, just opened (a stream at its start).
  BufferedFile(FileSystem* files, FileHandle handle);

  bool isOpen() const { return files_ != nullptr; }
  FileSystem* files() const { return files_; }

  // Reads up to to.size() bytes at `at`; `count` as FileSystem::readAt.
  FileError readAt(uint64_t at, std::span<uint8_t> to, size_t& count);
  // Writes `bytes` at `at`: at once, or gathered with the writes just before it.
  FileError writeAt(uint64_t at, std::span<const uint8_t> bytes);
  // Writes out what is gathered. The error of this or of an earlier gathered write, or None.
  // Makes no allocation, so that an ending run may call it from anywhere.
  FileError flush();
  // Flushes and closes the host file, which is released whatever is reported; the first error.
  FileError close();
  // For the end of a run, when no one can read, write or close the file any more: flushes, and
  // gives the failure of a gathered write that no read, write or close has reported, once; None
  // when every gathered byte reached the host or the failure was reported.
  FileError flushAtEnd();

  // For an ending signal that cannot wait: what is gathered, written straight to the host where
  // it belongs (a stream's only once), nothing else changed. Makes no allocation and calls only
  // the file system's writes.
  void writeGatheredOnSignal();
  // The same, then `bytes` at `at`: for a stream after the gathered bytes, when `at` is where
  // they end (elsewhere a stream cannot be written, and nothing is).
  void writeOnSignal(uint64_t at, std::span<const uint8_t> bytes);

 private:
  FileError reported(FileError e);  // e, a kept failure that a caller now knows of

  FileSystem* files_ = nullptr;
  FileHandle handle_ = kNoFile;
  bool stream_ = false;
  uint64_t position_ = 0;               // a stream's next byte, the gathered ones counted
  bool streamEnded_ = false;            // a stream's end has been read
  bool signalWrote_ = false;            // a stream's gathered bytes went out on a signal
  bool written_ = false;                // a write has gone through since the open
  FileError failed_ = FileError::None;  // the failure of a gathered write, kept
  bool failureReported_ = false;        // a read, write or close has given failed_
  uint64_t pendingAt_ = 0;
  std::vector<uint8_t> pending_;
  uint64_t aheadAt_ = 0;
  std::vector<uint8_t> ahead_;  // the bytes read ahead from aheadAt_
};

}  // namespace vm
