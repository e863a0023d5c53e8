/*
 * Carries out each operation with the POSIX call of the same purpose, on names placed under the
 * root directory. Opening and creating add the descriptor to a set; every operation on a handle
 * first looks it up there, and closing takes it out. Reads and writes share one loop that finishes
 * partial transfers, and failures of the host are turned from errno into a FileError.
 */
#include "host/posix_file_system.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace vm {

namespace {

FileError fromErrno(int e) {
  switch (e) {
    // A directory counts as no file of that name, hence EISDIR beside ENOENT.
    case ENOENT:
    case ENOTDIR:
    case EISDIR: return FileError::NotFound;
    case EEXIST: return FileError::Exists;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY: return FileError::Denied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return FileError::NoSpace;
    case EMFILE:
    case ENFILE: return FileError::TooManyOpen;
    case ENAMETOOLONG: return FileError::BadName;
    case EBADF: return FileError::BadHandle;
    default: return FileError::Io;
  }
}

// Transfers all of a request, going on after an interruption or a partial transfer. `step`
// moves up to the given count at the given progress and returns what ::read or ::write does.
template <typename Step>
FileError transfer(size_t length, size_t& done, bool stopAtEnd, Step step) {
  done = 0;
  // If 100 bytes are asked for and the first step moves 60, the next is called with 60 and moves
  // up to 40. After an error, done still tells how much was moved. A length of 0 makes no system
  // call.
  while (done < length) {
    ssize_t n = step(done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fromErrno(errno);
    if (n == 0) {
      if (stopAtEnd) break;  // the end of the file
      return FileError::Io;  // a write that makes no progress
    }
    done += size_t(n);
  }
  return FileError::None;
}

}  // namespace

PosixFileSystem::~PosixFileSystem() {
  // Closes what callers left open; errors can no longer be reported to anyone.
  for (int fd : open_) ::close(fd);
}

FileError PosixFileSystem::openWith(std::string_view name, int flags, FileHandle& file) {
  file = kNoFile;
  if (!validFileName(name)) return FileError::BadName;
  int fd;
  do {
    // O_CLOEXEC keeps the descriptor from programs the process may start; the umask reduces the
    // 0666 given to a new file.
    fd = ::open(pathOf(name).c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fromErrno(errno);
  open_.insert(fd);
  file = fd;
  return FileError::None;
}

FileError PosixFileSystem::open(std::string_view name, FileHandle& file) {
  return openWith(name, O_RDWR, file);
}

FileError PosixFileSystem::create(std::string_view name, FileHandle& file) {
  return openWith(name, O_RDWR | O_CREAT | O_TRUNC, file);
}

FileError PosixFileSystem::readAt(FileHandle file, uint64_t offset, std::span<uint8_t> buffer,
                                  size_t& count) {
  count = 0;
  if (!isOpen(file)) return FileError::BadHandle;
  // pread takes its own offset and leaves the descriptor's position alone, which read() relies on.
  return transfer(buffer.size(), count, true, [&](size_t done) {
    return ::pread(file, buffer.data() + done, buffer.size() - done, off_t(offset + done));
  });
}

FileError PosixFileSystem::writeAt(FileHandle file, uint64_t offset,
                                   std::span<const uint8_t> bytes) {
  if (!isOpen(file)) return FileError::BadHandle;
  size_t done;
  return transfer(bytes.size(), done, false, [&](size_t at) {
    return ::pwrite(file, bytes.data() + at, bytes.size() - at, off_t(offset + at));
  });
}

FileError PosixFileSystem::read(FileHandle file, std::span<uint8_t> buffer, size_t& count) {
  count = 0;
  if (!isOpen(file)) return FileError::BadHandle;
  return transfer(buffer.size(), count, true, [&](size_t done) {
    // No offset is needed: the kernel moves the position by each partial transfer, so the next
    // step goes on from there.
    return ::read(file, buffer.data() + done, buffer.size() - done);
  });
}

FileError PosixFileSystem::write(FileHandle file, std::span<const uint8_t> bytes) {
  if (!isOpen(file)) return FileError::BadHandle;
  size_t done;
  return transfer(bytes.size(), done, false,
                  [&](size_t at) { return ::write(file, bytes.data() + at, bytes.size() - at); });
}

FileError PosixFileSystem::size(FileHandle file, uint64_t& bytes) {
  bytes = 0;
  if (!isOpen(file)) return FileError::BadHandle;
  struct stat st;
  if (::fstat(file, &st) != 0) return fromErrno(errno);
  bytes = uint64_t(st.st_size);
  return FileError::None;
}

FileError PosixFileSystem::close(FileHandle file) {
  if (!isOpen(file)) return FileError::BadHandle;
  // Forgotten even if close fails, since the kernel may give the same number to a later open
  // elsewhere in the process.
  open_.erase(file);
  // The descriptor is released whatever close reports; it is not retried after EINTR.
  return ::close(file) == 0 || errno == EINTR ? FileError::None : fromErrno(errno);
}

FileError PosixFileSystem::rename(std::string_view from, std::string_view to) {
  if (!validFileName(from) || !validFileName(to)) return FileError::BadName;
  struct stat st;
  // A missing source is reported as NotFound even when the new name is taken. lstat looks at a
  // symbolic link itself, so below, a link that leads nowhere still counts as a taken name.
  if (::lstat(pathOf(from).c_str(), &st) != 0) return fromErrno(errno);
  // ::rename would silently replace an existing file, so the new name is looked up first.
  if (::lstat(pathOf(to).c_str(), &st) == 0) return FileError::Exists;
  // Only ENOENT shows that the name is free; another error, such as EACCES, leaves that unknown
  // and stops the rename.
  if (errno != ENOENT) return fromErrno(errno);
  if (::rename(pathOf(from).c_str(), pathOf(to).c_str()) != 0) return fromErrno(errno);
  return FileError::None;
}

FileError PosixFileSystem::remove(std::string_view name) {
  if (!validFileName(name)) return FileError::BadName;
  // Linux gives EISDIR for a directory. The name does exist, so Denied is returned in place of the
  // NotFound that fromErrno would give.
  if (::unlink(pathOf(name).c_str()) != 0)
    return errno == EISDIR ? FileError::Denied : fromErrno(errno);
  return FileError::None;
}

FileError PosixFileSystem::list(std::vector<std::string>& names) {
  names.clear();
  std::error_code ec;
  std::filesystem::directory_iterator it(root_, ec), end;
  // increment reports through ec instead of throwing, so ec is tested before each entry is used.
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    // A separate error code: an entry that cannot be examined is skipped without ending the
    // listing.
    if (it->is_regular_file(kind)) names.push_back(it->path().filename().string());
  }
  if (!ec) return FileError::None;
  // A listing that broke off is dropped, so a caller does not take part of the names for all.
  names.clear();
  return fromErrno(ec.value());
}

}  // namespace vm
