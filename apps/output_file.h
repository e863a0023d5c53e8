// The files vmasm writes (the image, the listing): every write checked up to the close, and a
// file that could not be written completely removed, so that no partial output is left to be
// taken for a whole one. A device or a pipe named as the output is written but never removed.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace vmapp {

// Writes `bytes` to `path`, created or truncated. Returns 0, or the errno of the failure.
inline int writeOutputFile(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  struct stat st;
  bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  int error = 0;
  for (size_t done = 0; done < bytes.size() && error == 0;) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      error = n < 0 ? errno : EIO;
    else
      done += size_t(n);
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0 && regular) ::unlink(path.c_str());
  return error;
}

}  // namespace vmapp
