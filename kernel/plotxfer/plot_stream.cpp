// The framed pipe stream of the plot transfer.
#include "kernel/plotxfer/plot_stream.h"

#include <cerrno>
#include <cstring>
#include <new>

#include <unistd.h>

#include "kernel/plotxfer/plot_record.h"
#include "kernel/plotxfer/wire.h"
#include "kernel/sysio/fdio.h"

namespace {

// Moves bytes over a pipe in frames, a 4-byte length followed by that many bytes, so that callers
// can write and read fields of varying size without seeing frame borders. Writes gather in the
// stream's buffer until it fills or is flushed; reads drain the buffered frame and then fetch
// another. An error sets the failed flag before the callback runs, and the flag stays set until
// plot_buffer_init. A writer has to end with a flush or close, or its last partial frame stays in
// the buffer.
void fail(PlotStream* stream, const char* message) {
  stream->failed = true;
  if (stream->error != nullptr) stream->error(message);
}

// The next frame into the buffer; frames of length 0 are skipped.
bool next_frame(PlotStream* stream) {
  for (;;) {
    unsigned char word[4];
    if (!fd_read_all(stream->fd, word, 4)) return false;
    std::int32_t length = wire_get_int(word);
    // The length comes from the pipe, so it is checked before it sizes a read into the fixed
    // buffer; a negative one would turn into a huge size_t.
    if (length < 0 || length > PLOT_FRAME_BYTES) return false;
    if (!fd_read_all(stream->fd, stream->buffer, static_cast<std::size_t>(length))) return false;
    stream->frame_length = length;
    stream->cursor = 0;
    if (length > 0) return true;
  }
}

}  // namespace

void plot_buffer_init(PlotStream* stream, int fd, char mode, PlotStreamError error) {
  stream->fd = fd;
  stream->mode = mode;
  stream->cursor = 0;
  stream->frame_length = 0;
  stream->error = error;
  stream->failed = false;
}

PlotStream* plot_buffer_open(int fd, char mode, Arena* arena, PlotStreamError error) {
  void* memory = plot_alloc_bytes(arena, sizeof(PlotStream));
  if (memory == nullptr) {
    if (error != nullptr) error(PLOT_OUT_OF_MEMORY);
    return nullptr;
  }
  // This leaves the fields unset, so plot_buffer_init has to run before the stream is used.
  auto* stream = new (memory) PlotStream;
  plot_buffer_init(stream, fd, mode, error);
  return stream;
}

void plot_buffer_flush(PlotStream* stream) {
  if (stream->mode != 'w' || stream->cursor == 0) return;
  std::int32_t length = stream->cursor;
  // Reset before the failed test, so that a broken stream drops its bytes and later writes still
  // find room in the buffer.
  stream->cursor = 0;
  if (stream->failed) return;
  unsigned char word[4];
  wire_put_int(word, length);
  ssize_t put = fd_write_once(stream->fd, word, 4);
  if (put != 4) {
    fail(stream, PLOT_WRITE_FAILED);
    return;
  }
  if (!fd_write_all(stream->fd, stream->buffer, static_cast<std::size_t>(length))) {
    fail(stream, PLOT_WRITE_FAILED);
  }
}

int plot_buffer_write(PlotStream* stream, const void* bytes, std::size_t n) {
  if (stream->mode != 'w') return -1;
  auto* from = static_cast<const unsigned char*>(bytes);
  std::size_t used = static_cast<std::size_t>(stream->cursor);
  if (used + n < PLOT_FRAME_BYTES) {
    if (n > 0) std::memcpy(stream->buffer + used, from, n);
    stream->cursor += static_cast<std::int32_t>(n);
    return stream->failed ? -1 : 0;
  }
  // Every full frame goes out at once, except a remainder of exactly one frame, which waits for
  // the next write or flush.
  std::size_t fill = PLOT_FRAME_BYTES - used;
  if (fill > 0) std::memcpy(stream->buffer + used, from, fill);
  stream->cursor = PLOT_FRAME_BYTES;
  plot_buffer_flush(stream);
  from += fill;
  n -= fill;
  // With an empty buffer and n = 2048, the first 1024 bytes go out above, the loop is skipped
  // because 1024 is not greater than 1024, and the rest waits with cursor at 1024. The next write
  // then has a fill of 0 and flushes first.
  while (n > static_cast<std::size_t>(PLOT_FRAME_BYTES)) {
    std::memcpy(stream->buffer, from, PLOT_FRAME_BYTES);
    stream->cursor = PLOT_FRAME_BYTES;
    plot_buffer_flush(stream);
    from += PLOT_FRAME_BYTES;
    n -= PLOT_FRAME_BYTES;
  }
  if (n > 0) std::memcpy(stream->buffer, from, n);
  stream->cursor = static_cast<std::int32_t>(n);
  return stream->failed ? -1 : 0;
}

int plot_buffer_read(PlotStream* stream, void* bytes, std::size_t n) {
  if (stream->mode != 'r' || stream->failed) return -1;
  auto* to = static_cast<unsigned char*>(bytes);
  // A request may span several frames. If a later frame fails, the bytes already copied stay in
  // the caller's memory.
  while (n > 0) {
    if (stream->cursor >= stream->frame_length && !next_frame(stream)) {
      fail(stream, PLOT_READ_FAILED);
      return -1;
    }
    std::size_t have = static_cast<std::size_t>(stream->frame_length - stream->cursor);
    std::size_t take = n < have ? n : have;
    std::memcpy(to, stream->buffer + stream->cursor, take);
    stream->cursor += static_cast<std::int32_t>(take);
    to += take;
    n -= take;
  }
  return 0;
}

// The descriptor is not closed here, and a reading stream needs no work.
void plot_buffer_close(PlotStream* stream) {
  if (stream->mode == 'w') plot_buffer_flush(stream);
}

int plot_buffer_write_string(PlotStream* stream, const char* text) {
  unsigned char word[4];
  if (text == nullptr) {
    wire_put_int(word, 0);
    return plot_buffer_write(stream, word, 4);
  }
  // Counting the NUL tells an empty string, sent with length 1, from null, sent as 0.
  std::size_t length = std::strlen(text) + 1;
  if (length > static_cast<std::size_t>(PLOT_MAX_ITEMS)) {
    fail(stream, PLOT_WRITE_FAILED);
    return -1;
  }
  wire_put_int(word, static_cast<std::int32_t>(length));
  if (plot_buffer_write(stream, word, 4) != 0) return -1;
  return plot_buffer_write(stream, text, length);
}

char* plot_buffer_read_string(PlotStream* stream, Arena* arena) {
  unsigned char word[4];
  if (plot_buffer_read(stream, word, 4) != 0) return nullptr;
  std::int32_t length = wire_get_int(word);
  if (length == 0) return nullptr;
  // Checked before the allocation, so a bad count from the pipe cannot ask the arena for more than
  // PLOT_MAX_ITEMS + 1 bytes.
  if (length < 0 || length > PLOT_MAX_ITEMS) {
    fail(stream, PLOT_READ_FAILED);
    return nullptr;
  }
  // One byte more than sent, so that a string sent without its NUL still ends.
  auto* text = static_cast<char*>(plot_alloc_bytes(arena, static_cast<std::size_t>(length) + 1));
  if (text == nullptr) {
    fail(stream, PLOT_OUT_OF_MEMORY);
    return nullptr;
  }
  if (plot_buffer_read(stream, text, static_cast<std::size_t>(length)) != 0) return nullptr;
  text[length] = '\0';
  return text;
}

void plot_put_bytes(PlotPutByte put_byte, const void* bytes, std::int64_t n) {
  auto* from = static_cast<const unsigned char*>(bytes);
  for (std::int64_t i = 0; i < n; ++i) put_byte(0, from[i]);
}

