// Options fixed by a plot: per frame, what the frame sets or all its objects set.
#include "plot/fixed_options.h"

// Zero means unset for these options; a colour counts only when it is present and its kind is
// nonzero.
std::uint32_t object_option_bits(const PlotObjectOptions* options) {
  std::uint32_t bits = 0;
  if (options->style != 0) bits |= PLOT_FIXED_STYLE;
  if (options->thickness != 0) bits |= PLOT_FIXED_THICKNESS;
  if (options->symbol != 0) bits |= PLOT_FIXED_SYMBOL;
  if (options->colour != nullptr && options->colour->kind != 0) bits |= PLOT_FIXED_COLOUR;
  if (options->line_style != 0) bits |= PLOT_FIXED_LINESTYLE;
  if (options->grid_style != 0) bits |= PLOT_FIXED_GRIDSTYLE;
  return bits;
}

std::uint32_t frame_option_bits(const PlotOptions* options) {
  std::uint32_t bits = object_option_bits(&options->object);
  if (options->orientation != nullptr) bits |= PLOT_FIXED_PROJECTION;
  if (options->light_model != 0) bits |= PLOT_FIXED_LIGHTMODEL;
  if (options->scaling != 0) bits |= PLOT_FIXED_SCALING;
  if (options->axes_style != 0) bits |= PLOT_FIXED_AXESSTYLE;
  return bits;
}

// Starts from all bits and only clears them, so a plot without frames yields PLOT_FIXED_ALL.
std::uint32_t plot_fixed_options(const PlotRecord* plot) {
  std::uint32_t mask = PLOT_FIXED_ALL;
  for (const PlotFrame* frame = plot->first_frame; frame != nullptr; frame = frame->next) {
    // A frame without objects keeps every bit and therefore restricts nothing.
    std::uint32_t every_object = PLOT_FIXED_ALL;
    for (const PlotObject* object = frame->first_object; object != nullptr; object = object->next) {
      every_object &= object_option_bits(&object->options);
    }
    // Objects setting 0x003 and 0x011 share 0x001; a frame setting 0x080 makes that 0x081.
    // Projection, light model, scaling and axes style never come from objects, so a frame with
    // objects must set them itself.
    mask &= every_object | frame_option_bits(&frame->options);
  }
  return mask;
}
