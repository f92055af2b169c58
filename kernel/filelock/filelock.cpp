// Open-file-description record locks.
#include "kernel/filelock/filelock.h"

#include <fcntl.h>

#include <cerrno>

bool filelock_region(int fd, short type, short whence, off_t start, off_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = whence;
  lock.l_start = start;
  lock.l_len = length;
  // Linux requires l_pid to be zero for the F_OFD commands and fails the call with EINVAL
  // otherwise, so this must stay.
  lock.l_pid = 0;
  for (;;) {
    if (::fcntl(fd, F_OFD_SETLKW, &lock) == 0) return true;
    if (errno != EINTR) return false;
  }
}
