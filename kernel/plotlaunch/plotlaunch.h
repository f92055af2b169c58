// The plot-driver launcher in its driver-program form: the kernel and any plot program start a
// driver "oplot" + device name on two pipes and send it one plot.
#pragma once

#include "kernel/plotxfer/plot_codec.h"
#include "kernel/plotxfer/plot_record.h"
#include "kernel/plotxfer/plot_stream.h"

inline constexpr const char PLOT_DRIVER_NOT_FOUND[] = "plot driver not found";

// Gives the device a program name of its own in place of "oplot" + device name: 1 when stored,
// 0 when the table is full.
int plot_register_device(const char* device, const char* program);

// A device that the program draws itself, called with the header and the converted record in
// place of a driver program; its answer is not used.
using PlotDeviceHandler = int (*)(const PlotHeader* header, PlotRecord* record);
// The device with a handler (and, when the handler is null, a program name): 1 when stored, 0
// when the table is full.
int plot_register_device(const char* device, PlotDeviceHandler handler, const char* program);
// 1 when the device has no handler of the program's own, so a driver program draws it.
int plot_device_is_external(const char* device);

// Sends the record, described by the header, to the device's driver program, which inherits
// output_fd and draws there. Every failure goes to error; the kernel's callback raises, another
// may return, and the call then answers -1. 0 when the driver replied that the plot was done.
int plot_run_device(const PlotHeader* header, PlotRecord* record, int output_fd,
                    PlotStreamError error);

// The two steps of plot_run_device, for a known program name.
int start_plot_driver(const PlotHeader* header, PlotRecord* record, const char* program,
                      int output_fd, PlotStreamError error);
// Writes header and record on request_fd and reads the reply on reply_fd; closes both.
int plot_send(const PlotHeader* header, PlotRecord* record, int reply_fd, int request_fd,
              PlotStreamError error);

// Collects the drivers that have ended; the next start does it too.
void plot_reap_drivers();
// Drivers started and not yet seen to end.
int plot_drivers_alive();
