// The common main of every plot-driver program, its fatal-error exit and completion reply.
#include "plot/driver_main.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <poll.h>
#include <unistd.h>

#include "kernel/plotxfer/plot_codec.h"
#include "kernel/plotxfer/wire.h"
#include "plot/limits.h"

namespace {

constexpr char REPLY_DONE = ' ';
constexpr char REPLY_ERROR = 'E';
// Larger requests cannot be met by any machine we run on; refusing them early keeps a corrupt
// size from reaching the allocator at all.
constexpr std::size_t SOLVI_MAX_WORDS = std::size_t{1} << 32;

int output_fd = 1;
bool disconnected = false;
// Driver output is written in blocks: a system call per byte made large plots many times slower.
unsigned char output_buffer[PLOT_OUTPUT_BUFFER_BYTES];
std::size_t output_used = 0;

// False when the descriptor refuses the bytes for good.
bool write_all(int fd, const unsigned char* bytes, std::size_t n) {
  while (n > 0) {
    ssize_t put = ::write(fd, bytes, n);
    if (put > 0) {
      bytes += put;
      n -= static_cast<std::size_t>(put);
    } else if (put < 0 && errno == EAGAIN) {
      pollfd waiting{fd, POLLOUT, 0};
      ::poll(&waiting, 1, -1);
    } else if (put < 0 && errno != EINTR) {
      return false;
    }
  }
  return true;
}

// On the way out after a failure: what was drawn so far still reaches the output, ahead of the
// error reply, and a second failure changes nothing.
void flush_quietly() {
  std::size_t n = output_used;
  output_used = 0;
  if (n > 0) write_all(output_fd, output_buffer, n);
}

// The error reply must get out even when the reply pipe fails, so its callback only prints.
void print_only(const char* message) { std::fprintf(stderr, "%s\n", message); }

// The decimal descriptor of the first argument, read as "%d" reads it; 1 when there is none.
int output_descriptor(int argc, char** argv) {
  if (argc < 2 || argv[1] == nullptr) return 1;
  errno = 0;
  char* end = nullptr;
  long value = std::strtol(argv[1], &end, 10);
  if (end == argv[1] || errno == ERANGE || value < INT_MIN || value > INT_MAX) return 1;
  return static_cast<int>(value);
}

void send_reply(const unsigned char* bytes, std::size_t n, PlotStreamError error) {
  PlotStream stream;
  plot_buffer_init(&stream, 1, 'w', error);
  plot_buffer_write(&stream, bytes, n);
  plot_buffer_flush(&stream);
  plot_buffer_close(&stream);
}

void send_error_reply() {
  constexpr std::size_t length = sizeof PLOT_DRIVER_ERROR_REPLY - 1;
  unsigned char reply[1 + 4 + length];
  reply[0] = REPLY_ERROR;
  wire_put_int(reply + 1, static_cast<std::int32_t>(length));
  std::memcpy(reply + 5, PLOT_DRIVER_ERROR_REPLY, length);
  send_reply(reply, sizeof reply, print_only);
}

}  // namespace

ArenaWord* solvi_malloc(std::size_t words) {
  void* block = words <= SOLVI_MAX_WORDS ? std::calloc(words ? words : 1, sizeof(ArenaWord)) : nullptr;
  if (block == nullptr) plot_fatal(PLOT_CORE_OUT_OF_MEMORY);
  return static_cast<ArenaWord*>(block);
}

void solvi_free(ArenaWord* block) { std::free(block); }

void plot_fatal(const char* message) {
  std::fprintf(stderr, "%s\n", message);
  throw PlotFatal{};
}

void plot_set_output(int fd) { output_fd = fd; }

void plot_put_byte(int, int byte) {
  if (output_used == sizeof output_buffer) plot_flush_output();
  output_buffer[output_used++] = static_cast<unsigned char>(byte);
}

void plot_flush_output() {
  std::size_t n = output_used;
  output_used = 0;
  if (n > 0 && !write_all(output_fd, output_buffer, n)) plot_fatal(PLOT_WRITE_FAILED);
}

void plot_disconnect() {
  if (disconnected) return;
  plot_flush_output();  // the picture comes before the reply, which may share its descriptor
  disconnected = true;
  Arena* arena = arena_create(0, "plot-disconnect");
  if (arena == nullptr) plot_fatal(PLOT_CORE_OUT_OF_MEMORY);
  PlotStream* stream = plot_buffer_open(1, 'w', arena, plot_fatal);
  unsigned char done = REPLY_DONE;
  plot_buffer_write(stream, &done, 1);
  plot_buffer_flush(stream);
  plot_buffer_close(stream);
  arena_destroy(arena);
}

int plot_driver_main(int argc, char** argv, PlotDeviceEntry entry) {
  plot_set_output(output_descriptor(argc, argv));
  arena_set_block_source({solvi_malloc, solvi_free});
  Arena* arena = nullptr;
  try {
    arena = arena_create(PLOT_ARENA_ALIGNED, "plot-misc");
    if (arena == nullptr) plot_fatal(PLOT_CORE_OUT_OF_MEMORY);
    PlotStream* input = plot_buffer_open(0, 'r', arena, plot_fatal);
    PlotHeader header;
    PlotRecord* plot = plot_read_header(input, arena, &header) ? plot_read(input, arena) : nullptr;
    if (plot == nullptr) plot_fatal(PLOT_READ_FAILED);
    plot->dimension = header.dimension;
    plot_buffer_close(input);
    entry(header.device, header.preplot, header.postplot, header.options, plot_put_byte,
          header.dimension, plot, header.output, header.screen_height, header.screen_width);
    plot_flush_output();
    return 0;
  } catch (const PlotFatal&) {
    flush_quietly();
    send_error_reply();
    if (arena != nullptr) arena_destroy(arena);
    return -1;
  }
}
