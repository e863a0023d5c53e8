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
    case ESPIPE: return FileError::NotSeekable;
    case ELOOP: return FileError::Denied;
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

PosixFileSystem::PosixFileSystem(std::filesystem::path root) : root_(std::move(root)) {}

PosixFileSystem PosixFileSystem::namedFile(const std::filesystem::path& path) {
  PosixFileSystem fs;
  fs.root_ = path;
  fs.named_ = path;
  return fs;
}

PosixFileSystem::PosixFileSystem(PosixFileSystem&& other) noexcept
    : root_(std::move(other.root_)),
      named_(std::move(other.named_)),
      directory_(other.directory_),
      open_(std::move(other.open_)) {
  other.directory_ = -1;
  other.open_.clear();
}

PosixFileSystem::~PosixFileSystem() {
  for (const auto& [fd, stream] : open_) ::close(fd);
  if (directory_ >= 0) ::close(directory_);
}

int PosixFileSystem::directory(FileError& error) {
  error = FileError::None;
  if (directory_ < 0) {
    do {
      directory_ = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (directory_ < 0 && errno == EINTR);
    if (directory_ < 0) error = fromErrno(errno);
  }
  return directory_;
}

bool PosixFileSystem::sequentialOnly(FileHandle file) const {
  auto it = open_.find(file);
  return it != open_.end() && it->second;
}

namespace {

bool isStream(mode_t mode) { return S_ISFIFO(mode) || S_ISCHR(mode) || S_ISSOCK(mode); }

int openRetrying(int at, const char* path, int flags) {
  int fd;
  do {
    fd = ::openat(at, path, flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

FileError PosixFileSystem::openInDrive(std::string_view name, bool create, int& fd) {
  FileError e;
  int dir = directory(e);
  if (dir < 0) return e;
  std::string n(name);
  // What the name is, the name itself and not what a link leads to: only a regular file is one
  // of the drive's files. A link, also a dangling one, is neither opened nor created through.
  struct stat st;
  if (::fstatat(dir, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? FileError::NotFound : FileError::Denied;
  } else if (errno != ENOENT || !create) {
    return fromErrno(errno);
  }
  fd = openRetrying(dir, n.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | (create ? O_CREAT : 0));
  if (fd < 0) return errno == ELOOP ? FileError::Denied : fromErrno(errno);
  // The name may have changed between the look and the open: the open file is checked again.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return FileError::Denied;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // A file created anew keeps what it is (its links, owner and permissions): it is emptied in
  // place, never replaced.
  if (create && ::ftruncate(fd, 0) != 0) {
    FileError t = fromErrno(errno);
    ::close(fd);
    return t;
  }
  return FileError::None;
}

FileError PosixFileSystem::openNamed(bool create, int& fd) {
  struct stat st;
  bool exists = ::stat(named_.c_str(), &st) == 0;
  int flags;
  if (exists && isStream(st.st_mode))
    flags = create ? O_WRONLY : O_RDONLY;  // a pipe read through O_RDWR would never end
  else
    flags = O_RDWR | (create ? O_CREAT | O_TRUNC : 0);
  fd = openRetrying(AT_FDCWD, named_.c_str(), flags);
  return fd < 0 ? fromErrno(errno) : FileError::None;
}

FileError PosixFileSystem::openWith(std::string_view name, bool create, FileHandle& file) {
  file = kNoFile;
  if (!validFileName(name)) return FileError::BadName;
  int fd = -1;
  FileError e;
  if (named_.empty()) {
    e = openInDrive(name, create, fd);
  } else {
    if (name != named_.filename().string()) return FileError::NotFound;
    e = openNamed(create, fd);
  }
  if (e != FileError::None) return e;
  struct stat st;
  open_[fd] = ::fstat(fd, &st) == 0 && isStream(st.st_mode);
  file = fd;
  return FileError::None;
}

FileError PosixFileSystem::open(std::string_view name, FileHandle& file) {
  return openWith(name, false, file);
}

FileError PosixFileSystem::create(std::string_view name, FileHandle& file) {
  return openWith(name, true, file);
}

FileError PosixFileSystem::readAt(FileHandle file, uint64_t offset, std::span<uint8_t> buffer,
                                  size_t& count) {
  count = 0;
  if (!isOpen(file)) return FileError::BadHandle;
  if (sequentialOnly(file)) return FileError::NotSeekable;
  return transfer(buffer.size(), count, true, [&](size_t done) {
    return ::pread(file, buffer.data() + done, buffer.size() - done, off_t(offset + done));
  });
}

FileError PosixFileSystem::writeAt(FileHandle file, uint64_t offset,
                                   std::span<const uint8_t> bytes) {
  if (!isOpen(file)) return FileError::BadHandle;
  if (sequentialOnly(file)) return FileError::NotSeekable;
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
  if (!named_.empty()) return FileError::Denied;  // the user's file keeps its name
  FileError e;
  int dir = directory(e);
  if (dir < 0) return e;
  std::string f(from), t(to);
  struct stat st;
  if (::fstatat(dir, f.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fromErrno(errno);
  if (!S_ISREG(st.st_mode)) return FileError::NotFound;
  if (::fstatat(dir, t.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return FileError::Exists;
  if (errno != ENOENT) return fromErrno(errno);
  if (::renameat(dir, f.c_str(), dir, t.c_str()) != 0) return fromErrno(errno);
  return FileError::None;
}

FileError PosixFileSystem::remove(std::string_view name) {
  if (!validFileName(name)) return FileError::BadName;
  if (!named_.empty()) return FileError::Denied;  // the user's file is not the guest's to delete
  FileError e;
  int dir = directory(e);
  if (dir < 0) return e;
  std::string n(name);
  struct stat st;
  if (::fstatat(dir, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fromErrno(errno);
  if (S_ISDIR(st.st_mode)) return FileError::Denied;
  if (!S_ISREG(st.st_mode)) return FileError::NotFound;
  if (::unlinkat(dir, n.c_str(), 0) != 0) return fromErrno(errno);
  return FileError::None;
}

FileError PosixFileSystem::list(std::vector<std::string>& names) {
  names.clear();
  if (!named_.empty()) {
    struct stat st;
    if (::stat(named_.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
      names.push_back(named_.filename().string());
    return FileError::None;
  }
  std::error_code ec;
  std::filesystem::directory_iterator it(root_, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    // The entry itself: a link is not one of the drive's files, whatever it leads to.
    std::error_code kind;
    if (it->symlink_status(kind).type() == std::filesystem::file_type::regular)
      names.push_back(it->path().filename().string());
  }
  if (!ec) return FileError::None;
  names.clear();
  return fromErrno(ec.value());
}

FileError PosixFileSystem::sizeOf(std::string_view name, uint64_t& bytes) {
  bytes = 0;
  if (!validFileName(name)) return FileError::BadName;
  struct stat st;
  if (!named_.empty()) {
    if (name != named_.filename().string()) return FileError::NotFound;
    if (::stat(named_.c_str(), &st) != 0) return fromErrno(errno);
  } else {
    FileError e;
    int dir = directory(e);
    if (dir < 0) return e;
    if (::fstatat(dir, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return fromErrno(errno);
    if (!S_ISREG(st.st_mode)) return FileError::NotFound;
  }
  bytes = S_ISREG(st.st_mode) ? uint64_t(st.st_size) : 0;
  return FileError::None;
}

}  // namespace vm
