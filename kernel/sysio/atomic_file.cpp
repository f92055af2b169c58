// Files replaced whole: written under a temporary name beside the target, synced, renamed.
#include "kernel/sysio/atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

int atomic_create_temporary(const std::string& target, unsigned mode, std::string* temporary) {
  std::string pattern = target + ".XXXXXX";
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  if (::fchmod(fd, static_cast<mode_t>(mode & 07777)) != 0) {}  // keeps mkostemp's 0600
  *temporary = pattern;
  return fd;
}

bool atomic_commit(int fd, const std::string& temporary, const std::string& target) {
  bool ok = true;
  while (::fsync(fd) != 0) {
    if (errno == EINTR) continue;
    // A file system without fsync (a pipe-like target) still takes the rename.
    if (errno != EINVAL && errno != EROFS) ok = false;
    break;
  }
  if (::close(fd) != 0 && errno != EINTR) ok = false;
  if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

AtomicFile::~AtomicFile() { discard(); }

bool AtomicFile::open(const char* path) {
  discard();
  target_ = path;
  struct stat st {};
  bool exists = ::stat(path, &st) == 0;
  unsigned mode;
  if (exists) {
    int writable = ::open(path, O_WRONLY | O_CLOEXEC);
    if (writable < 0) return false;
    ::close(writable);
    char resolved[PATH_MAX];
    if (::realpath(path, resolved) != nullptr) target_ = resolved;
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  fd_ = atomic_create_temporary(target_, mode, &temporary_);
  return fd_ >= 0;
}

std::FILE* AtomicFile::stream() {
  if (stream_ == nullptr && fd_ >= 0) stream_ = ::fdopen(fd_, "w");
  return stream_;
}

bool AtomicFile::commit() {
  if (fd_ < 0) return false;
  bool ok = true;
  if (stream_ != nullptr) {
    // The stream owns the descriptor: flush it, then let atomic_commit sync and close.
    if (std::fflush(stream_) != 0 || std::ferror(stream_)) ok = false;
    int copy = ::dup(fd_);
    std::fclose(stream_);
    stream_ = nullptr;
    fd_ = copy;
    if (fd_ < 0) ok = false;
  }
  if (!ok) {
    discard();
    return false;
  }
  ok = atomic_commit(fd_, temporary_, target_);
  fd_ = -1;
  temporary_.clear();
  return ok;
}

void AtomicFile::discard() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
    fd_ = -1;
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}
