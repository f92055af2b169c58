// Reader and writer of the transfer header and the PlotRecord body, field by field.
#pragma once

#include <cstdint>

#include "kernel/plotxfer/plot_record.h"
#include "kernel/plotxfer/plot_stream.h"

// The header. preplot and postplot are held as a count byte followed by that many bytes.
struct PlotHeader {
  char* device;
  unsigned char* preplot;   // null when empty
  unsigned char* postplot;  // null when empty
  char* options;
  std::int32_t dimension;
  char* output;             // plotoutput: a file name or "terminal"
  std::int32_t screen_height;
  std::int32_t screen_width;
};

// Writers report failures through the stream's callback and then send nothing more.
void plot_write_point(PlotStream* stream, const PlotPoint* point);
void plot_write_values(PlotStream* stream, const PlotValueList* values);
void plot_write_object_options(PlotStream* stream, const PlotObjectOptions* options);
void plot_write_options(PlotStream* stream, const PlotOptions* options);
void plot_write_header(PlotStream* stream, const PlotHeader* header);
void plot_write(PlotStream* stream, const PlotRecord* record);

// Readers build everything in the arena. Bad or short data goes to the stream's callback with
// "buffer_read: read failed\n"; when the callback returns they give 0 / null / false.
bool plot_read_header(PlotStream* stream, Arena* arena, PlotHeader* header);
PlotRecord* plot_read(PlotStream* stream, Arena* arena);

// Counted byte sequences of preplot and postplot.
std::int32_t plot_terminal_length(const unsigned char* bytes);
