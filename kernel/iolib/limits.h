// Sizes and limits of iolib: the stream table, the child table and the buffers.
#pragma once

#include <cstddef>
#include <cstdint>

// Streams 0 to 124; input files held open by nested reads count against the same limit.
constexpr int IOLIB_STREAMS = 125;
// Processes started by fork that are remembered, terminated and reaped at exit.
constexpr int IOLIB_CHILDREN_MAX = 100;
// The output line of the terminal and default streams: sent when full or at a newline.
constexpr std::size_t DIRECT_LINE_CHARS = 256;
// Reading bytes: the buffer starts at min(count, this) and grows by this.
constexpr std::size_t READ_BYTES_CHUNK = 1024;
// The current directory is at most this long.
constexpr std::size_t CURRENT_DIRECTORY_BYTES = 1024;
// New raw files get these permissions, less the process's mask.
constexpr unsigned RAW_CREATE_MODE = 0666;
// The largest text a STRING holds, and the most elements of a LIST.
constexpr std::uint32_t STRING_MAX_CHARS = (131071 - 4) * 4;
constexpr std::uint32_t LIST_MAX_ELEMENTS = 131070;

// Operation codes.
enum IolibOperation : int {
  IOLIB_OPEN = 1,
  IOLIB_READLINE = 2,
  IOLIB_WRITELINE = 3,
  IOLIB_READBYTES = 4,
  IOLIB_WRITEBYTES = 5,
  IOLIB_FILEPOS = 6,
  IOLIB_CLOSE = 7,
  IOLIB_REMOVE = 8,
  IOLIB_FPRINTF = 9,
  IOLIB_SPRINTF = 10,
  IOLIB_FSCANF = 11,
  IOLIB_SSCANF = 12,
  IOLIB_STATUS = 13,
  IOLIB_POPEN = 14,
  IOLIB_PIPE = 15,
  IOLIB_FORK = 16,
  IOLIB_EXEC = 17,
  IOLIB_WAIT = 18,
  IOLIB_SELECT = 19,
  IOLIB_OPEN_RAW = 20,
  IOLIB_FEOF = 21,
  IOLIB_KILL = 22,
  IOLIB_FFLUSH = 23,
  IOLIB_TIME = 25,
  IOLIB_CURRENTDIR = 27,
  IOLIB_GETENV = 28,
};
