// Plot option elements: plot and object options, fonts, colours and value lists.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/hfloat/hfarray.h"
#include "kernel/plotconv/messages.h"
#include "kernel/plotconv/plotconv_internal.h"

using namespace plotconv_messages;

namespace {

// Parses option elements and writes the results into the current plot options or the current
// object's options. Two tables map an element's name to its handler; conv_read_object_options runs
// the object handlers over an argument range, after pointing conv_current.object at the object
// being filled. Handlers share helpers for keywords, number runs, value lists and lights, and
// report bad input through kernel_error. Fonts are kept once in the record and referred to by
// number, while colours are parsed by one routine for plots and objects, which differ in how many
// colours they may supply.
constexpr std::int32_t DEFAULT_FONT_SIZE = 12;
constexpr double ORTHOGONAL_DISTANCE_SLACK = 0.001;
// Must equal the code of USER in LIGHT_MODELS, since read_light stores it without going through
// that table.
constexpr std::int32_t LIGHT_MODEL_USER = 2;

// 1.7 becomes 1 and -0.2 becomes 0. A NaN fails both comparisons and comes back unchanged, so it
// has to be rejected before this call.
double clamp_unit(double value) { return value > 1 ? 1 : value < 0 ? 0 : value; }

// The null test covers arguments for which conv_element_name finds no name; strcmp must not see
// those.
bool is_element(Dag d, const char* name) {
  const char* text = conv_element_name(d);
  return text != nullptr && std::strcmp(text, name) == 0;
}

// n numbers from args[first..] into values, else the message.
void read_numbers(Dag args, std::uint32_t first, std::uint32_t n, double* values,
                  const char* message) {
  // Operands count from 1 and values from 0: with first = 2, args.op(2) goes to values[0]. The
  // caller must have checked that n operands exist from first on.
  for (std::uint32_t i = 0; i < n; ++i) {
    Dag d = args.op(first + i);
    if (!dag_is_number(d)) kernel_error(message);
    values[i] = conv_number_value(d);
  }
}

// The code of the one NAME an element takes; a missing or other argument gives name_message, an
// unknown NAME value_message (formatted with the NAME when it has a %s).
std::int32_t single_keyword(Dag args, const PlotKeyword* table, std::size_t n,
                            const char* name_message, const char* value_message) {
  // A null text covers both a wrong number of arguments and an argument of another kind, so the
  // two share name_message.
  const char* text = conv_single_name(args);
  if (text == nullptr) kernel_error(name_message);
  std::int32_t code = conv_keyword_code_in(table, n, text);
  // Some of these messages name the value and some do not: the NAME fills a %s where there is one.
  if (code < 0) kernel_error_fmt(value_message, text);
  return code;
}

// Takes the table's length from its array type, so adding a keyword needs no change at the calls.
template <std::size_t N>
std::int32_t single_keyword(Dag args, const PlotKeyword (&table)[N], const char* name_message,
                            const char* value_message) {
  return single_keyword(args, table, N, name_message, value_message);
}

void require_3d(const char* message) {
  if (conv_current.dimension != 3) kernel_error(message);
}

// ---- Value lists ----

[[noreturn]] void bad_value_list(const char* option) { kernel_error_fmt(value_list, option); }

// A symbol is copied as it is and a number is printed with six significant digits, padded on the
// left to five characters: 2.5 becomes two spaces and 2.5. Anything else is an error naming the
// option.
char* label_text(Dag label, const char* option) {
  if (dag_is_symbol(label)) return conv_copy_text(names_symbol_text(label));
  if (!dag_is_number(label)) bad_value_list(option);
  char text[32];
  std::snprintf(text, sizeof text, "%5g", static_cast<double>(static_cast<float>(conv_number_value(label))));
  return conv_copy_text(text);
}

// Accepts four forms: the NAME DEFAULT gives null, a positive integer a count, a LIST of numbers
// the values themselves, and a LIST of equations values with labels. Callers must be ready for the
// null, which means that nothing was specified.
PlotValueList* parse_value_list(Dag d, const char* option) {
  if (d.type() == NAME) {
    if (std::strcmp(names_symbol_text(d), "DEFAULT") == 0) return nullptr;
    bad_value_list(option);
  }
  auto* list = conv_new<PlotValueList>();
  std::int32_t count = 0;
  // Tried before the LIST test because a plain integer is a complete specification. A number
  // refused here is not a LIST either and ends in the error below.
  if (conv_positive_int(d, &count)) {
    list->kind = PLOT_VALUES_COUNT;
    list->count = count;
    return list;
  }
  if (d.type() != LIST) bad_value_list(option);
  Dag entries = conv_list_entries(d);
  std::uint32_t n = conv_arg_count(entries);
  list->count = static_cast<std::int32_t>(n);
  // An empty LIST is a count of zero, which the integer form cannot express. It must be handled
  // before the first entry is looked at.
  if (n == 0) {
    list->kind = PLOT_VALUES_COUNT;
    return list;
  }
  list->values = conv_new<double>(n);
  // The first entry decides the form for the whole LIST, so numbers and equations cannot be mixed:
  // [1, 2 = b] fails in this loop and [1 = a, 2] in the one for equations.
  if (dag_is_number(entries.op(1))) {
    list->kind = PLOT_VALUES_GIVEN;
    for (std::uint32_t i = 0; i < n; ++i) {
      if (!dag_is_number(entries.op(i + 1))) bad_value_list(option);
      list->values[i] = conv_number_value(entries.op(i + 1));
    }
    return list;
  }
  if (entries.op(1).type() != EQUATION) bad_value_list(option);
  list->kind = PLOT_VALUES_LABELLED;
  list->labels = conv_new<char*>(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    Dag e = entries.op(i + 1);
    if (e.type() != EQUATION || !dag_is_number(e.op(1))) bad_value_list(option);
    // The left side of the equation is the position and the right side its label, stored at the
    // same index: 3 = c as the second entry gives values[1] = 3 and labels[1] = \"c\".
    list->values[i] = conv_number_value(e.op(1));
    list->labels[i] = label_text(e.op(2), option);
  }
  return list;
}

// ---- Fonts ----

char* lower_case_copy(const char* text) {
  char* copy = conv_copy_text(text);
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF, which a plain char may hold. Only the copy is changed, as the text belongs to the
  // symbol.
  for (char* c = copy; *c != '\0'; ++c) *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  return copy;
}

// Each code is an index into TIMES_STYLE_TEXTS, so the two must be changed together. The families
// need separate tables because the same word has different codes: BOLD is 1 here and 2 in
// SANS_STYLES.
constexpr PlotKeyword TIMES_STYLES[] = {
    {"ROMAN", 0}, {"BOLD", 1}, {"ITALIC", 2}, {"BOLDITALIC", 3}};
constexpr const char* TIMES_STYLE_TEXTS[] = {"roman", "bold", "italic", "bolditalic"};
constexpr PlotKeyword SANS_STYLES[] = {
    {"DEFAULT", 0}, {"OBLIQUE", 1}, {"BOLD", 2}, {"BOLDOBLIQUE", 3}};
constexpr const char* SANS_STYLE_TEXTS[] = {"", "oblique", "bold", "boldoblique"};

// The style NAME's text in the family's table, or null.
template <std::size_t N>
const char* style_text(Dag style, const PlotKeyword (&table)[N], const char* const* texts) {
  // Null, for a style that is not a NAME or not in the family's table, makes describe_font reject
  // the whole specification.
  if (style.type() != NAME) return nullptr;
  std::int32_t code = conv_keyword_code(table, names_symbol_text(style));
  return code < 0 ? nullptr : texts[code];
}

// A size that is not a positive integer is passed over, leaving the default that describe_font
// stored before the call. SYMBOL does not use this helper and rejects such a size.
void take_size(Dag d, PlotFont* font) {
  std::int32_t size = 0;
  if (conv_positive_int(d, &size)) font->size = size;
}

// Fills family, style and size; false for a specification that is not valid.
bool describe_font(Dag args, PlotFont* font) {
  // The caller must have checked that the first argument is a symbol. TIMES takes exactly a style
  // and a size, COURIER and HELVETICA a size with an optional style before it, and SYMBOL at most
  // a size.
  std::uint32_t n = conv_arg_count(args);
  const char* family = names_symbol_text(args.op(1));
  font->size = DEFAULT_FONT_SIZE;
  const char* style = nullptr;
  if (std::strcmp(family, "TIMES") == 0) {
    if (n != 3) return false;
    style = style_text(args.op(2), TIMES_STYLES, TIMES_STYLE_TEXTS);
    take_size(args.op(3), font);
  } else if (std::strcmp(family, "COURIER") == 0 || std::strcmp(family, "HELVETICA") == 0) {
    if (n == 2) {
      style = "";
      take_size(args.op(2), font);
    } else if (n == 3) {
      style = style_text(args.op(2), SANS_STYLES, SANS_STYLE_TEXTS);
      take_size(args.op(3), font);
    }
  } else if (std::strcmp(family, "SYMBOL") == 0) {
    if (n > 2) return false;
    style = "";
    if (n == 2) {
      std::int32_t size = 0;
      if (!conv_positive_int(args.op(2), &size)) return false;
      font->size = size;
    }
  }
  // One test catches an unknown family, an unknown style and a wrong argument count for COURIER or
  // HELVETICA, since all of them leave style null.
  if (style == nullptr) return false;
  font->family = lower_case_copy(family);
  font->style = conv_copy_text(style);
  return true;
}

// Keeps record->fonts and font_specs in step: entry i of one is the parsed form of entry i of the
// other, and conv_parse_font relies on that to find a font again. Both arrays must therefore grow
// together.
void append_font(PlotFont* font, Dag args) {
  PlotRecord* record = conv_current.record;
  if (record->font_count == conv_current.font_capacity) {
    // The added 6 lets growth start from an empty table: from 0 the capacity goes to 6, then 18,
    // then 42.
    std::int32_t capacity = 2 * conv_current.font_capacity + 6;
    auto** fonts = conv_new<PlotFont*>(static_cast<std::size_t>(capacity));
    Word* specs = conv_new<Word>(static_cast<std::size_t>(capacity));
    for (std::int32_t i = 0; i < record->font_count; ++i) {
      fonts[i] = record->fonts[i];
      specs[i] = conv_current.font_specs[i];
    }
    record->fonts = fonts;
    conv_current.font_specs = specs;
    conv_current.font_capacity = capacity;
  }
  record->fonts[record->font_count] = font;
  // Stores the reference of the argument DAG, not its contents, so that later lookups are a plain
  // comparison of words.
  conv_current.font_specs[record->font_count] = args.ref;
  ++record->font_count;
}

// ---- Colours ----

constexpr PlotKeyword SHADINGS[] = {
    {"XYZSHADING", PLOT_COLOUR_XYZ}, {"XYZ_SHADING", PLOT_COLOUR_XYZ},
    {"XYSHADING", PLOT_COLOUR_XY},   {"XY_SHADING", PLOT_COLOUR_XY},
    {"ZSHADING", PLOT_COLOUR_Z},     {"Z_SHADING", PLOT_COLOUR_Z},
    {"ZHUE", PLOT_COLOUR_ZHUE},      {"Z_HUE", PLOT_COLOUR_ZHUE},
    {"ZGREYSCALE", PLOT_COLOUR_ZGREY}, {"Z_GREYSCALE", PLOT_COLOUR_ZGREY},
    {"NONE", PLOT_COLOUR_NONE}};

// The messages of one colour kind's values.
struct ColourMessages {
  // Used when an hfarray does not hold exactly the wanted number of values.
  const char* hfarray_size;
  // Used when the number of separate arguments fits neither one colour nor one colour for each
  // part.
  const char* amount;
  // Used when a value is not a number, or is a NaN in an hfarray.
  const char* data;
};
constexpr ColourMessages HUE_MESSAGES{hue_hfarray_size, hue_amount, hue_data};
constexpr ColourMessages RGB_MESSAGES{rgb_hfarray_size, rgb_amount, rgb_data};

// values per colour, count of colours wanted: the colour record for args[2..], which are
// numbers or one hfarray holding every value.
PlotColour* colour_values(Dag args, std::int32_t kind, std::int32_t per_colour, std::int32_t colours,
                          const ColourMessages& messages) {
  // Leaves out the kind NAME, which plot_parse_colour has already found, so the subtraction cannot
  // wrap below zero.
  std::uint32_t given = conv_arg_count(args) - 1;
  // Widened before multiplying, since three values for each of many cells may not fit 32 bits. RGB
  // for 4 points wants 12.
  std::int64_t wanted = std::int64_t{per_colour} * colours;
  // A lone argument may be a number, as in HUE, or an hfarray holding all values, so its type has
  // to be looked at.
  Dag h = given == 1 ? args.op(2) : Dag{};
  bool from_hfarray = given == 1 && h.type() == HFARRAY;
  if (from_hfarray) {
    // An hfarray must supply every part: for RGB and 4 points it needs 12 values, and 3 are
    // refused unless there is just one part.
    if (hfarray_count(h) != wanted) kernel_error(messages.hfarray_size);
    given = hfarray_count(h);
  } else if (given != static_cast<std::uint32_t>(per_colour) && (colours < 1 || given != wanted)) {
    kernel_error(messages.amount);
  }
  auto* colour = conv_new<PlotColour>();
  colour->kind = kind;
  // Counts numbers, not colours: 4 RGB colours are stored as count 12.
  colour->count = static_cast<std::int32_t>(given);
  colour->values = conv_new<double>(given);
  if (from_hfarray) {
    for (std::uint32_t i = 0; i < given; ++i) {
      colour->values[i] = hfarray_get(hfarray_data(h), i);
      // An undefined or FAIL entry (a NaN) is no colour value.
      if (std::isnan(colour->values[i])) kernel_error(messages.data);
    }
  } else {
    read_numbers(args, 2, given, colour->values, messages.data);
  }
  // HUE and RGB values are limited to 0..1, while HSV values are stored as given.
  if (kind != PLOT_COLOUR_HSV)
    for (std::uint32_t i = 0; i < given; ++i) colour->values[i] = clamp_unit(colour->values[i]);
  return colour;
}

// ---- Plot options ----

void set_labels_font(Dag d, std::int32_t* slot, const char* message) {
  // Shared by the axis labels, the ticks and the title, whose last argument may be a FONT element.
  // The slot gets the font's number from conv_parse_font, where 0 means the default.
  if (!is_element(d, "FONT")) kernel_error(message);
  *slot = conv_parse_font(conv_element_args(d));
}

// A light from its n numbers, the last three its colour; the light model 0 becomes the user's.
PlotLight* read_light(Dag args, std::uint32_t n, const char* message_2d, const char* message_numbers) {
  require_3d(message_2d);
  if (conv_arg_count(args) != n) kernel_error(message_numbers);
  double values[5] = {};
  read_numbers(args, 1, n, values, message_numbers);
  // Changes the model only while none is chosen, so a LIGHTMODEL read earlier stays. One read
  // later overwrites this value.
  if (conv_current.options->light_model == 0) conv_current.options->light_model = LIGHT_MODEL_USER;
  auto* light = conv_new<PlotLight>();
  if (n == 5) {
    light->first_angle = values[0];
    light->second_angle = values[1];
  }
  // n must be 3 or 5. With 5 the colour starts at values[2], after the two angles; with 3 it
  // starts at values[0].
  const double* rgb = values + (n - 3);
  light->red = clamp_unit(rgb[0]);
  light->green = clamp_unit(rgb[1]);
  light->blue = clamp_unit(rgb[2]);
  return light;
}

void option_ambientlight(Dag args) {
  PlotLight* light = read_light(args, 3, ambientlight_2d, ambientlight_numbers);
  // New lights go in at the front, so the list runs from the last AMBIENTLIGHT read back to the
  // first.
  light->next = conv_current.options->ambient_light;
  conv_current.options->ambient_light = light;
}

void option_axeslabels(Dag args) {
  int d = conv_current.dimension;
  const char* message = d == 3 ? axeslabels_three : axeslabels_two;
  std::uint32_t n = conv_arg_count(args);
  if (n < static_cast<std::uint32_t>(d)) kernel_error(message);
  for (int i = 1; i <= d; ++i)
    if (!dag_is_symbol(args.op(i))) kernel_error(message);
  auto* labels = conv_new<PlotAxesLabels>();
  labels->x = conv_copy_text(names_symbol_text(args.op(1)));
  labels->y = conv_copy_text(names_symbol_text(args.op(2)));
  labels->z = conv_copy_text(d == 3 ? names_symbol_text(args.op(3)) : "");
  conv_current.options->axes_labels = labels;
  // Labels fill the first d arguments, so the optional font is argument 3 in a 2-D plot and
  // argument 4 in a 3-D one.
  if (n > static_cast<std::uint32_t>(d))
    set_labels_font(args.op(d + 1), &conv_current.options->labels_font, axeslabels_option);
}

constexpr PlotKeyword AXES_STYLES[] = {
    {"BOX", 2}, {"FRAME", 3}, {"NORMAL", 4}, {"NONE", 1}, {"DEFAULT", 0}};
void option_axesstyle(Dag args) {
  conv_current.options->axes_style = single_keyword(args, AXES_STYLES, axesstyle_name, axesstyle_value);
}

void option_axesticks(Dag args) {
  int d = conv_current.dimension;
  std::uint32_t n = conv_arg_count(args);
  auto* ticks = conv_new<PlotAxesTicks>();
  // A lone argument speaks for the axes together and must be handled before the count check, which
  // would refuse it.
  if (n == 1) {
    Dag only = args.op(1);
    std::int32_t count = 0;
    if (conv_positive_int(only, &count)) {
      auto* shared = conv_new<PlotValueList>();
      shared->kind = PLOT_VALUES_COUNT;
      shared->count = count;
      // The axes point to one and the same list, so a change made through one of them shows in the
      // others.
      ticks->x = ticks->y = ticks->z = shared;
    } else if (!is_name(only, "DEFAULT")) {
      kernel_error(axesticks_parameter);
    }
    conv_current.options->axes_ticks = ticks;
    return;
  }
  // Allows one list for each axis and an optional font: 2 or 3 arguments in 2-D, 3 or 4 in 3-D.
  if (n < static_cast<std::uint32_t>(d) || n > static_cast<std::uint32_t>(d) + 1)
    kernel_error(axesticks_count);
  ticks->x = parse_value_list(args.op(1), "AXESTICKS");
  ticks->y = parse_value_list(args.op(2), "AXESTICKS");
  if (d == 3) ticks->z = parse_value_list(args.op(3), "AXESTICKS");
  conv_current.options->axes_ticks = ticks;
  if (n == static_cast<std::uint32_t>(d) + 1)
    set_labels_font(args.op(d + 1), &conv_current.options->ticks_font, axesticks_option);
}

// A plot as a whole has a single colour, hence the count 1. The result still goes through
// conv_current.object, which must be set at this point too.
void option_colour(Dag args) { plot_parse_colour(args, 1); }

// Lets an element be recognised and accepted without having an effect; without its table entry the
// lookup would give null, as for an unknown name.
void option_ignored(Dag) {}

void option_light(Dag args) {
  PlotLight* light = read_light(args, 5, light_2d, light_numbers);
  light->next = conv_current.options->lights;
  conv_current.options->lights = light;
}

// No NAME maps to 0, which read_light takes to mean that no model has been chosen.
constexpr PlotKeyword LIGHT_MODELS[] = {
    {"NONE", 1}, {"USER", 2}, {"LIGHT_1", 3}, {"LIGHT_2", 4}, {"LIGHT_3", 5}, {"LIGHT_4", 6}};
void option_lightmodel(Dag args) {
  require_3d(lightmodel_2d);
  conv_current.options->light_model =
      single_keyword(args, LIGHT_MODELS, lightmodel_name, lightmodel_value);
}

void option_projection(Dag args) {
  require_3d(projection_2d);
  // A count other than three leaves the options as they were and raises no error, though a 2-D
  // plot has already been refused.
  if (conv_arg_count(args) != 3) return;
  double values[3];
  read_numbers(args, 1, 3, values, projection_numbers);
  PlotOptions* options = conv_current.options;
  if (options->orientation == nullptr) options->orientation = conv_new<PlotOrientation>();
  // The element gives the second angle first, so the two are stored crosswise: 45, 60, 1 sets
  // second_angle to 45 and first_angle to 60.
  options->orientation->second_angle = values[0];
  options->orientation->first_angle = values[1];
  options->orientation->distance = values[2];
  // Derived from the distance only while no kind is set, so a second PROJECTION replaces the
  // angles and distance but not the kind.
  if (options->projection_kind == 0)
    options->projection_kind = std::fabs(values[2] - 1) < ORTHOGONAL_DISTANCE_SLACK ? 1 : 2;
}

constexpr PlotKeyword SCALINGS[] = {{"CONSTRAINED", 1}, {"UNCONSTRAINED", 2}, {"DEFAULT", 0}};
void option_scaling(Dag args) {
  conv_current.options->scaling = single_keyword(args, SCALINGS, scaling_name, scaling_value);
}

void option_title(Dag args) {
  std::uint32_t n = conv_arg_count(args);
  if (n < 1 || !dag_is_symbol(args.op(1))) kernel_error(title_name);
  conv_current.options->title = conv_copy_text(names_symbol_text(args.op(1)));
  // The title may be followed by a FONT element, and anything else in that place gives
  // title_option.
  if (n > 1) set_labels_font(args.op(2), &conv_current.options->title_font, title_option);
}

// One range of VIEW: DEFAULT leaves it to the box, a numeric RANGE fixes it.
void view_range(Dag d, double* low, double* high, std::int32_t* given) {
  // Leaves low, high and given untouched, so a reader must consult the given flag before using the
  // limits.
  if (is_name(d, "DEFAULT")) return;
  if (d.type() != RANGE || !dag_is_number(d.op(1)) || !dag_is_number(d.op(2))) kernel_error(view_ranges);
  *low = conv_number_value(d.op(1));
  *high = conv_number_value(d.op(2));
  *given = 1;
}

void option_view(Dag args) {
  std::uint32_t n = conv_arg_count(args);
  if (n < 2) kernel_error(view_ranges);
  auto* view = conv_new<PlotView>();
  view_range(args.op(1), &view->xmin, &view->xmax, &view->x_given);
  view_range(args.op(2), &view->ymin, &view->ymax, &view->y_given);
  if (conv_current.dimension == 3) {
    // Asked only in 3-D, after the x and y ranges have been read, so an error in those is reported
    // first.
    if (n < 3) kernel_error(view_three);
    view_range(args.op(3), &view->zmin, &view->zmax, &view->z_given);
  }
  // Stored after the ranges have been accepted; a later VIEW replaces the earlier one completely,
  // including axes it leaves at DEFAULT.
  conv_current.options->view = view;
}

// ---- Object options ----

void option_name(Dag args) {
  // Like the other object options, this writes through conv_current.object, which
  // conv_read_object_options sets for the time of the call.
  if (conv_arg_count(args) != 1 || !dag_is_symbol(args.op(1))) kernel_error(name_string);
  conv_current.object->name = conv_copy_text(names_symbol_text(args.op(1)));
}

constexpr PlotKeyword GRID_STYLES[] = {{"TRIANGULAR", 1}, {"RECTANGULAR", 2}, {"DEFAULT", 0}};
void option_gridstyle(Dag args) {
  conv_current.object->grid_style = single_keyword(args, GRID_STYLES, gridstyle_name, gridstyle_value);
}

constexpr PlotKeyword STYLES[] = {
    {"HIDDEN", PLOT_STYLE_HIDDEN}, {"PATCH", PLOT_STYLE_PATCH},
    {"PATCHNOGRID", PLOT_STYLE_PATCH_NOGRID}, {"PATCHCONTOUR", PLOT_STYLE_PATCH_CONTOUR},
    {"POINT", PLOT_STYLE_POINT}, {"LINE", PLOT_STYLE_LINE}, {"CONTOUR", PLOT_STYLE_CONTOUR},
    {"DEFAULT", PLOT_STYLE_DEFAULT}};
void option_style(Dag args) {
  std::int32_t style = single_keyword(args, STYLES, style_name, style_value);
  // The four styles a 2-D plot accepts; the others, DEFAULT included, give style_2d there. The
  // check comes before the store, so a refused style is not recorded.
  bool flat = style == PLOT_STYLE_PATCH || style == PLOT_STYLE_PATCH_NOGRID ||
              style == PLOT_STYLE_POINT || style == PLOT_STYLE_LINE;
  if (conv_current.dimension == 2 && !flat) kernel_error(style_2d);
  conv_current.object->style = style;
}

// Serves LINESTYLE and THICKNESS, which differ only in their message. It requires exactly one
// argument, and the returned value is one that conv_positive_int accepted.
std::int32_t single_positive_int(Dag args, const char* message) {
  std::int32_t value = 0;
  if (conv_arg_count(args) != 1 || !conv_positive_int(args.op(1), &value)) kernel_error(message);
  return value;
}

void option_linestyle(Dag args) {
  conv_current.object->line_style = single_positive_int(args, linestyle_integer);
}

constexpr PlotKeyword SYMBOLS[] = {
    {"CROSS", 1}, {"DIAMOND", 2}, {"BOX", 3}, {"CIRCLE", 4}, {"POINT", 5}, {"DEFAULT", 0}};
void option_symbol(Dag args) {
  conv_current.object->symbol = single_keyword(args, SYMBOLS, symbol_name, symbol_value);
}

void option_thickness(Dag args) {
  conv_current.object->thickness = single_positive_int(args, thickness_integer);
}

// Stores the font's number in the record, not a pointer, with 0 for the default.
void option_font(Dag args) { conv_current.object->font = conv_parse_font(args); }

void option_contours(Dag args) {
  require_3d(contours_2d);
  if (conv_arg_count(args) != 1) kernel_error(contours_one);
  // CONTOURS(DEFAULT) stores null, the same result parse_value_list gives for a default tick list.
  conv_current.object->contours = parse_value_list(args.op(1), "CONTOURS");
}

constexpr PlotElement PLOT_OPTIONS[] = {
    {"AMBIENTLIGHT", option_ambientlight}, {"AXESLABELS", option_axeslabels},
    {"AXESSTYLE", option_axesstyle},       {"AXESTICKS", option_axesticks},
    {"COLOR", option_colour},              {"COLOUR", option_colour},
    {"FUNCTION", option_ignored},          {"LIGHT", option_light},
    {"LIGHTMODEL", option_lightmodel},     {"PROJECTION", option_projection},
    {"SCALING", option_scaling},           {"TITLE", option_title},
    {"VIEW", option_view}};

// COLOUR is absent on purpose of the handler's signature: it needs the number of coloured parts,
// so conv_read_object_options treats it separately.
constexpr PlotElement OBJECT_OPTIONS[] = {
    {"NAME", option_name},           {"GRIDSTYLE", option_gridstyle},
    {"STYLE", option_style},         {"LINESTYLE", option_linestyle},
    {"SYMBOL", option_symbol},       {"THICKNESS", option_thickness},
    {"FONT", option_font},           {"CONTOURS", option_contours}};

}  // namespace

// Compares whole names, case included, one entry after another, so tables need no particular
// order. Null means the name is not in the table.
PlotElementHandler conv_find_element_handler(const PlotElement* table, std::size_t n, const char* name) {
  for (std::size_t i = 0; i < n; ++i)
    if (std::strcmp(table[i].name, name) == 0) return table[i].handler;
  return nullptr;
}

PlotElementHandler conv_find_plot_option(const char* name) {
  return conv_find_element_handler(PLOT_OPTIONS, std::size(PLOT_OPTIONS), name);
}

PlotElementHandler conv_find_object_option(const char* name) {
  return conv_find_element_handler(OBJECT_OPTIONS, std::size(OBJECT_OPTIONS), name);
}

// Returns a font number counted from 1, with 0 kept for DEFAULT. The first font gets 1, the same
// specification again gets 1, and a different one gets 2.
std::int32_t conv_parse_font(Dag args) {
  if (conv_arg_count(args) < 1 || !dag_is_symbol(args.op(1))) kernel_error(font_invalid);
  if (std::strcmp(names_symbol_text(args.op(1)), "DEFAULT") == 0) {
    if (conv_arg_count(args) != 1) kernel_error(font_invalid);
    return 0;
  }
  // Identical specifications are one shared DAG: one font entry serves them all.
  for (std::int32_t i = 0; i < conv_current.record->font_count; ++i)
    if (conv_current.font_specs[i] == args.ref) return i + 1;
  auto* font = conv_new<PlotFont>();
  // The font is appended only after it proves valid, so the record gets no half-filled entry.
  if (!describe_font(args, font)) kernel_error(font_invalid);
  append_font(font, args);
  return conv_current.record->font_count;
}

// The kind NAME selects either a shading, which carries no values, or HUE, RGB or HSV with one or
// three numbers per colour. colours is the number of parts that may be coloured separately. A
// later colour replaces an earlier one.
void plot_parse_colour(Dag args, std::int32_t colours) {
  if (conv_arg_count(args) < 1 || args.op(1).type() != NAME) kernel_error(colour_name);
  const char* kind = names_symbol_text(args.op(1));
  PlotColour* colour;
  std::int32_t shading = conv_keyword_code(SHADINGS, kind);
  if (shading >= 0) {
    colour = conv_new<PlotColour>();
    colour->kind = shading;
  } else if (std::strcmp(kind, "HUE") == 0) {
    colour = colour_values(args, PLOT_COLOUR_HUE, 1, colours, HUE_MESSAGES);
  } else if (std::strcmp(kind, "RGB") == 0) {
    colour = colour_values(args, PLOT_COLOUR_RGB, 3, colours, RGB_MESSAGES);
  } else if (std::strcmp(kind, "HSV") == 0) {
    colour = colour_values(args, PLOT_COLOUR_HSV, 3, colours, RGB_MESSAGES);
  } else {
    kernel_error_fmt(colour_value, kind);
  }
  conv_current.object->colour = colour;
}

void conv_read_object_options(PlotObject* object, Dag args, std::uint32_t first, std::int32_t colours) {
  // Saved and put back at the end, so the options that were current before, which a plot-level
  // COLOUR writes to, are current again afterwards.
  PlotObjectOptions* saved = conv_current.object;
  conv_current.object = &object->options;
  // first is the position after the element's data: five points and two options give first = 6 and
  // visit 6 and 7. If first is past the end, no option is read.
  for (std::uint32_t i = first; i <= conv_arg_count(args); ++i) {
    Dag option = args.op(i);
    const char* name = conv_element_name(option);
    if (name == nullptr) kernel_error(object_option_form);
    if (PlotElementHandler handler = conv_find_object_option(name)) {
      // Options are applied in argument order, so when one is repeated the last one holds.
      handler(conv_element_args(option));
    } else if (std::strcmp(name, "COLOUR") == 0 || std::strcmp(name, "COLOR") == 0) {
      plot_parse_colour(conv_element_args(option), colours);
    } else {
      kernel_error_fmt(unknown_object_option, name);
    }
  }
  conv_current.object = saved;
}
