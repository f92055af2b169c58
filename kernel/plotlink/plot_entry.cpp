// The kernel's plot entry: conversion, the plot output and the driver, every failure reported.
#include "kernel/plotlink/plotlink.h"

#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "kernel/arena/arena.h"
#include "kernel/core/errors.h"
#include "kernel/plotconv/plotconv.h"
#include "kernel/plotlaunch/plotlaunch.h"
#include "kernel/plotlink/limits.h"
#include "kernel/plotlink/messages.h"
#include "kernel/sysio/broken_pipe.h"

using namespace plotlink_messages;

namespace {

constexpr char TERMINAL_OUTPUT[] = "terminal";
constexpr mode_t PLOT_FILE_MODE = 0666;

// What the plot error hook caught.
char hook_message[PLOT_MESSAGE_BYTES];
bool hook_caught = false;
// What the built-in error routine was told.
char kept_message[PLOT_MESSAGE_BYTES];

void plot_error_hook(const char* message) {
  std::snprintf(hook_message, sizeof hook_message, "%s", message);
  hook_caught = true;
}

Dag keep_message(void*, const char* message) {
  std::snprintf(kept_message, sizeof kept_message, "%s", message);
  return NULL_DAG;
}

// The arena and the output descriptor of one plot, released however it ends.
struct PlotResources {
  Arena* arena = nullptr;
  int output = -1;
  PlotResources() = default;
  PlotResources(const PlotResources&) = delete;
  PlotResources& operator=(const PlotResources&) = delete;
  ~PlotResources() {
    if (output >= 0) ::close(output);
    if (arena != nullptr) arena_destroy(arena);
  }
};

// The descriptor the driver draws on: a copy of the terminal's, or the plotoutput file.
int open_output(const char* plotoutput, std::FILE* terminal) {
  if (std::strcmp(plotoutput, TERMINAL_OUTPUT) == 0) {
    std::FILE* stream = terminal != nullptr ? terminal : stdout;
    {
      BrokenPipeGuard guard;
      std::fflush(stream);
    }
    int fd = ::fcntl(::fileno(stream), F_DUPFD_CLOEXEC, 3);
    if (fd < 0) kernel_error_fmt(cannot_open, plotoutput);
    return fd;
  }
  int fd = ::open(plotoutput, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, PLOT_FILE_MODE);
  if (fd < 0) kernel_error_fmt(cannot_open, plotoutput);
  return fd;
}

// preplot and postplot as the codec holds them: a count byte, then the bytes.
struct TerminalCodes {
  unsigned char bytes[1 + PLOT_CODE_BYTES];
  explicit TerminalCodes(const PlotCodes& codes) {
    std::uint8_t count = codes.count <= PLOT_CODE_BYTES ? codes.count : PLOT_CODE_BYTES;
    bytes[0] = count;
    std::memcpy(bytes + 1, codes.bytes, count);
  }
};

void send_plot(Dag elements, int dimension, InterfaceSettings* settings, std::FILE* terminal,
               PlotResources& plot) {
  PlotRecord* record = plot_convert(elements, dimension, plot.arena);
  // A device drawn inside the program copies the plot structure from here.
  record->structure = elements.ref;
  const bool external = plot_device_is_external(settings->plotdevice) != 0;
  if (external) plot.output = open_output(settings->plotoutput, terminal);
  TerminalCodes preplot(settings->preplot), postplot(settings->postplot);
  PlotHeader header{settings->plotdevice,
                    preplot.bytes,
                    postplot.bytes,
                    const_cast<char*>(settings->plotoptions != nullptr ? settings->plotoptions : ""),
                    record->dimension,
                    settings->plotoutput,
                    settings->screenheight,
                    settings->screenwidth};
  plot_run_device(&header, record, plot.output, kernel_error);
}

}  // namespace

int plot_entry(Dag elements, PlotPutByte, PlotErrorRoutine error, int storage,
               InterfaceSettings* settings, int dimension, void* context, std::FILE* terminal) {
  if (error == nullptr) error = keep_message;
  if (storage != 0) {
    error(context, storage_allocators);
    return 0;
  }
  hook_caught = false;
  try {
    PlotResources plot;
    plot.arena = arena_create(ARENA_ALIGN8, "plot");
    if (plot.arena == nullptr) {
      error(context, no_memory_area);
      return 0;
    }
    FrameScope frame;
    ErrorHookScope hook(plot_error_hook);
    send_plot(elements, dimension, settings, terminal, plot);
    return 1;
  } catch (const KernelUnwind& unwind) {
    // Only ordinary errors are the plot's: interrupts, quits and system errors go on.
    if (unwind.code != UNWIND_ERROR || !hook_caught) throw;
  }
  error(context, hook_message);
  return 0;
}

int plot_entry_raising(Dag elements, int dimension, InterfaceSettings* settings) {
  kept_message[0] = '\0';
  int done = plot_entry(elements, nullptr, nullptr, 0, settings, dimension, nullptr);
  if (kept_message[0] != '\0') kernel_error(kept_message);
  return done;
}
