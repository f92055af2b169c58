// The worksheet records of plots: the INLPLOT record that a plot element writes and reads, the
// plot records of earlier releases (SMARTPLOT, NEWSMARTPLOT and GLPLOT, 2-D and 3-D), which are
// read only, and the PLOTDATA record nested in the last two.
#pragma once

#include <memory>

#include "kernel/arena/arena.h"
#include "kernel/core/dag.h"
#include "kernel/plotxfer/plot_record.h"
#include "worksheet/model/services.h"

class ZElement;
class ZInStream;
class ZWorksheetOutput;
struct ZPlotViewState;

// Fields 1 to 47 of an INLPLOT record.
void writeInlinePlotFields(ZWorksheetOutput& out, Dag plot, const PlotRecord* record, const ZExtent& extent,
                           const ZPlotViewState& state);

// The element readers of the plot tags; each leaves the stream after its record's closing brace
// and answers null when the record makes no plot.
std::unique_ptr<ZElement> ReadInlinePlotRecord(ZInStream* in);
std::unique_ptr<ZElement> ReadSmartPlot2DRecord(ZInStream* in);
std::unique_ptr<ZElement> ReadSmartPlot3DRecord(ZInStream* in);
std::unique_ptr<ZElement> ReadNewSmartPlotRecord(ZInStream* in);
std::unique_ptr<ZElement> ReadGLPlotRecord(ZInStream* in);
// A nested PLOTDATA record into the arena; null when it is damaged or its plot does not
// convert. *plot is the plot structure read.
PlotRecord* ReadPlotDataRecord(ZInStream& in, Arena* arena, Dag* plot);

// The plot conversion with its messages in an error box; null (the arena released) on failure.
PlotRecord* ConvertPlotChecked(Dag plot, int dimension, Arena* arena);
// The same with every message dropped.
PlotRecord* convertPlotQuietly(Dag plot, int dimension, Arena* arena);
void IgnorePlotError(const char* message);
// The options a user can change, from one converted plot into another.
void copyPlotOptions(const PlotRecord& from, PlotRecord* to, Arena* arena);

// Gives the worksheet reader the plot tags' readers; once, before a worksheet is read.
void registerPlotRecordReaders();
