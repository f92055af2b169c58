// The kernel's plot entry: a plot structure converted and sent to the plotdevice's driver.
#pragma once

#include <cstdio>

#include "kernel/core/dag.h"
#include "kernel/iface/interface.h"
#include "kernel/plotxfer/plot_stream.h"

// Receives every failure of a plot: the caller's context and the message.
using PlotErrorRoutine = Dag (*)(void* context, const char* message);

// Converts the PLOT (dimension 2) or PLOT3D (dimension 3) elements and sends them to the
// driver of settings->plotdevice, drawing on plotoutput: the file of that name, or for
// "terminal" the given terminal stream (flushed first; standard output when null). The
// put-byte routine serves devices drawn inside this process, of which there are none; pass
// null. 1 when the plot was done; 0 after a failure, whose message went to the error routine
// (null selects one that keeps it for plot_entry_raising). An ordinary kernel error never
// unwinds past it; interrupts and system errors do, after the plot's resources are released.
int plot_entry(Dag elements, PlotPutByte put_byte, PlotErrorRoutine error, int storage,
               InterfaceSettings* settings, int dimension, void* context,
               std::FILE* terminal = nullptr);

// plot_entry with the built-in routines; a failure is raised as a kernel error of the caller.
int plot_entry_raising(Dag elements, int dimension, InterfaceSettings* settings);
