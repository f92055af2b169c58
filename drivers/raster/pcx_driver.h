// oplotpcx: plots as 256-colour PCX images.
#pragma once

#include "kernel/plotxfer/plot_record.h"
#include "kernel/plotxfer/plot_stream.h"

inline constexpr const char PCX_BAD_WIDTH[] = "oplotpcx: width option invalid\n";
inline constexpr const char PCX_BAD_HEIGHT[] = "oplotpcx: height option invalid\n";
inline constexpr const char PCX_NO_ANIMATION[] = "Printer devices do not support animation";

struct RasterState;
// The header, the rows of the grid in runs, and the palette, through the state's writer.
void pcx_write_file(RasterState* s);

void pcx_device_main(const char* device, const unsigned char* prefix, const unsigned char* suffix,
                     const char* options, PlotPutByte writer, int dimension, PlotRecord* plot,
                     const char* title, int a, int b);
