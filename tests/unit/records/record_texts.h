// Record texts the tests write, kept for the independent reader (tests/tools/check_records.py)
// when ORVEX_RECORD_TEXTS names a directory.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "worksheet/files/record_stream.h"

inline void keep_record_text(const std::string& name, const std::string& text) {
  const char* dir = std::getenv("ORVEX_RECORD_TEXTS");
  if (dir == nullptr || *dir == '\0') return;
  std::string path = std::string(dir) + "/" + name + ".oxw";
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
}

// Everything a stream wrote into its own memory buffer.
inline std::string contents_of(ZOutStream& out) {
  char* data = nullptr;
  std::size_t length = 0;
  out.GetContents(&data, &length);
  std::string text(data != nullptr ? data : "", length);
  delete[] data;
  return text;
}
