// The character-cell device: a plot drawn as a grid of characters for a text terminal.
#pragma once

#include "kernel/plotxfer/plot_record.h"
#include "kernel/plotxfer/plot_stream.h"

inline constexpr const char CHAR_NO_ANIMATION[] = "Character device does not support animation";
inline constexpr const char CHAR_NO_POLYGONS[] = "char device cannot draw polygons ";

// a and b are the screen's lines and columns.
void char_device_main(const char* device, const unsigned char* prefix, const unsigned char* suffix,
                      const char* options, PlotPutByte writer, int dimension, PlotRecord* plot,
                      const char* title, int a, int b);
