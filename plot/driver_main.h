// The common main of every plot-driver program, its fatal-error exit and completion reply.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/arena/arena.h"
#include "kernel/plotxfer/plot_record.h"
#include "kernel/plotxfer/plot_stream.h"

inline constexpr const char PLOT_CORE_OUT_OF_MEMORY[] = "user interface is out of memory";
inline constexpr const char PLOT_DRIVER_ERROR_REPLY[] = "Error in device driver: plot terminated";

// Thrown by plot_fatal and caught by plot_driver_main's error exit.
struct PlotFatal {};

// The device entry of a driver program: device name, prefix, suffix (count byte and bytes, or
// null), option string, byte writer, dimension, plot, title, and the two header integers.
using PlotDeviceEntry = void (*)(const char* device, const unsigned char* prefix,
                                 const unsigned char* suffix, const char* options,
                                 PlotPutByte writer, int dimension, PlotRecord* plot,
                                 const char* title, int a, int b);

// The program's main: 0 after the device entry returned, -1 after a fatal error.
int plot_driver_main(int argc, char** argv, PlotDeviceEntry entry);

// Prints the message and a newline on standard error and ends the plot; never returns.
[[noreturn]] void plot_fatal(const char* message);

// n zeroed records from the arena; when it has no room the plot ends as out of memory.
template <typename T>
T* plot_new(Arena* arena, std::int64_t n = 1) {
  T* records = plot_alloc_array<T>(arena, static_cast<std::size_t>(n > 0 ? n : 1));
  if (records == nullptr) plot_fatal(PLOT_CORE_OUT_OF_MEMORY);
  return records;
}

// Sends the completion reply ' ' once; later calls do nothing.
void plot_disconnect();

// The block source of every arena in the driver programs: n zeroed 32-bit words.
ArenaWord* solvi_malloc(std::size_t words);
void solvi_free(ArenaWord* block);

// Writes one byte to the output descriptor.
void plot_put_byte(int ignored, int byte);
// The descriptor plot_put_byte writes to (1 until plot_driver_main sets it).
void plot_set_output(int fd);
