// The PostScript device entry: font metrics, options, the page on US Letter paper, the header
// comments and prolog, and the trailer with the bounding box of what was drawn.
#include "drivers/postscript/ps_device.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "drivers/postscript/ps_state.h"
#include "plot/driver_main.h"
#include "plot/limits.h"
#include "plot/render.h"

namespace {

// Lays out a page and wraps the drawing of one plot in a complete PostScript document.
// ps_device_main fills PsState with defaults, loads font metrics and lets option_token override
// the defaults; page_geometry then turns the choices into a plot area in points. Header, prolog,
// coordinate setup and fonts are written before plot_render draws through the ps_ operations,
// because the drawing relies on those definitions. write_trailer comes last, since the bounding
// box depends on the extent gathered in PsState during drawing.
constexpr double PAGE_WIDTH = 612;   // US Letter, points
constexpr double PAGE_HEIGHT = 792;
constexpr double PAGE_MARGIN = 72;
constexpr double POINTS_PER_INCH = 72;
constexpr double POINTS_PER_CM = 28.346456692913385;
constexpr double SHORT_SIDE_UNITS = 5000;
constexpr double DEFAULT_SHRINKBY = 0.2;
// Together with "/afm" and the closing NUL this fits the buffer in load_metrics: 1019 + 4 + 1 =
// 1024 of 1027 bytes.
constexpr int ORVEX_PATH_MAX = 1019;     // characters of ORVEX used for the AFM directory
constexpr int BOUNDARY_THICKNESS = 20;   // units
// More units than this on a side cannot be written as the integers of the drawing.
constexpr double UNITS_LIMIT = 1 << 24;
constexpr double POINTS_LIMIT = 2147483647.0;

int colour_default = 0;

// Kept apart from PROLOG so that write_prolog can put the drawborder definition between them. The
// dictionary and graphics state opened here are closed by "grestore" and "end" in write_trailer.
const char* const PROLOG_TOP[] = {
    "20 dict begin",
    "gsave",
};

// Defines the short operator names and line widths of the drawing. stringbbox leaves the right and
// top extents of a string on the stack, each enlarged by a tenth and cut to an integer.
const char* const PROLOG[] = {
    "/m {moveto} def",
    "/l {lineto} def",
    "/C {setrgbcolor} def",
    "/Y /setcmykcolor where { %%ifelse Use built-in operator",
    "       /setcmykcolor get",
    "   }{ %%ifelse Emulate setcmykcolor with setrgbcolor",
    "       { %%def",
    "           1 sub 3 { %%repeat",
    "               3 index add neg dup 0 lt { pop 0 } if 3 1 roll",
    "           } repeat setrgbcolor",
    "       } bind",
    "   } ifelse def",
    "/G {setgray} def",
    "/S {stroke} def",
    "/NP {newpath} def",
    "%%%%This draws a filled polygon and avoids bugs/features",
    "%%%%   of some postscript interpreters",
    "%%%%GHOSTSCRIPT: has a bug in reversepath - removing",
    "%%%%the call to reversepath is a sufficient work around",
    "/P {gsave fill grestore reversepath stroke} def",
    "%%%%This function is needed for drawing text",
    "/stringbbox {gsave NP 0 0 m false charpath flattenpath",
    "   pathbbox 4 2 roll pop pop 1.1 mul cvi exch 1.1 mul ",
    "   cvi exch grestore} def",
    "/thin 3 def",
    "/medium 7 def",
    "/thick 16 def",
};

const char* const PAGE_SETUP[] = {
    "1 setlinejoin", "1 setlinecap", "0.0 setgray", "/inch {72 mul} def",
    "/fheight 0.35 inch neg def",
};

// An empty field means the option was not given, which page_geometry must be able to tell from a
// chosen length.
struct Options {
  std::optional<double> width, height, axis_width, axis_height, left_margin, bottom_margin;
};

struct OptionParse {
  PsState* state;
  Options* options;
};

// A length in whole points: a number, then "in", "cm" or anything else for points.
std::optional<double> ps_parse_length(std::string_view value) {
  // The view points into the option string and has no terminator of its own, so strtof gets a copy
  // that ends with the token.
  std::string text(value);
  char* rest = nullptr;
  float number = std::strtof(text.c_str(), &rest);
  // Refuses text without a leading number, and also infinity and NaN, which strtof accepts.
  if (rest == text.c_str() || !std::isfinite(number)) return std::nullopt;
  double points;
  if (number == 0) {
    points = 0;
  } else if (std::strncmp(rest, "in", 2) == 0) {
    points = number * 72.0f;
  } else if (std::strncmp(rest, "cm", 2) == 0) {
    points = number * POINTS_PER_CM;
  } else {
    points = number;
  }
  // Fractions of a point are dropped before the range test: "5in" gives 360 and "2.5cm" gives 70,
  // while "0.5" becomes 0 and is refused along with zero and negative lengths.
  points = std::trunc(points);
  if (!(points >= 1 && points <= POINTS_LIMIT)) return std::nullopt;
  return points;
}

void length_option(std::string_view value, std::optional<double>* field, const char* message) {
  *field = ps_parse_length(value);
  if (!*field) plot_fatal(message);
}

void colour_option(PsState* s, std::string_view token) {
  // Naming a colour model implies colour output; the grey values below take it back.
  s->colour_output = true;
  std::string_view value = token.substr(token.rfind('=') + 1);
  if (value == "cmyk") {
    s->cmyk = true;
  } else if (value == "rgb") {
    s->cmyk = false;
  } else if (value == "none" || value == "grey" || value == "gray") {
    s->colour_output = false;
  } else {
    plot_fatal(PS_BAD_COLOUR);
  }
}

// shrinkby=1 would leave the plot no room at all.
void shrinkby_option(PsState* s, std::string_view value) {
  std::string text(value);
  char* rest = nullptr;
  double number = std::strtod(text.c_str(), &rest);
  // The negated range test refuses NaN as well. The value must stay below 1 because page_geometry
  // divides by 1 - shrinkby.
  if (rest == text.c_str() || !(number >= 0 && number < 1)) plot_fatal(PS_BAD_SHRINKBY);
  s->shrinkby = number;
}

// Tokens are handled in order, so a later one overrides an earlier one for the same setting. An
// unknown token is ignored, but a known key with a bad value ends in plot_fatal.
void option_token(void* cookie, const char* start, std::size_t length) {
  auto* p = static_cast<OptionParse*>(cookie);
  PsState* s = p->state;
  Options* o = p->options;
  std::string_view token(start, length);
  auto value_after = [&](std::string_view key) { return token.substr(key.size()); };
  if (token == "portrait") {
    s->portrait = true;
  } else if (token == "landscape") {
    s->portrait = false;
  } else if (token == "colour" || token == "color") {
    s->colour_output = true;
  } else if (token.starts_with("colour=") || token.starts_with("color=")) {
    colour_option(s, token);
  } else if (token == "noborder") {
    s->border = false;
  } else if (token.starts_with("height=")) {
    length_option(value_after("height="), &o->height, PS_BAD_HEIGHT);
  } else if (token.starts_with("width=")) {
    length_option(value_after("width="), &o->width, PS_BAD_WIDTH);
  } else if (token.starts_with("axiswidth=")) {
    length_option(value_after("axiswidth="), &o->axis_width, PS_BAD_AXISWIDTH);
  } else if (token.starts_with("axisheight=")) {
    length_option(value_after("axisheight="), &o->axis_height, PS_BAD_AXISHEIGHT);
  } else if (token.starts_with("leftmargin=")) {
    length_option(value_after("leftmargin="), &o->left_margin, PS_BAD_LEFTMARGIN);
  } else if (token.starts_with("bottommargin=")) {
    length_option(value_after("bottommargin="), &o->bottom_margin, PS_BAD_BOTTOMMARGIN);
  } else if (token.starts_with("shrinkby=")) {
    shrinkby_option(s, value_after("shrinkby="));
  }
}

// The plot area on the page, in points.
struct Page {
  double w, h, left_margin, bottom_margin;
};

Page page_geometry(const PsState* s, Options o) {
  if (o.axis_width) o.width = *o.axis_width / (1 - s->shrinkby);
  if (o.axis_height) o.height = *o.axis_height / (1 - s->shrinkby);
  // The 72-point margin applies when neither side was chosen. If just one was, the other takes the
  // full paper side.
  double margin = !o.width && !o.height ? PAGE_MARGIN : 0;
  double width = o.width.value_or(s->portrait ? PAGE_WIDTH : PAGE_HEIGHT);
  double height = o.height.value_or(s->portrait ? PAGE_HEIGHT : PAGE_WIDTH);
  Page page;
  page.w = width - 2 * margin;
  page.h = height - 2 * margin;
  // Centres the plot on the paper unless a margin was given. In landscape the plot is turned, so
  // its height lies across the paper: the default page is 648 by 468, and the left margin is (612
  // - 468) / 2 = 72.
  page.left_margin =
      o.left_margin.value_or(s->portrait ? (PAGE_WIDTH - page.w) / 2 : (PAGE_WIDTH - page.h) / 2);
  page.bottom_margin = o.bottom_margin.value_or(s->portrait ? (PAGE_HEIGHT - page.h) / 2
                                                            : (PAGE_HEIGHT - page.w) / 2);
  return page;
}

// Chooses the size from the plot height in points: the default landscape height of 468 gives 12,
// the default portrait height of 648 gives 14.
int default_font_size(double h) {
  if (h < 216) return 8;
  if (h < 360) return 10;
  if (h < 504) return 12;
  return 14;
}

void write_lines(PsState* s, const char* const* lines, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    ps_puts(s, lines[i]);
    ps_puts(s, "\n");
  }
}

template <std::size_t N>
void write_lines(PsState* s, const char* const (&lines)[N]) {
  write_lines(s, lines, N);
}

// The title as one comment line: a line end inside it would end the comment and turn the rest
// of the title into PostScript.
void write_title_comment(PsState* s) {
  const char* title = s->plot->options.title;
  ps_puts(s, "%%Title: ");
  if (title == nullptr) {
    ps_puts(s, "Orvex plot");
  } else {
    for (const char* p = title; *p != '\0'; ++p) {
      s->writer(0, *p == '\n' || *p == '\r' ? ' ' : *p);
    }
  }
  ps_puts(s, "\n");
}

// "%%+ font" or "%%IncludeResource: font" lines, one per font-table entry.
void write_font_lines(PsState* s, const char* prefix) {
  for (std::int32_t i = 0; i < s->font_count; ++i) {
    const PlotFont* entry = s->plot->fonts[i];
    // The font table may have gaps, which get no line.
    if (entry == nullptr) continue;
    ps_printf(s, "%s%s\n", prefix, ps_font_name(entry) + 1);
  }
}

void write_header(PsState* s) {
  ps_puts(s, "%!PS-Adobe-3.0 EPSF\n");
  write_title_comment(s);
  // "(atend)" defers the bounding box to the trailer, as the extent is unknown until the plot has
  // been drawn.
  ps_puts(s,
          "%%Creator: OrvexV \n"
          "%%Pages:  1\n"
          "%%BoundingBox: (atend)\n"
          "%%DocumentNeededResources: font Helvetica\n");
  write_font_lines(s, "%%+ font ");
  ps_puts(s, "%%EndComments\n");
}

void write_prolog(PsState* s) {
  write_lines(s, PROLOG_TOP);
  ps_puts(s, s->border ? "/drawborder true def\n" : "/drawborder false def\n");
  write_lines(s, PROLOG);
  ps_printf(s, "/boundarythick %d def %% thichess of bounding box\n", BOUNDARY_THICKNESS);
  ps_puts(s, "%%IncludeResource: font Helvetica\n");
  write_font_lines(s, "%%IncludeResource: font ");
}

// Limits the value before the cast, because converting a double outside the integer range is
// undefined; NaN becomes 0.
std::int32_t page_int(double v) {
  if (std::isnan(v)) return 0;
  if (v >= POINTS_LIMIT) return 2147483647;
  if (v <= -POINTS_LIMIT) return -2147483647;
  return static_cast<std::int32_t>(v);
}

void write_trailer(PsState* s, const Page& page, double xu, double yu) {
  PsExtent e;
  // With nothing drawn the box is the plot area.
  if (!ps_extent_get(s, &e)) e = {0, 0, s->width, s->height};
  double llx, lly, urx, ury;
  // Scales the extent from drawing units to points. xu and yu must be the same values the scale
  // instruction was written with.
  if (s->portrait) {
    llx = page.left_margin + page.w * e.min_x / xu;
    lly = page.bottom_margin + page.h * e.min_y / yu;
    urx = page.left_margin + page.w * e.max_x / xu;
    ury = page.bottom_margin + page.h * e.max_y / yu;
  } else {
    // In landscape the drawing's y axis points to the left of the paper, so the largest y gives
    // the left edge. On the default page y from 0 to 5000 gives 72 + 468 - 468 = 72 on the left
    // and 72 + 468 = 540 on the right.
    llx = page.left_margin + page.h - page.h * e.max_y / yu;
    lly = page.bottom_margin + page.w * e.min_x / xu;
    urx = page.left_margin + page.h - page.h * e.min_y / yu;
    ury = page.bottom_margin + page.w * e.max_x / xu;
  }
  ps_puts(s, "grestore\nend\n%%Trailer\n");
  ps_printf(s, "%%%%BoundingBox: %d %d %d %d \n", page_int(llx), page_int(lly), page_int(urx),
            page_int(ury));
  ps_puts(s, "%%EOF\n");
}

void load_metrics(PsState* s) {
  const char* orvex = std::getenv("ORVEX");
  if (orvex == nullptr) plot_fatal(PS_NO_ORVEX);
  char directory[ORVEX_PATH_MAX + 8];
  std::snprintf(directory, sizeof directory, "%.*s%cafm", ORVEX_PATH_MAX, orvex, '/');
  afm_set_directory(directory);
  s->default_metrics = afm_load_font("Times-Bold");
  // A failed load of this first font is taken to mean that the metrics directory cannot be found.
  if (s->default_metrics == nullptr) plot_fatal(PS_NO_AFM);
  s->printed_default = afm_load_font("Helvetica");
}

// Must run before driver_device_destroy, because the entry_metrics array lives in the device's
// arena.
void release_metrics(PsState* s) {
  afm_free_font(s->default_metrics);
  afm_free_font(s->printed_default);
  for (std::int32_t i = 0; i < s->font_count; ++i) afm_free_font(s->entry_metrics[i]);
}

}  // namespace

void ps_set_colour_default(int colour) { colour_default = colour != 0 ? 1 : 0; }

void ps_device_main(const char*, const unsigned char*, const unsigned char*, const char* options,
                    PlotPutByte writer, int dimension, PlotRecord* plot, const char*, int, int) {
  PlotDevice* device = driver_device_create("postscript", sizeof(PsState));
  auto* s = static_cast<PsState*>(device->state);
  device->point = ps_point;
  device->line = ps_line;
  device->polygon = ps_polygon;
  device->text = ps_text;
  device->text_extent = ps_text_extent;
  device->axis_line = ps_line;
  device->axis_text = ps_text;
  device->set_window = ps_set_window;
  device->frame_begin = ps_frame_begin;
  device->frame_end = ps_frame_end;
  device->abort_poll = nullptr;
  device->background = PLOT_WHITE;
  s->writer = writer;
  s->plot = plot;
  s->arena = device->arena;
  s->cmyk = true;
  s->border = true;
  // Defaults are set before the options are read, so that a token can replace them.
  s->colour_output = colour_default != 0;
  s->portrait = false;
  s->last_x = s->last_y = -1;
  s->thickness = s->line_style = -1;
  s->shrinkby = DEFAULT_SHRINKBY;
  // A missing table or a negative count becomes 0, which keeps the loops over the fonts from
  // touching the table.
  s->font_count = plot->fonts != nullptr && plot->font_count > 0 ? plot->font_count : 0;
  auto entries = static_cast<std::size_t>(s->font_count);
  // At least one element is requested, so the allocation is never for zero elements when the plot
  // has no fonts.
  s->entry_metrics = plot_alloc_array<AfmFont*>(device->arena, entries > 0 ? entries : 1);
  s->entry_tried = plot_alloc_array<bool>(device->arena, entries > 0 ? entries : 1);
  if (s->entry_metrics == nullptr || s->entry_tried == nullptr) plot_fatal(PLOT_CORE_OUT_OF_MEMORY);
  ps_extent_reset(s);

  load_metrics(s);

  Options parsed;
  OptionParse parse{s, &parsed};
  driver_option_tokens(options, option_token, &parse);

  Page page = page_geometry(s, parsed);
  s->default_font_size = default_font_size(page.h);

  write_header(s);
  write_prolog(s);
  if (s->portrait) {
    ps_printf(s, "%f %f translate\n", static_cast<float>(page.left_margin),
              static_cast<float>(page.bottom_margin));
  } else {
    // Moving right by the plot height before the quarter turn keeps the turned plot on the paper,
    // where its x axis runs upwards. The default origin is 540, 72.
    ps_printf(s, "%f %f translate\n", static_cast<float>(page.h + page.left_margin),
              static_cast<float>(page.bottom_margin));
    ps_puts(s, "90 rotate\n");
  }
  // Both sides must be above zero, as they become divisors below.
  if (!(page.w > 0) || !(page.h > 0)) plot_fatal(PS_BAD_PAPER);

  double xu, yu;
  // The shorter side gets 5000 units and the longer one keeps the page's proportions: 648 by 468
  // points becomes about 6923 by 5000 units.
  if (page.w > page.h) {
    yu = SHORT_SIDE_UNITS;
    xu = SHORT_SIDE_UNITS * page.w / page.h;
  } else {
    xu = SHORT_SIDE_UNITS;
    yu = SHORT_SIDE_UNITS * page.h / page.w;
  }
  // Refuses extreme proportions, with one side more than about 3355 times the other.
  if (!(xu <= UNITS_LIMIT) || !(yu <= UNITS_LIMIT)) plot_fatal(PS_BAD_PAPER);
  s->points_per_unit = (page.w / xu + page.h / yu) / 2;

  ps_define_font(s, PS_TITLE_FONT);
  ps_define_font(s, PS_DEFAULT_FONT);
  // Font numbers start at 1, while the table starts at 0.
  for (std::int32_t i = 1; i <= s->font_count; ++i) {
    if (plot->fonts[i - 1] != nullptr) ps_define_font(s, i);
  }
  ps_printf(s, "%g %g scale\n", page.w / xu, page.h / yu);
  write_lines(s, PAGE_SETUP);

  // The drawing area is cut to whole units, 6923.08 to 6923, while the trailer receives the uncut
  // xu and yu.
  s->width = static_cast<std::int32_t>(xu);
  s->height = static_cast<std::int32_t>(yu);
  s->font = PS_NO_FONT;

  plot_render(device, plot, dimension);

  write_trailer(s, page, xu, yu);
  release_metrics(s);
  driver_device_destroy(device);
  plot_disconnect();
}
