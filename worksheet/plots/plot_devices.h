// The plot devices that the worksheet draws itself: "gdi" and "inline" make an inline plot for
// the execution group receiving the plot output.
#pragma once

#include "kernel/plotxfer/plot_codec.h"
#include "kernel/plotxfer/plot_record.h"

// The inline device's handler: a plot view over the record, left in the pending plot slot.
int inlinePlotDevice(const PlotHeader* header, PlotRecord* record);
// Registers "gdi" and "inline" with the plot launcher; once at start-up (again is harmless).
void registerInlinePlotDevices();
