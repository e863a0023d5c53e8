#include "host/memory_file_system.h"

#include <algorithm>

namespace vm {

void MemoryFileSystem::put(std::string_view name, std::span<const uint8_t> bytes) {
  // A new vector replaces the old one, so handles already open on the name keep the former bytes.
  files_[std::string(name)] = std::make_shared<std::vector<uint8_t>>(bytes.begin(), bytes.end());
}

void MemoryFileSystem::put(std::string_view name, std::string_view text) {
  put(name, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void MemoryFileSystem::putStream(std::string_view name, std::string_view text) {
  put(name, text);
  streams_.insert(std::string(name));
}

bool MemoryFileSystem::sequentialOnly(FileHandle file) const {
  auto it = open_.find(file);
  return it != open_.end() && it->second.stream;
}

std::optional<std::vector<uint8_t>> MemoryFileSystem::contents(std::string_view name) const {
  auto it = files_.find(name);
  if (it == files_.end()) return std::nullopt;
  return *it->second;
}

void MemoryFileSystem::failOn(FileOperation operation, std::string_view name, FileError error) {
  failures_.push_back({operation, std::string(name), error});
}

void MemoryFileSystem::failNext(unsigned count, FileError error) {
  failNextCount_ = count;
  failNextError_ = error;
}

void MemoryFileSystem::clearFailures() {
  failures_.clear();
  failNextCount_ = 0;
}

FileError MemoryFileSystem::injected(FileOperation operation, std::string_view name) {
  // The countdown comes before the failures planned by name and is used up by one per call,
  // whatever the operation. Those in failures_ stay until cleared, and the earliest match wins.
  if (failNextCount_ > 0) {
    --failNextCount_;
    return failNextError_;
  }
  for (const Failure& f : failures_)
    if (f.operation == operation && (operation == FileOperation::List || f.name == name))
      return f.error;
  return FileError::None;
}

MemoryFileSystem::Open* MemoryFileSystem::find(FileHandle file) {
  auto it = open_.find(file);
  return it == open_.end() ? nullptr : &it->second;
}

FileError MemoryFileSystem::openWith(std::string_view name, bool create, FileHandle& file) {
  file = kNoFile;
  if (FileError e = injected(create ? FileOperation::Create : FileOperation::Open, name);
      e != FileError::None)
    return e;
  if (!validFileName(name)) return FileError::BadName;
  auto it = files_.find(name);
  Bytes bytes;
  if (it != files_.end()) {
    bytes = it->second;
    if (create) bytes->clear();
  } else if (create) {
    bytes = std::make_shared<std::vector<uint8_t>>();
    files_[std::string(name)] = bytes;
  } else {
    return FileError::NotFound;
  }
  file = nextHandle_++;
  open_[file] = {std::string(name), bytes, 0, streams_.count(name) != 0};
  return FileError::None;
}

FileError MemoryFileSystem::open(std::string_view name, FileHandle& file) {
  return openWith(name, false, file);
}

FileError MemoryFileSystem::create(std::string_view name, FileHandle& file) {
  return openWith(name, true, file);
}

FileError MemoryFileSystem::readFrom(FileHandle file, bool positioned, uint64_t offset,
                                     std::span<uint8_t> buffer, size_t& count) {
  count = 0;
  Open* f = find(file);
  if (!f) return FileError::BadHandle;
  if (FileError e = injected(FileOperation::Read, f->name); e != FileError::None) return e;
  if (positioned && f->stream) return FileError::NotSeekable;
  if (!positioned) offset = f->position;
  const std::vector<uint8_t>& b = *f->bytes;
  if (offset < b.size()) {
    count = size_t(std::min<uint64_t>(buffer.size(), b.size() - offset));
    std::copy_n(b.begin() + std::ptrdiff_t(offset), count, buffer.begin());
  }
  if (!positioned) f->position += count;
  return FileError::None;
}

FileError MemoryFileSystem::writeTo(FileHandle file, bool positioned, uint64_t offset,
                                    std::span<const uint8_t> bytes) {
  Open* f = find(file);
  if (!f) return FileError::BadHandle;
  if (FileError e = injected(FileOperation::Write, f->name); e != FileError::None) return e;
  if (positioned && f->stream) return FileError::NotSeekable;
  if (!positioned) offset = f->position;
  std::vector<uint8_t>& b = *f->bytes;
  if (b.size() < offset + bytes.size()) b.resize(size_t(offset + bytes.size()), 0);
  std::copy(bytes.begin(), bytes.end(), b.begin() + std::ptrdiff_t(offset));
  if (!positioned) f->position += bytes.size();
  return FileError::None;
}

FileError MemoryFileSystem::readAt(FileHandle file, uint64_t offset, std::span<uint8_t> buffer,
                                   size_t& count) {
  return readFrom(file, true, offset, buffer, count);
}

FileError MemoryFileSystem::writeAt(FileHandle file, uint64_t offset,
                                    std::span<const uint8_t> bytes) {
  return writeTo(file, true, offset, bytes);
}

FileError MemoryFileSystem::read(FileHandle file, std::span<uint8_t> buffer, size_t& count) {
  return readFrom(file, false, 0, buffer, count);
}

FileError MemoryFileSystem::write(FileHandle file, std::span<const uint8_t> bytes) {
  return writeTo(file, false, 0, bytes);
}

FileError MemoryFileSystem::size(FileHandle file, uint64_t& bytes) {
  bytes = 0;
  Open* f = find(file);
  if (!f) return FileError::BadHandle;
  if (FileError e = injected(FileOperation::Size, f->name); e != FileError::None) return e;
  bytes = f->bytes->size();
  return FileError::None;
}

FileError MemoryFileSystem::close(FileHandle file) {
  Open* f = find(file);
  if (!f) return FileError::BadHandle;
  // Fetched before the erase, which destroys the entry that holds the name.
  FileError e = injected(FileOperation::Close, f->name);
  open_.erase(file);
  return e;
}

FileError MemoryFileSystem::rename(std::string_view from, std::string_view to) {
  if (FileError e = injected(FileOperation::Rename, from); e != FileError::None) return e;
  if (!validFileName(from) || !validFileName(to)) return FileError::BadName;
  auto it = files_.find(from);
  if (it == files_.end()) return FileError::NotFound;
  // A file renamed to its own name also ends here, with Exists.
  if (files_.find(to) != files_.end()) return FileError::Exists;
  // Holds the vector across the erase. Open handles share it and go on working, still under the
  // name they were opened with.
  Bytes bytes = it->second;
  files_.erase(it);
  files_[std::string(to)] = bytes;
  return FileError::None;
}

FileError MemoryFileSystem::remove(std::string_view name) {
  if (FileError e = injected(FileOperation::Remove, name); e != FileError::None) return e;
  if (!validFileName(name)) return FileError::BadName;
  auto it = files_.find(name);
  if (it == files_.end()) return FileError::NotFound;
  // Only the directory entry goes; a handle still open keeps the vector alive.
  files_.erase(it);
  return FileError::None;
}

FileError MemoryFileSystem::list(std::vector<std::string>& names) {
  names.clear();
  // The name is left empty because a planned List failure matches without it.
  if (FileError e = injected(FileOperation::List, ""); e != FileError::None) return e;
  for (const auto& [name, bytes] : files_) names.push_back(name);
  return FileError::None;
}

}  // namespace vm
