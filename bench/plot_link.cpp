// Measures a CURVES plot of 10^6 points converted and sent to a driver that reads and discards
// it. Prints the request's size in bytes, the best time and the bytes per second. The points
// come as twenty CURVES elements of 50000: a kernel arena takes one request of at most a FOREIGN
// block (131070 words), which holds the vertex table of about 65000 points, and hfarray vertex
// data has no layer yet.
//   plot_link DISCARD_DRIVER
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kernel/core/core_init.h"
#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/numbers/integer.h"
#include "kernel/plotconv/plotconv.h"
#include "kernel/plotlaunch/plotlaunch.h"

namespace {

constexpr std::uint32_t CURVES = 20;
constexpr std::uint32_t POINTS_PER_CURVE = 50000;
constexpr int REPETITIONS = 3;

// PLOT(CURVES([[x, y], ...]), CURVES(...), ...) as its argument sequence.
Dag build_elements() {
  Dag elements = new_dag_zeroed(CURVES + 1, TAG_EXPSEQ);
  for (std::uint32_t c = 0; c < CURVES; ++c) {
    Dag points = new_dag_zeroed(POINTS_PER_CURVE + 1, TAG_EXPSEQ);
    for (std::uint32_t i = 0; i < POINTS_PER_CURVE; ++i) {
      auto x = static_cast<std::int32_t>(c * POINTS_PER_CURVE + i);
      Dag xy = new_dag3(TAG_EXPSEQ, make_integer(x).ref, make_integer(x % 1000).ref);
      points.set_op(i + 1, new_dag2(TAG_LIST, xy.ref));
    }
    Dag args = new_dag2(TAG_EXPSEQ, new_dag2(TAG_LIST, points.ref).ref);
    elements.set_op(c + 1, new_dag3(TAG_FUNCTION, intern_name("CURVES").ref, args.ref));
  }
  return elements;
}

PlotHeader header_for(PlotRecord* record) {
  static unsigned char none[1] = {0};
  return PlotHeader{const_cast<char*>("discard"), none, none, const_cast<char*>(""),
                    record->dimension, const_cast<char*>("terminal"), 24, 80};
}

// The size of the request as it goes down the pipe, frame lengths included.
long request_bytes(PlotRecord* record) {
  char path[] = "/tmp/plot_link_XXXXXX";
  int fd = ::mkstemp(path);
  ::unlink(path);
  PlotStream* stream = plot_buffer_open(fd, 'w', record->arena, kernel_error);
  PlotHeader header = header_for(record);
  plot_write_header(stream, &header);
  plot_write(stream, record);
  plot_buffer_flush(stream);
  struct stat st{};
  ::fstat(fd, &st);
  ::close(fd);
  return static_cast<long>(st.st_size);
}

void print_error(const char* message) { std::fprintf(stderr, "plot_link: %s\n", message); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: plot_link DISCARD_DRIVER\n");
    return 2;
  }
  kernel_core_init();
  numbers_init();
  plot_register_device("discard", argv[1]);
  FrameScope scope;
  ErrorHookScope hook(print_error);
  try {
    Dag elements = build_elements();
    double best = 1e300, best_convert = 1e300;
    long bytes = 0;
    for (int rep = 0; rep < REPETITIONS; ++rep) {
      Arena* arena = arena_create(ARENA_ALIGN8, "plot");
      auto start = std::chrono::steady_clock::now();
      PlotRecord* record = plot_convert(elements, 2, arena);
      auto converted = std::chrono::steady_clock::now();
      PlotHeader header = header_for(record);
      int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
      plot_run_device(&header, record, out, kernel_error);
      auto stop = std::chrono::steady_clock::now();
      ::close(out);
      double seconds = std::chrono::duration<double>(stop - start).count();
      if (seconds < best) best = seconds;
      double convert_seconds = std::chrono::duration<double>(converted - start).count();
      if (convert_seconds < best_convert) best_convert = convert_seconds;
      if (rep == 0) bytes = request_bytes(record);
      arena_destroy(arena);
    }
    std::printf("plot_link_curves_1000000 bytes %ld seconds %.6f bytes_per_second %.0f"
                " converting %.6f\n",
                bytes, best, static_cast<double>(bytes) / best, best_convert);
  } catch (const KernelUnwind&) {
    return 1;
  }
  return 0;
}
