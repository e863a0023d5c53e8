#include "host/buffered_file.h"

#include <algorithm>
#include <cstring>

namespace vm {

BufferedFile::BufferedFile(FileSystem* files, FileHandle handle)
    : files_(files), handle_(handle), stream_(files->sequentialOnly(handle)) {}

FileError BufferedFile::flush() {
  if (!pending_.empty()) {
    FileError e =
        stream_ ? files_->write(handle_, pending_) : files_->writeAt(handle_, pendingAt_, pending_);
    if (e != FileError::None && failed_ == FileError::None) failed_ = e;
    pending_.clear();
  }
  return failed_;
}

FileError BufferedFile::readAt(uint64_t at, std::span<uint8_t> to, size_t& count) {
  count = 0;
  // The data gathered for this file reach the host first, so that the read sees them; if they
  // were lost, a read must not pretend otherwise.
  if (FileError e = flush(); e != FileError::None) return reported(e);
  if (stream_) {
    if (streamEnded_ && at >= position_) return FileError::None;
    if (at != position_) return FileError::NotSeekable;
    FileError e = files_->read(handle_, to, count);
    position_ += count;
    if (e == FileError::None && count < to.size()) streamEnded_ = true;
    return e;
  }
  if (at < aheadAt_ || at + to.size() > aheadAt_ + ahead_.size()) {
    ahead_.resize(std::max(kReadAhead, to.size()));
    size_t got = 0;
    if (files_->readAt(handle_, at, ahead_, got) != FileError::None) {
      ahead_.clear();
      return files_->readAt(handle_, at, to, count);
    }
    ahead_.resize(got);
    aheadAt_ = at;
  }
  size_t offset = size_t(at - aheadAt_);
  count = std::min(to.size(), ahead_.size() - offset);
  std::memcpy(to.data(), ahead_.data() + offset, count);
  return FileError::None;
}

FileError BufferedFile::writeAt(uint64_t at, std::span<const uint8_t> bytes) {
  // What was read ahead may be what this write replaces.
  ahead_.clear();
  if (failed_ != FileError::None) return reported(failed_);
  if (stream_ && at != position_) return FileError::NotSeekable;
  if (!written_) {
    FileError e = stream_ ? files_->write(handle_, bytes) : files_->writeAt(handle_, at, bytes);
    if (e != FileError::None) return e;
    written_ = true;
  } else {
    bool follows = !pending_.empty() && at == pendingAt_ + pending_.size();
    if (!follows || pending_.size() + bytes.size() > kGatherLimit) {
      if (FileError e = flush(); e != FileError::None) return reported(e);
      pendingAt_ = at;
    }
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  }
  if (stream_) position_ += bytes.size();
  return FileError::None;
}

void BufferedFile::writeGatheredOnSignal() {
  if (pending_.empty()) return;
  if (!stream_) {
    files_->writeAt(handle_, pendingAt_, pending_);
  } else if (!signalWrote_) {
    signalWrote_ = true;
    files_->write(handle_, pending_);
  }
}

void BufferedFile::writeOnSignal(uint64_t at, std::span<const uint8_t> bytes) {
  writeGatheredOnSignal();
  if (!stream_)
    files_->writeAt(handle_, at, bytes);
  else if (at == position_)
    files_->write(handle_, bytes);
}

FileError BufferedFile::reported(FileError e) {
  failureReported_ = true;
  return e;
}

FileError BufferedFile::flushAtEnd() {
  FileError e = flush();
  if (e == FileError::None || failureReported_) return FileError::None;
  return reported(e);
}

FileError BufferedFile::close() {
  FileError e = flush();
  FileError c = files_->close(handle_);
  *this = BufferedFile();
  return e != FileError::None ? e : c;
}

}  // namespace vm
