// The host's files as a FileSystem over POSIX file descriptors, in one of two kinds:
//  - a drive: one directory of the host. Every name is looked up under the directory's own
//    descriptor (openat) and never through a symbolic link, and only regular files are files,
//    so nothing outside the directory is reached, whatever links it holds.
//  - a named file: the one host file a user named (a `--file` mapping), opened as named, links
//    followed; it may be a pipe or a character device, read or written in order. It cannot be
//    removed or renamed through this file system.
// The handles are the descriptors this file system opened; no other descriptor is touched.
#pragma once

#include <filesystem>
#include <map>

#include "host/file_system.h"

namespace vm {

class PosixFileSystem : public FileSystem {
 public:
  // The drive whose directory is `root`.
  explicit PosixFileSystem(std::filesystem::path root);
  // The host file `path` alone, known by its last component's name.
  static PosixFileSystem namedFile(const std::filesystem::path& path);
  ~PosixFileSystem() override;
  PosixFileSystem(PosixFileSystem&& other) noexcept;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

  const std::filesystem::path& root() const { return root_; }

  bool sequentialOnly(FileHandle file) const override;
  FileError open(std::string_view name, FileHandle& file) override;
  FileError create(std::string_view name, FileHandle& file) override;
  FileError readAt(FileHandle file, uint64_t offset, std::span<uint8_t> buffer,
                   size_t& count) override;
  FileError writeAt(FileHandle file, uint64_t offset, std::span<const uint8_t> bytes) override;
  FileError read(FileHandle file, std::span<uint8_t> buffer, size_t& count) override;
  FileError write(FileHandle file, std::span<const uint8_t> bytes) override;
  FileError size(FileHandle file, uint64_t& bytes) override;
  FileError close(FileHandle file) override;
  FileError sizeOf(std::string_view name, uint64_t& bytes) override;
  FileError rename(std::string_view from, std::string_view to) override;
  FileError remove(std::string_view name) override;
  FileError list(std::vector<std::string>& names) override;

 private:
  PosixFileSystem() = default;
  FileError openWith(std::string_view name, bool create, FileHandle& file);
  FileError openInDrive(std::string_view name, bool create, int& fd);
  FileError openNamed(bool create, int& fd);
  // The directory's descriptor, opened at the first use; -1 when it cannot be opened.
  int directory(FileError& error);
  bool isOpen(FileHandle file) const { return open_.count(file) != 0; }

  std::filesystem::path root_;   // the drive's directory, or the named file's
  std::filesystem::path named_;  // the named file's path; empty for a drive
  int directory_ = -1;
  std::map<int, bool> open_;  // descriptor -> a stream (read and written in order only)
};

}  // namespace vm
