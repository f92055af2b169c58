// Files replaced whole: written under a temporary name beside the target, synced, renamed.
#include "kernel/sysio/atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <signal.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr char TEMPORARY_MARK[] = ".tmp";

// Whether `rest` (what follows TARGET.tmp in a name) is "PID.N" and names a process that no
// longer runs: what an interrupted save left.
bool is_stale_temporary(const char* rest) {
  char* end = nullptr;
  errno = 0;
  long pid = std::strtol(rest, &end, 10);
  if (end == rest || *end != '.' || errno != 0 || pid <= 0 || pid > INT_MAX) return false;
  const char* counter = end + 1;
  if (*counter == '\0') return false;
  for (const char* p = counter; *p != '\0'; ++p)
    if (*p < '0' || *p > '9') return false;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Removes the temporary files of saves of this target whose process died before renaming them.
void remove_stale_temporaries(const std::string& target) {
  std::size_t slash = target.rfind('/');
  std::string directory =
      slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
  std::string prefix =
      (slash == std::string::npos ? target : target.substr(slash + 1)) + TEMPORARY_MARK;
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0) continue;
    if (is_stale_temporary(entry->d_name + prefix.size())) stale.push_back(entry->d_name);
  }
  ::closedir(dir);
  for (const std::string& name : stale) ::unlink((directory + "/" + name).c_str());
}

}  // namespace

int atomic_create_temporary(const std::string& target, unsigned mode, std::string* temporary) {
  remove_stale_temporaries(target);
  static std::uint32_t counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, "%s%ld.%u", TEMPORARY_MARK,
                  static_cast<long>(::getpid()), ++counter);
    *temporary = target + suffix;
    int fd = ::open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      if (::fchmod(fd, static_cast<mode_t>(mode & 07777)) != 0) {}  // keeps 0600
      return fd;
    }
    if (errno != EEXIST) break;
  }
  temporary->clear();  // a name that was not made here is never removed as ours
  return -1;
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
