// The files of the default drive: one directory of the real computer, the ground MS-DOS's file
// functions are carried out over. Names are plain file names with no directory part, matched as
// the host matches them; list() and matchName() let a caller find a name without regard to
// case, as MS-DOS does. Every failure is a value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vm {

enum class FileError : uint8_t {
  None,
  NotFound,     // no file of that name
  Exists,       // rename: the new name is taken
  Denied,       // not permitted: read-only file or directory, no access
  NoSpace,      // the disk is full
  TooManyOpen,  // no handle left
  BadName,      // empty, or with a directory part, or "." or ".."
  BadHandle,    // not a file open on this file system
  NotSeekable,  // a pipe or device: read and written in order only, never at an offset
  Io,           // any other failure of the host
};

// A phrase for messages: "no such file", "disk full", ...
const char* fileErrorText(FileError e);

// An open file. Handles are small numbers, never negative; each file system numbers its own.
using FileHandle = int;
constexpr FileHandle kNoFile = -1;

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens an existing file for reading and writing.
  virtual FileError open(std::string_view name, FileHandle& file) = 0;
  // Creates the file, or truncates an existing one to length 0, and opens it for reading and
  // writing. A failing create leaves an existing file as it was.
  virtual FileError create(std::string_view name, FileHandle& file) = 0;

  // True for a file that is a stream (a pipe, a terminal, a device): readAt and writeAt fail on
  // it with NotSeekable, read and write work in order.
  virtual bool sequentialOnly(FileHandle) const { return false; }

  // Reads up to buffer.size() bytes from `offset`; `count` receives how many were read: fewer at
  // the end of the file, 0 beyond it.
  virtual FileError readAt(FileHandle file, uint64_t offset, std::span<uint8_t> buffer,
                           size_t& count) = 0;
  // Writes all of `bytes` at `offset`. Writing beyond the end extends the file; a gap reads as
  // zeros.
  virtual FileError writeAt(FileHandle file, uint64_t offset, std::span<const uint8_t> bytes) = 0;
  // Sequential access at the file's position, which starts at 0 when the file is opened and moves
  // past what read and write transfer. readAt and writeAt leave it where it is.
  virtual FileError read(FileHandle file, std::span<uint8_t> buffer, size_t& count) = 0;
  virtual FileError write(FileHandle file, std::span<const uint8_t> bytes) = 0;
  virtual FileError size(FileHandle file, uint64_t& bytes) = 0;
  // Releases the handle, also when it reports an error (buffered data that could not be written).
  virtual FileError close(FileHandle file) = 0;
  // The size of file `name`, without holding it open (opening a pipe would disturb it): 0 for a
  // pipe or device. By default an open, size and close.
  virtual FileError sizeOf(std::string_view name, uint64_t& bytes);

  // Gives file `from` the name `to`; fails with Exists when `to` is taken.
  virtual FileError rename(std::string_view from, std::string_view to) = 0;
  virtual FileError remove(std::string_view name) = 0;
  // The names of the directory's files (not of its subdirectories), in no particular order.
  virtual FileError list(std::vector<std::string>& names) = 0;
};

// True for a name a file system takes: not empty, no '/' or NUL, not "." or "..".
bool validFileName(std::string_view name);

// The name among `names` that equals `wanted` without regard to ASCII case; one that equals it
// exactly is preferred. Empty when there is none.
std::optional<std::string> matchName(const std::vector<std::string>& names,
                                     std::string_view wanted);

}  // namespace vm
