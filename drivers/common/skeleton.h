// What the hardcopy device entries share: device records, options, window mapping, animation
// refusal and style rewriting for devices without polygons.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/plotxfer/plot_record.h"
#include "kernel/plotxfer/plot_stream.h"
#include "plot/plot_device.h"

// Window to device coordinates: device = (window + offset) * scale on each axis.
struct DeviceWindow {
  double x_scale, x_offset;
  double y_scale, y_offset;
};

// Centres the window in a device space of size_x by size_y and fills the fraction fill of it on
// its limiting axis; constrained scaling gives both axes the smaller scale.
void device_window_map(double xmin, double xmax, double ymin, double ymax, double size_x,
                       double size_y, double fill, bool constrained, DeviceWindow* out);
bool plot_scaling_constrained(const PlotRecord* plot);

// A device arena (flags 1) of the given name holding a fresh PlotDevice and state_bytes of
// zeroed device state; background white, no text_extent or abort_poll yet.
PlotDevice* driver_device_create(const char* arena_name, std::size_t state_bytes);
void driver_device_destroy(PlotDevice* device);

// Calls each for every token of an option string: tokens are separated by commas and blanks,
// and a run of separators counts as one.
using DriverOptionToken = void (*)(void* cookie, const char* token, std::size_t length);
void driver_option_tokens(const char* options, DriverOptionToken each, void* cookie);

// One-frame devices: a plot of several frames gets the completion reply, then the message.
void driver_refuse_animation(const PlotRecord* plot, const char* message);

// Devices without polygons: patch styles become hidden (3-D) or line (2-D), patch and contour
// becomes contour, in the plot's options and in every object of the first frame.
void rewrite_styles_without_polygons(PlotRecord* plot);

// Bytes of a NUL-terminated string, and of a counted sequence (count byte, bytes; or null).
void put_string(PlotPutByte writer, const char* text);
void put_counted(PlotPutByte writer, const unsigned char* counted);
