// Plot-structure conversion: element dispatch, animation, bounding boxes and viewing boxes.
#include "kernel/plotconv/plotconv.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/core/util.h"
#include "kernel/numbers/integer.h"
#include "kernel/plotconv/messages.h"
#include "kernel/plotconv/plotconv_internal.h"

using namespace plotconv_messages;

// Turns the elements of a plot structure into a PlotRecord in the arena: plot_convert builds a
// starting record with one frame, dispatches each element by name, then computes boxes and views.
// Handlers get only their element's arguments and find where to write through conv_current, whose
// frame, options and object pointers frame_animate moves from frame to frame. As this state is one
// global, conversions must not overlap. Boxes come last because the overall box spans the objects
// of all frames. Errors leave through kernel_error, and the code after each check relies on it not
// returning.
PlotConversion conv_current;

namespace {

constexpr double START_ANGLE = 45;
constexpr std::int32_t START_TICK_SUBDIVISIONS = 5;
constexpr std::int32_t START_COLOUR_ROOM = 3;
// Makes the padding grow with the value: at 1e20 a bare 1 would be lost in rounding, while 2e20 /
// 1000000 still moves the bound.
constexpr double PAD_SCALE = 1000000;
// With 0.02, [0, 100] becomes [-2, 102.04]: the high end adds two percent of 102, not of 100.
constexpr double WIDEN_FRACTION = 0.02;

// ---- Frame elements ----

void animate_entry(Dag entry) {
  const char* name = conv_element_name(entry);
  if (name == nullptr) kernel_error(invalid_structure);
  PlotElementHandler handler = conv_find_object_element(name);
  if (handler == nullptr) handler = conv_find_plot_option(name);
  if (handler == nullptr) handler = conv_find_object_option(name);
  if (handler == nullptr) kernel_error_fmt(unknown_in_animate, name);
  handler(conv_element_args(entry));
}

void frame_animate(Dag args) {
  if (conv_current.animated) kernel_error(animate_twice);
  // Objects met earlier would already sit in the first frame, which the animation is about to fill
  // as its own.
  if (conv_current.frame->first_object != nullptr) kernel_error(animate_with_objects);
  conv_current.animated = true;
  PlotRecord* record = conv_current.record;
  std::uint32_t n = conv_arg_count(args);
  record->frame_count = static_cast<std::int32_t>(n);
  for (std::uint32_t i = 1; i <= n; ++i) {
    // The first list reuses the frame made by start_record; only later lists append one. Three
    // lists thus give three frames, matching frame_count.
    if (i > 1) {
      auto* frame = conv_new<PlotFrame>();
      frame->previous = record->last_frame;
      record->last_frame->next = frame;
      record->last_frame = frame;
    }
    PlotFrame* frame = record->last_frame;
    conv_current.frame = frame;
    // While a list is read, option handlers write to this frame's options instead of the record's.
    conv_current.options = &frame->options;
    conv_current.object = &frame->options.object;
    Dag list = args.op(i);
    if (list.type() != LIST) kernel_error(animate_lists);
    Dag entries = conv_list_entries(list);
    for (std::uint32_t k = 1; k <= conv_arg_count(entries); ++k) animate_entry(entries.op(k));
  }
  // Options that follow ANIMATE at the top level belong to the whole plot again. The frame pointer
  // stays on the last frame, which is why top_level_element stops looking up object elements once
  // animated is set.
  conv_current.options = &record->options;
  conv_current.object = &record->options.object;
}

// Accepts an element and drops its arguments, so that FUNCTION does not end in unknown_element.
void frame_ignored(Dag) {}

constexpr PlotKeyword FRAME_SCALINGS[] = {{"DEFAULT", 0}, {"UNIFORM", 1}, {"NONUNIFORM", 2}};
void frame_framescaling(Dag args) {
  const char* text = conv_single_name(args);
  if (text == nullptr) kernel_error(framescaling_arguments);
  std::int32_t code = conv_keyword_code(FRAME_SCALINGS, text);
  if (code < 0) kernel_error_fmt(framescaling_name, text);
  conv_current.record->frame_scaling = code;
}

constexpr PlotElement FRAME_ELEMENTS[] = {
    {"ANIMATE", frame_animate}, {"FUNCTION", frame_ignored}, {"FRAMESCALING", frame_framescaling}};

void top_level_element(Dag element) {
  const char* name = conv_element_name(element);
  if (name == nullptr) kernel_error(invalid_structure);
  PlotElementHandler handler = conv_find_element_handler(FRAME_ELEMENTS, std::size(FRAME_ELEMENTS), name);
  // After ANIMATE an object element is not looked up, so it fails as unknown unless an option
  // table knows its name.
  if (handler == nullptr && !conv_current.animated) handler = conv_find_object_element(name);
  if (handler == nullptr) handler = conv_find_plot_option(name);
  if (handler == nullptr) handler = conv_find_object_option(name);
  if (handler == nullptr) kernel_error_fmt(unknown_element, name);
  handler(conv_element_args(element));
}

// ---- The starting record ----

PlotRecord* start_record(int dimension, Arena* arena) {
  // Also clears what a conversion ended by kernel_error left behind, since such a conversion never
  // reaches the reset in plot_convert. The arena must be set before the first conv_new, which
  // allocates from it.
  conv_current = PlotConversion{};
  conv_current.arena = arena;
  conv_current.dimension = dimension;
  auto* record = conv_new<PlotRecord>();
  conv_current.record = record;
  record->arena = arena;
  record->dimension = dimension;
  record->frame_count = 1;
  // The frame list is never empty, so frame_animate and plot_convert use its ends without a null
  // check.
  record->first_frame = record->last_frame = conv_new<PlotFrame>();
  PlotOptions& options = record->options;
  options.orientation = conv_new<PlotOrientation>();
  *options.orientation = PlotOrientation{START_ANGLE, START_ANGLE, 1};
  options.tick_subdivisions = START_TICK_SUBDIVISIONS;
  options.scaling = 2;
  options.axes_style = dimension == 3 ? 1 : 4;
  PlotObjectOptions& object = options.object;
  object.colour = conv_new<PlotColour>();
  object.colour->kind = dimension == 3 ? PLOT_COLOUR_XYZ : PLOT_COLOUR_NONE;
  object.colour->values = conv_new<double>(START_COLOUR_ROOM);
  object.grid_style = 2;
  object.style = PLOT_STYLE_PATCH;
  object.line_style = 1;
  conv_current.options = &options;
  conv_current.object = &object;
  conv_current.frame = record->first_frame;
  return record;
}

// ---- Boxes ----

// Widens [low, high] by two percent on each side, the high end from the widened low end.
void widen(double* low, double* high) {
  *low -= (*high - *low) * WIDEN_FRACTION;
  *high += (*high - *low) * WIDEN_FRACTION;
}

// Gives a collapsed range some room around its one value.
void pad(double* low, double* high) {
  // The test is exact, so a narrow range is left alone. A range collapsed at 0 becomes [-1,
  // 1.000001]; the added 1 gives room even there, and the high end is computed from the lowered
  // low end.
  if (*low != *high) return;
  *low -= (std::fabs(*low) + std::fabs(*high)) / PAD_SCALE + 1;
  *high += (std::fabs(*low) + std::fabs(*high)) / PAD_SCALE + 1;
}

void for_each_axis(PlotBox* box, void (*step)(double*, double*)) {
  step(&box->xmin, &box->xmax);
  step(&box->ymin, &box->ymax);
  step(&box->zmin, &box->zmax);
}

void merge_box(PlotBox* into, const PlotBox& box) {
  // fmin and fmax return the other operand when one is NaN, so a NaN bound gives way to any number
  // merged with it.
  into->xmin = std::fmin(into->xmin, box.xmin);
  into->xmax = std::fmax(into->xmax, box.xmax);
  into->ymin = std::fmin(into->ymin, box.ymin);
  into->ymax = std::fmax(into->ymax, box.ymax);
  into->zmin = std::fmin(into->zmin, box.zmin);
  into->zmax = std::fmax(into->zmax, box.zmax);
}

// The box over a frame's objects; the frame must have one.
PlotBox objects_box(const PlotFrame* frame) {
  PlotBox box = frame->first_object->box;
  for (const PlotObject* o = frame->first_object; o != nullptr; o = o->next) merge_box(&box, o->box);
  return box;
}

// Fills only the axes whose range was not given explicitly; a null view means there is nothing to
// fill.
void fill_view(PlotView* view, const PlotBox& box) {
  if (view == nullptr) return;
  if (!view->x_given) {
    view->xmin = box.xmin;
    view->xmax = box.xmax;
  }
  if (!view->y_given) {
    view->ymin = box.ymin;
    view->ymax = box.ymax;
  }
  if (!view->z_given) {
    view->zmin = box.zmin;
    view->zmax = box.zmax;
  }
}

void complete_boxes(PlotRecord* record, const PlotFrame* first_with_objects) {
  PlotBox box = first_with_objects->first_object->box;
  for (const PlotFrame* f = first_with_objects; f != nullptr; f = f->next)
    if (f->first_object != nullptr) merge_box(&box, objects_box(f));
  // Padding precedes widening here, so a range collapsed at 0 ends near [-1.04, 1.0408]. For a
  // single frame below the order is reversed: widening leaves a collapsed range unchanged and
  // padding then gives [-1, 1.000001].
  for_each_axis(&box, pad);
  for_each_axis(&box, widen);
  record->box = box;
  for (PlotFrame* f = record->first_frame; f != nullptr; f = f->next) {
    if (f->first_object == nullptr) {
      // A frame without objects has no extent of its own and takes the box of the whole plot.
      f->box = box;
    } else {
      f->box = objects_box(f);
      for_each_axis(&f->box, widen);
      for_each_axis(&f->box, pad);
    }
    fill_view(f->options.view, f->box);
  }
  fill_view(record->options.view, box);
}

}  // namespace

// ---- Helpers of the element handlers ----

const char* conv_name_text(Dag d) { return d.type() == NAME ? names_symbol_text(d) : nullptr; }

bool is_name(Dag d, const char* text) {
  const char* name = conv_name_text(d);
  return name != nullptr && std::strcmp(name, text) == 0;
}

// Operand 1 of a FUNCTION is its head. Null comes back both for other types and for a head that is
// not a NAME, and callers report either as an invalid structure.
const char* conv_element_name(Dag d) {
  if (d.type() != FUNCTION) return nullptr;
  return conv_name_text(d.op(1));
}

double conv_number_value(Dag d) { return dag_to_double(d); }

bool conv_positive_int(Dag d, std::int32_t* value) {
  std::int64_t wide = 0;
  // The type test comes first, so integer_to_i64 sees only INTPOS values. On false *value is
  // untouched; 2147483648 fits 64 bits but is refused.
  if (d.type() != INTPOS || !integer_to_i64(d, &wide) || wide > INT32_MAX) return false;
  *value = static_cast<std::int32_t>(wide);
  return true;
}

// The count is tested before operand 1 is read, so an empty argument list gives null.
const char* conv_single_name(Dag args) { return conv_arg_count(args) == 1 ? conv_name_text(args.op(1)) : nullptr; }

// Never returns null, so callers use the memory unchecked. It belongs to the arena of the current
// conversion and is not freed singly.
void* conv_alloc_bytes(std::size_t bytes) {
  void* memory = plot_alloc_bytes(conv_current.arena, bytes);
  if (memory == nullptr) kernel_error(out_of_memory);
  return memory;
}

char* conv_copy_text(const char* text) {
  // Counts the terminating zero, so "ABC" takes four bytes.
  std::size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(conv_alloc_bytes(n));
  std::memcpy(copy, text, n);
  return copy;
}

std::int32_t conv_keyword_code_in(const PlotKeyword* table, std::size_t n, const char* text) {
  for (std::size_t i = 0; i < n; ++i)
    if (std::strcmp(table[i].name, text) == 0) return table[i].code;
  // -1 marks a missing name, so codes in the tables must not be negative.
  return -1;
}

PlotRecord* plot_convert(Dag elements, int dimension, Arena* arena) {
  PlotRecord* record = start_record(dimension, arena);
  for (std::uint32_t i = 1; i <= conv_arg_count(elements); ++i) top_level_element(elements.op(i));
  const PlotFrame* with_objects = record->first_frame;
  while (with_objects != nullptr && with_objects->first_object == nullptr) with_objects = with_objects->next;
  // Options alone make no plot, and complete_boxes needs a first object to start its box from.
  if (with_objects == nullptr) kernel_error(empty_plot);
  complete_boxes(record, with_objects);
  // Drops the pointers into the arena, so none outlives the record through the global.
  conv_current = PlotConversion{};
  return record;
}
