// The framed pipe stream of the plot transfer: 4-byte lengths, frames of at most 1024 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/arena/arena.h"
#include "kernel/plotxfer/limits.h"

// Texts given to the error callback.
inline constexpr const char PLOT_READ_FAILED[] = "buffer_read: read failed\n";
inline constexpr const char PLOT_WRITE_FAILED[] = "write failed";
inline constexpr const char PLOT_OUT_OF_MEMORY[] = "Out of memory";

// The callback may return: the stream then fails, and the call that met the error gives up.
using PlotStreamError = void (*)(const char* message);

struct PlotStream {
  int fd;
  char mode;                  // 'r' or 'w'
  std::int32_t cursor;        // next byte of the buffer
  std::int32_t frame_length;  // bytes of the frame in the buffer (reading streams)
  PlotStreamError error;
  bool failed;                // an error was reported; a writing stream sends nothing more
  unsigned char buffer[PLOT_FRAME_BYTES];
};

// A stream in the arena; null when the arena has no room (the callback has been told).
PlotStream* plot_buffer_open(int fd, char mode, Arena* arena, PlotStreamError error);
// The same for a record the caller provides (the error reply needs no memory).
void plot_buffer_init(PlotStream* stream, int fd, char mode, PlotStreamError error);

// 0 on success; -1 on a stream of the other direction (nothing done) or after a failure.
int plot_buffer_write(PlotStream* stream, const void* bytes, std::size_t n);
int plot_buffer_read(PlotStream* stream, void* bytes, std::size_t n);
void plot_buffer_flush(PlotStream* stream);
void plot_buffer_close(PlotStream* stream);

// Counted strings: a 4-byte length that counts the NUL, then the bytes; null is the length 0.
int plot_buffer_write_string(PlotStream* stream, const char* text);
// Null for the length 0 or after a failure (check stream->failed to tell them apart).
char* plot_buffer_read_string(PlotStream* stream, Arena* arena);

// Raw driver output, one byte at a time.
using PlotPutByte = void (*)(int ignored, int byte);
void plot_put_bytes(PlotPutByte put_byte, const void* bytes, std::int64_t n);
