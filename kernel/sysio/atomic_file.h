// Files replaced whole: written under a temporary name beside the target, synced, renamed.
#pragma once

#include <cstdio>
#include <string>

// A new file beside target, target.tmpPID.N, created exclusively; mode is applied as given
// (callers pass the old file's permissions, or 0666 less the umask). Answers the descriptor (-1
// on failure) and sets *temporary to its name. Temporaries of that pattern that saves of the
// same target left when their process died are removed first.
int atomic_create_temporary(const std::string& target, unsigned mode, std::string* temporary);
// Syncs and closes fd and renames temporary over target; on any failure the temporary is
// removed and the target left as it was. fd is closed in every case.
bool atomic_commit(int fd, const std::string& temporary, const std::string& target);

// A file that replaces path only when committed; the destructor removes an uncommitted
// temporary. The target is the file a link names, and an existing target keeps its
// permissions and must itself be writable.
class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  bool open(const char* path);
  int fd() const { return fd_; }
  // The temporary as a stdio stream (made on first use; null when it cannot be).
  std::FILE* stream();
  // Flushes, syncs, closes and renames into place; false on any failure (nothing replaced).
  bool commit();
  // Removes the temporary; the target is untouched.
  void discard();
  const std::string& target() const { return target_; }

 private:
  int fd_ = -1;
  std::FILE* stream_ = nullptr;
  std::string temporary_;
  std::string target_;
};
