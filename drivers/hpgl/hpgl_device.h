// oplotljet and oplothpgl: plots as HP-GL/2, with or without LaserJet (PCL) framing.
#pragma once

#include "kernel/plotxfer/plot_record.h"
#include "kernel/plotxfer/plot_stream.h"

inline constexpr const char HPGL_NO_ANIMATION[] = "Printer devices do not support animation";

// oplotljet frames every plot for a LaserJet; oplothpgl only when its options say "laserjet".
void hpgl_set_laserjet_default(int always);

void hpgl_device_main(const char* device, const unsigned char* prefix,
                      const unsigned char* suffix, const char* options, PlotPutByte writer,
                      int dimension, PlotRecord* plot, const char* title, int a, int b);
