// A default drive with one file taken from elsewhere: every name goes to the drive's own file
// system except `name` (matched without regard to case, as MS-DOS matches names), which goes to
// a second file system. vmasm runs a job deck this way: ASSIST.DAT is the deck's cards, kept in
// a private folder, and a user's own ASSIST.DAT is neither read nor overwritten.
#pragma once

#include <string>
#include <vector>

#include "host/file_system.h"

namespace vm {

class FileMapping : public FileSystem {
 public:
  FileMapping(FileSystem& drive, FileSystem& elsewhere, std::string name)
      : drive_(drive), elsewhere_(elsewhere), name_(std::move(name)) {}

  FileError open(std::string_view name, FileHandle& file) override {
    if (!mapped(name)) return drive_.open(name, file);
    return mark(elsewhere_.open(name_, file), file);
  }
  FileError create(std::string_view name, FileHandle& file) override {
    if (!mapped(name)) return drive_.create(name, file);
    return mark(elsewhere_.create(name_, file), file);
  }
  FileError readAt(FileHandle f, uint64_t offset, std::span<uint8_t> b, size_t& n) override {
    return ours(f) ? elsewhere_.readAt(f - kMark, offset, b, n) : drive_.readAt(f, offset, b, n);
  }
  FileError writeAt(FileHandle f, uint64_t offset, std::span<const uint8_t> b) override {
    return ours(f) ? elsewhere_.writeAt(f - kMark, offset, b) : drive_.writeAt(f, offset, b);
  }
  FileError read(FileHandle f, std::span<uint8_t> b, size_t& n) override {
    return ours(f) ? elsewhere_.read(f - kMark, b, n) : drive_.read(f, b, n);
  }
  FileError write(FileHandle f, std::span<const uint8_t> b) override {
    return ours(f) ? elsewhere_.write(f - kMark, b) : drive_.write(f, b);
  }
  FileError size(FileHandle f, uint64_t& bytes) override {
    return ours(f) ? elsewhere_.size(f - kMark, bytes) : drive_.size(f, bytes);
  }
  FileError close(FileHandle f) override {
    return ours(f) ? elsewhere_.close(f - kMark) : drive_.close(f);
  }
  // The mapped file keeps its name: it is not renamed, nor does a rename replace it.
  FileError rename(std::string_view from, std::string_view to) override {
    if (mapped(from) || mapped(to)) return FileError::Denied;
    return drive_.rename(from, to);
  }
  FileError remove(std::string_view name) override {
    return mapped(name) ? elsewhere_.remove(name_) : drive_.remove(name);
  }
  FileError list(std::vector<std::string>& names) override {
    FileError e = drive_.list(names);
    std::erase_if(names, [this](const std::string& n) { return mapped(n); });
    std::vector<std::string> other;
    if (elsewhere_.list(other) == FileError::None && matchName(other, name_))
      names.push_back(name_);
    return e;
  }

 private:
  // Handles of the mapped file are told apart by this offset; a file system's own handles are
  // small numbers.
  static constexpr FileHandle kMark = 1 << 24;
  FileSystem& drive_;
  FileSystem& elsewhere_;
  std::string name_;

  bool mapped(std::string_view name) const {
    return matchName(std::vector<std::string>{std::string(name)}, name_).has_value();
  }
  static bool ours(FileHandle f) { return f >= kMark; }
  static FileError mark(FileError e, FileHandle& file) {
    if (e == FileError::None) file += kMark;
    return e;
  }
};

}  // namespace vm
