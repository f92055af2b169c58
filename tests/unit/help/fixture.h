// What the help library tests share: a scratch directory and a recording error callback.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "tests/unit/help/checker.h"
#include "tty/help/helpdb.h"

// Gives tests a temporary directory, callbacks that collect messages in one shared list, and a
// child process that holds a file's write lock. The list grows until a test clears it, and the
// lock holder talks to its child through two pipes, one for each direction.
inline std::vector<std::string> reported;

// prefix followed by n in decimal.
inline std::string numbered(const char* prefix, long n) {
  char text[64];
  std::snprintf(text, sizeof text, "%s%ld", prefix, n);
  return text;
}

inline void record_error(const char* message) { reported.push_back(message); }
inline int record_message(const char* message) {
  reported.push_back(message);
  return -1;
}

class ScratchDir {
 public:
  ScratchDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/obtree-XXXXXX";
    // mkdtemp writes the final name over the X characters, so it needs a writable, terminated
    // buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    path_ = mkdtemp(name.data());
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Another process holding the write lock of a help file until it is released.
class WriteLockHolder {
 public:
  explicit WriteLockHolder(const std::string& path) {
    if (pipe(to_parent_) != 0 || pipe(to_child_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      int fd = ::open(path.c_str(), O_RDWR);
      char c = help_lock(fd, 1) == 0 ? 'L' : 'E';
      // The child reports the outcome, then blocks here with the file open until the parent sends
      // a byte; its exit closes the file.
      if (write(to_parent_[1], &c, 1) != 1 || read(to_child_[0], &c, 1) != 1) _exit(2);
      _exit(0);
    }
    char c = 0;
    held_ = pid_ > 0 && read(to_parent_[0], &c, 1) == 1 && c == 'L';
  }
  ~WriteLockHolder() {
    release();
    for (int fd : {to_parent_[0], to_parent_[1], to_child_[0], to_child_[1]})
      if (fd >= 0) ::close(fd);
  }
  WriteLockHolder(const WriteLockHolder&) = delete;
  WriteLockHolder& operator=(const WriteLockHolder&) = delete;

  bool held() const { return held_; }
  void release() {
    if (pid_ <= 0) return;
    // If the byte cannot be sent, the child would wait forever and so would waitpid, hence the
    // kill.
    if (write(to_child_[1], "x", 1) != 1) kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    // Makes a second release, such as the destructor's, do nothing.
    pid_ = -1;
  }

 private:
  int to_parent_[2] = {-1, -1};
  int to_child_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool held_ = false;
};
