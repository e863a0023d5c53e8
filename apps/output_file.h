// The files vmasm writes (the image, the listing): every write checked up to the close, and a
// file that could not be written completely removed, so that no partial output is left to be
// taken for a whole one. A device or a pipe named as the output is written but never removed; "-"
// is standard output.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace vmapp {

// The name that stands for standard output, as an output's file name.
constexpr std::string_view kStandardOutput = "-";

// Writes all of `bytes` to `fd`. Returns 0, or the errno of the failure.
inline int writeAll(int fd, std::string_view bytes) {
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += size_t(n);
  }
  return 0;
}

// Writes `bytes` to `path`, created or truncated; "-" is standard output. Returns 0, or the
// errno of the failure.
inline int writeOutputFile(const std::string& path, std::string_view bytes) {
  if (path == kStandardOutput) return writeAll(STDOUT_FILENO, bytes);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  struct stat st;
  bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  int error = writeAll(fd, bytes);
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0 && regular) ::unlink(path.c_str());
  return error;
}

}  // namespace vmapp
