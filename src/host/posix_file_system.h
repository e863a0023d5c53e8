// The default drive as a directory of the host: a FileSystem over POSIX file descriptors. The
// handles are the descriptors this file system opened; no other descriptor is touched.
#pragma once

#include <filesystem>
#include <set>

#include "host/file_system.h"

namespace vm {

class PosixFileSystem : public FileSystem {
 public:
  explicit PosixFileSystem(std::filesystem::path root) : root_(std::move(root)) {}
  ~PosixFileSystem() override;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

  const std::filesystem::path& root() const { return root_; }

  FileError open(std::string_view name, FileHandle& file) override;
  FileError create(std::string_view name, FileHandle& file) override;
  FileError readAt(FileHandle file, uint64_t offset, std::span<uint8_t> buffer,
                   size_t& count) override;
  FileError writeAt(FileHandle file, uint64_t offset, std::span<const uint8_t> bytes) override;
  FileError read(FileHandle file, std::span<uint8_t> buffer, size_t& count) override;
  FileError write(FileHandle file, std::span<const uint8_t> bytes) override;
  FileError size(FileHandle file, uint64_t& bytes) override;
  FileError close(FileHandle file) override;
  FileError rename(std::string_view from, std::string_view to) override;
  FileError remove(std::string_view name) override;
  FileError list(std::vector<std::string>& names) override;

 private:
  FileError openWith(std::string_view name, int flags, FileHandle& file);
  std::filesystem::path pathOf(std::string_view name) const { return root_ / name; }
  bool isOpen(FileHandle file) const { return open_.count(file) != 0; }

  std::filesystem::path root_;
  std::set<int> open_;
};

}  // namespace vm
