// oplotgif: plots as GIF89a images, one image per frame.
#pragma once

#include "kernel/plotxfer/plot_record.h"
#include "kernel/plotxfer/plot_stream.h"

// Holds the messages with which the GIF driver stops on a bad width, height, colour count or empty
// transparent value, and declares the entry point that main hands to plot_driver_main to produce
// the image.
inline constexpr const char GIF_BAD_WIDTH[] = "oplotgif: width option invalid\n";
inline constexpr const char GIF_BAD_HEIGHT[] = "oplotgif: height option invalid\n";
inline constexpr const char GIF_BAD_COLOURS[] = "oplotgif: colors option invalid\n";
inline constexpr const char GIF_BAD_TRANSPARENT[] = "oplotgif: transparent option invalid\n";

void gif_device_main(const char* device, const unsigned char* prefix, const unsigned char* suffix,
                     const char* options, PlotPutByte writer, int dimension, PlotRecord* plot,
                     const char* title, int a, int b);
