// oplottek: plots as Tektronix 4010 graphics for terminals.
#pragma once

#include <string>

#include "kernel/plotxfer/plot_record.h"
#include "kernel/plotxfer/plot_stream.h"

inline constexpr const char TEK_NO_ANIMATION[] = "Tektronix device does not support animation.\n";
inline constexpr const char TEK_NO_POLYGONS[] = "tektronix device cannot draw polygons ";
// Where the user is waited for, so that the picture stays on the screen.
inline constexpr const char TEK_TERMINAL[] = "/dev/tty";

// Appends the four address bytes of (X, Y): high Y, low Y, high X, low X; a point outside the
// 1024 x 768 space is held to its edge.
void tek_encode(std::string* out, int X, int Y);

void tek_device_main(const char* device, const unsigned char* prefix, const unsigned char* suffix,
                     const char* options, PlotPutByte writer, int dimension, PlotRecord* plot,
                     const char* title, int a, int b);
