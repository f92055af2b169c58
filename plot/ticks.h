// Tick positions and labels of axes, and the levels of contour plots.
#pragma once

#include <cstdint>

#include "kernel/arena/arena.h"
#include "kernel/plotxfer/plot_record.h"

struct TickSet {
  std::int32_t kind;   // counted, given, or given with labels
  std::int32_t count;
  double* positions;   // increasing for counted ticks
  char** labels;       // a null entry has no label
};

// The first tick and the step of about n ticks over [lo, hi], no step smaller than min_step.
void tick_spacing(double lo, double hi, std::int32_t n, double min_step, double* first,
                  double* step);

// The ticks of [lo, hi] in the arena; null when the count is 0. Without a specification n ticks
// are counted; subdivisions above 1 divide the step and label every fifth tick.
TickSet* tick_labels(Arena* arena, double lo, double hi, std::int32_t n, double min_step,
                     const PlotValueList* spec, std::int32_t subdivisions);

// 1e+005 becomes 1e+05; any other string is left alone.
void shorten_exponent(char* label);
