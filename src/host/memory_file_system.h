// A file system in memory for tests, which fails on demand: a chosen operation on a chosen file,
// or the next N operations of any kind, report a chosen error and change nothing (a failing
// close still releases its handle, as FileSystem::close promises). Names are case-sensitive,
// as on the POSIX host; an open file keeps its contents when it is removed or renamed.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>

#include "host/file_system.h"

namespace vm {

enum class FileOperation : uint8_t {
  Open,
  Create,
  Read,   // read and readAt
  Write,  // write and writeAt
  Size,
  Close,
  Rename,  // matched by the old name
  Remove,
  List,  // matched by any name
};

class MemoryFileSystem : public FileSystem {
 public:
  // The directory's files, for setting up and checking.
  void put(std::string_view name, std::span<const uint8_t> bytes);
  void put(std::string_view name, std::string_view text);
  // A file that is a stream, as a pipe is: read and written in order only (readAt and writeAt
  // fail with NotSeekable). A create keeps it a stream.
  void putStream(std::string_view name, std::string_view text);
  std::optional<std::vector<uint8_t>> contents(std::string_view name) const;
  size_t openFiles() const { return open_.size(); }

  // From now on, `operation` on the file `name` (by the name it was opened with, for the
  // operations on a handle) fails with `error`, until clearFailures().
  void failOn(FileOperation operation, std::string_view name, FileError error);
  // The next `count` operations fail with `error`, whatever they are.
  void failNext(unsigned count, FileError error);
  void clearFailures();

  FileError open(std::string_view name, FileHandle& file) override;
  FileError create(std::string_view name, FileHandle& file) override;
  FileError readAt(FileHandle file, uint64_t offset, std::span<uint8_t> buffer,
                   size_t& count) override;
  FileError writeAt(FileHandle file, uint64_t offset, std::span<const uint8_t> bytes) override;
  FileError read(FileHandle file, std::span<uint8_t> buffer, size_t& count) override;
  FileError write(FileHandle file, std::span<const uint8_t> bytes) override;
  FileError size(FileHandle file, uint64_t& bytes) override;
  FileError close(FileHandle file) override;
  bool sequentialOnly(FileHandle file) const override;
  FileError rename(std::string_view from, std::string_view to) override;
  FileError remove(std::string_view name) override;
  FileError list(std::vector<std::string>& names) override;

 private:
  using Bytes = std::shared_ptr<std::vector<uint8_t>>;
  struct Open {
    std::string name;  // as opened
    Bytes bytes;
    uint64_t position = 0;
    bool stream = false;
  };
  struct Failure {
    FileOperation operation;
    std::string name;
    FileError error;
  };

  // The error an operation on `name` is to report, or None.
  FileError injected(FileOperation operation, std::string_view name);
  FileError openWith(std::string_view name, bool create, FileHandle& file);
  // A transfer at `offset`, or at the handle's position (which it then moves) when not
  // `positioned`.
  FileError readFrom(FileHandle file, bool positioned, uint64_t offset, std::span<uint8_t> buffer,
                     size_t& count);
  FileError writeTo(FileHandle file, bool positioned, uint64_t offset,
                    std::span<const uint8_t> bytes);
  Open* find(FileHandle file);

  std::map<std::string, Bytes, std::less<>> files_;
  std::set<std::string, std::less<>> streams_;
  std::map<FileHandle, Open> open_;
  FileHandle nextHandle_ = 0;
  std::vector<Failure> failures_;
  unsigned failNextCount_ = 0;
  FileError failNextError_ = FileError::None;
};

}  // namespace vm
