// The PostScript device: a plot as one page of Encapsulated PostScript.
#pragma once

#include "kernel/plotxfer/plot_record.h"
#include "kernel/plotxfer/plot_stream.h"

inline constexpr const char PS_NO_ORVEX[] = "cannot load ORVEX environment variable";
inline constexpr const char PS_NO_AFM[] = "cannot locate postscript AFM files";
inline constexpr const char PS_BAD_COLOUR[] = "postscript: invalid color option";
inline constexpr const char PS_BAD_SHRINKBY[] = "postscript: invalid shrinkby option";
inline constexpr const char PS_BAD_HEIGHT[] = "postscript: invalid height option";
inline constexpr const char PS_BAD_WIDTH[] = "postscript: invalid width option";
inline constexpr const char PS_BAD_AXISWIDTH[] = "postscript: invalid axiswidth option";
inline constexpr const char PS_BAD_AXISHEIGHT[] = "postscript: invalid axisheight option";
inline constexpr const char PS_BAD_LEFTMARGIN[] = "postscript: invalid leftmargin option";
inline constexpr const char PS_BAD_BOTTOMMARGIN[] = "postscript: invalid bottommargin option";
inline constexpr const char PS_BAD_PAPER[] = "postscript: invalid paper size";

// Grey (0) or colour (1) output when no option chooses: oplotps and oplotcps differ only here.
void ps_set_colour_default(int colour);

// The device entry; prefix, suffix, title, a and b are not used.
void ps_device_main(const char* device, const unsigned char* prefix, const unsigned char* suffix,
                    const char* options, PlotPutByte writer, int dimension, PlotRecord* plot,
                    const char* title, int a, int b);
