// What the help library tests share: a scratch directory and a recording error callback.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/unit/help/checker.h"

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
