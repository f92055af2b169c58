// The character-cell device: a plot drawn as a grid of characters for a text terminal.
#pragma once

#include "kernel/plotxfer/plot_record.h"
#include "kernel/plotxfer/plot_stream.h"
#include "plot/plot_device.h"

inline constexpr const char CHAR_NO_ANIMATION[] = "Character device does not support animation";
inline constexpr const char CHAR_NO_POLYGONS[] = "char device cannot draw polygons ";

// a and b are the screen's lines and columns.
void char_device_main(const char* device, const unsigned char* prefix, const unsigned char* suffix,
                      const char* options, PlotPutByte writer, int dimension, PlotRecord* plot,
                      const char* title, int a, int b);

// The steps of char_device_main around rendering: the device of a screen of a lines and b
// columns with its blank grid, and the picture written once everything is drawn.
PlotDevice* char_device_create(PlotRecord* plot, int a, int b);
void char_device_finish(PlotDevice* device, PlotPutByte writer, const unsigned char* suffix);
