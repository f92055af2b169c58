// A structure checker for obtree files, written apart from the library: it reads the whole file
// and checks every rule of the format, and returns every tree's records in order.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tty/help/obtree.h"

using Bytes = std::vector<std::uint8_t>;
using Record = std::pair<Bytes, Bytes>;

struct CheckedFile {
  std::string error;  // empty when the file is sound
  std::uint32_t block_size = 0;
  std::uint32_t blocks = 0;
  std::uint32_t free_blocks = 0;
  std::uint32_t leaked_blocks = 0;  // neither in a tree nor free
  std::vector<int> depths;
  std::vector<std::vector<Record>> trees;
};

// compare: the order of each tree (null: every tree in help byte order).
CheckedFile check_obtree_file(const std::string& path, const ObtreeCompare* compare = nullptr);

Bytes bytes_of(const std::string& text);
Bytes file_bytes(const std::string& path);
