#include "host/standard_descriptors.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace vm {

namespace {

bool gClosed[3] = {false, false, false};

}  // namespace

void holdStandardDescriptors() {
  for (int fd = 0; fd < 3; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    gClosed[fd] = true;
    // The lowest free descriptor is fd itself: the ones below it are open by now.
    int null = ::open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
}

bool closedAtStart(int fd) { return fd >= 0 && fd < 3 && gClosed[fd]; }

}  // namespace vm
