// Whole reads and writes on descriptors, restarted when a signal interrupts them.
#include "kernel/sysio/fdio.h"

#include <unistd.h>

#include <cerrno>

// Moves bytes between a descriptor and a caller's buffer, looping because the kernel may transfer
// less than asked. The sequential whole-count calls go through the two single-transfer helpers,
// which retry on EINTR; the positioned ones retry in their own loops and leave the descriptor's
// file offset alone. Nothing is kept between calls.
ssize_t fd_read_once(int fd, void* buffer, std::size_t count) {
  for (;;) {
    ssize_t got = ::read(fd, buffer, count);
    if (got < 0 && errno == EINTR) continue;
    return got;
  }
}

bool fd_read_all(int fd, void* buffer, std::size_t count) {
  auto* bytes = static_cast<char*>(buffer);
  while (count > 0) {
    ssize_t got = fd_read_once(fd, bytes, count);
    // End of input and error both end here, so the caller cannot tell how much of the buffer was
    // filled.
    if (got <= 0) return false;
    bytes += got;
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

ssize_t fd_pread_all(int fd, void* buffer, std::size_t count, off_t offset) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t got = ::pread(fd, static_cast<char*>(buffer) + done, count - done,
                          offset + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    // The end of the file gives a short total, not -1, so callers must compare the result with
    // count.
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

ssize_t fd_write_once(int fd, const void* buffer, std::size_t count) {
  for (;;) {
    ssize_t put = ::write(fd, buffer, count);
    if (put < 0 && errno == EINTR) continue;
    return put;
  }
}

bool fd_write_all(int fd, const void* buffer, std::size_t count) {
  const auto* bytes = static_cast<const char*>(buffer);
  while (count > 0) {
    ssize_t put = fd_write_once(fd, bytes, count);
    if (put <= 0) return false;
    bytes += put;
    count -= static_cast<std::size_t>(put);
  }
  return true;
}

bool fd_pwrite_all(int fd, const void* buffer, std::size_t count, off_t offset) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t put = ::pwrite(fd, static_cast<const char*>(buffer) + done, count - done,
                           offset + static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    // Zero counts as failure too: done would not advance, and retrying could loop forever.
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}
