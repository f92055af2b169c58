// The PostScript device's drawing: a cache of colour, width, dash and font so that each is
// written only when it changes, connected segments joined into one path, texts placed by the
// interpreter's own measure of the string, and the drawn extent for the trailer.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "drivers/common/buffering.h"
#include "drivers/common/point_symbol.h"
#include "drivers/postscript/ps_state.h"
#include "plot/limits.h"

namespace {

// Being a quarter of the 32-bit range, the limit leaves room to add cross arms and stroke reaches
// to a clamped value.
constexpr std::int32_t COORDINATE_LIMIT = 1 << 30;  // device values beyond it are clamped
constexpr std::int32_t CROSS_ARM = 9;                // units
// An empty extent has its minimum above its maximum, so the first point added replaces all four
// bounds, and ps_extent_get can tell that nothing has been added.
constexpr std::int32_t EXTENT_EMPTY_MIN = 2147483647;
constexpr std::int32_t EXTENT_EMPTY_MAX = -2147483647 - 1;
constexpr std::uint32_t SYMBOL_DEFAULT = 0;
constexpr std::uint32_t SYMBOL_CIRCLE = 4;
constexpr std::uint32_t SYMBOL_POINT = 5;
// ps_frame_begin puts this in the colour cache so that the black it sets next differs from the
// cached value and is written.
constexpr std::uint32_t FORCE_COLOUR_CHANGE = 1;
constexpr std::int32_t CIRCLE_RADIUS = 20;           // units
constexpr std::int32_t DOT_RADIUS = 3;
constexpr unsigned char MINUS_SIGN = 0261;           // of the standard encoding
// stringbbox scales the upper right corner of the string's outline by this.
constexpr double STRINGBBOX_SCALE = 1.1;

PsState* state_of(PlotDevice* device) { return static_cast<PsState*>(device->state); }

// A device value as the integer written for it: truncated toward zero, and kept finite and far
// from the ends of int so that the arithmetic on it cannot overflow.
std::int32_t device_int(double v) {
  // NaN fails both comparisons below and would reach the cast, which is undefined for it.
  if (std::isnan(v)) return 0;
  if (v >= COORDINATE_LIMIT) return COORDINATE_LIMIT;
  if (v <= -COORDINATE_LIMIT) return -COORDINATE_LIMIT;
  return static_cast<std::int32_t>(v);
}

// The offset is added before scaling; ps_text_extent undoes this in reverse order, so the two must
// change together.
double device_x(const PsState* s, double x) { return (x + s->window.x_offset) * s->window.x_scale; }
double device_y(const PsState* s, double y) { return (y + s->window.y_offset) * s->window.y_scale; }

// How far a stroke of the thickness code reaches beyond its path: half the line width that
// ps_set_thickness writes, rounded up. The trailer's box must hold the whole stroke, or a
// document that includes the picture cuts its edges off.
std::int32_t stroke_reach(std::int32_t t) {
  // The cases mirror those of ps_set_thickness and must stay in step with it. Thin is 3 units
  // wide, so half is 1.5 and the reach 2; code 4 is 24 units wide and reaches 13, one more than
  // its half.
  switch (t) {
    case 1: return 2;           // thin, 3 units
    case 0:
    case 2: return 4;           // medium, 7 units
    case 3: return 8;           // thick, 16 units
    default: return 3 * t + 1;  // 6 t units
  }
}

// Two opposite corners are enough, because the extent keeps a separate minimum and maximum for
// each axis.
void extent_around(PsState* s, std::int32_t x, std::int32_t y, std::int32_t reach) {
  ps_extent_add(s, x - reach, y - reach);
  ps_extent_add(s, x + reach, y + reach);
}

// PostScript strokes with the colour, width and dash in force at the time of the stroke, so this
// has to run before any of them changes. With no path waiting it writes nothing, so callers need
// not check first.
void ps_stroke_pending(PsState* s) {
  if (!s->pending) return;
  ps_puts(s, "S\n");
  s->pending = false;
  s->last_x = s->last_y = -1;
}

// Expects a colour already cut to its 24 bits, since the red part is shifted down without a mask.
// Output is grey, CMYK or RGB depending on the device options; the cmyk option has no effect
// unless colour_output is set. Pure red, 0xFF0000, gives grey 0.3, CMYK 0 1 1 0 or RGB 1 0 0.
void ps_set_colour(PsState* s, std::uint32_t c) {
  if (c == s->colour) return;
  s->colour = c;
  auto r = static_cast<float>((c >> 16) / 255.0);
  auto g = static_cast<float>(((c >> 8) & 255) / 255.0);
  auto b = static_cast<float>((c & 255) / 255.0);
  if (!s->colour_output) {
    auto grey = static_cast<float>(0.3 * r + 0.59 * g + 0.11 * b);
    ps_printf(s, "%5g G\n", grey);
  } else if (s->cmyk) {
    float cyan = 1 - r, magenta = 1 - g, yellow = 1 - b;
    // The share common to all three inks moves into black. For 0x804020 the inks are about 0.498,
    // 0.749 and 0.875, so black is 0.498 and 0, 0.251 and 0.376 remain.
    float black = std::fmin(cyan, std::fmin(magenta, yellow));
    ps_printf(s, "%5g %5g %5g %5g Y\n", cyan - black, magenta - black, yellow - black, black);
  } else {
    ps_printf(s, "%5g %5g %5g C\n", r, g, b);
  }
}

// The cache holds the code, not the width, so going from 0 to 2 writes the same medium width
// again. The changed width would also apply to a path still waiting, so callers stroke that first.
void ps_set_thickness(PsState* s, std::int32_t t) {
  if (t == s->thickness) return;
  s->thickness = t;
  switch (t) {
    case 1: ps_puts(s, "thin setlinewidth\n"); break;
    case 0:
    case 2: ps_puts(s, "medium setlinewidth\n"); break;
    case 3: ps_puts(s, "thick setlinewidth\n"); break;
    default: ps_printf(s, "%d setlinewidth\n", 6 * t); break;
  }
}

// The numbers are alternating on and off lengths in units; a single one, as in style 2, serves for
// both. Styles without a case, 0 and 1 among them, draw solid.
void ps_set_dash(PsState* s, std::int32_t style) {
  if (style == s->line_style) return;
  s->line_style = style;
  switch (style) {
    case 2: ps_puts(s, "[30] 0 setdash "); break;
    case 3: ps_puts(s, "[30 20] 0 setdash "); break;
    case 4: ps_puts(s, "[20 30] 0 setdash "); break;
    case 5: ps_puts(s, "[40 10] 0 setdash "); break;
    case 6: ps_puts(s, "[50 20] 0 setdash "); break;
    case 7: ps_puts(s, "[15 20] 0 setdash "); break;
    default: ps_puts(s, "[] 0 setdash "); break;
  }
}

// The procedure that selects font index i (k = i + 1).
void ps_font_proc_name(int k, char* out, std::size_t size) {
  if (k == 0) {
    std::snprintf(out, size, "defaultTitleFont");
  } else if (k == 1) {
    std::snprintf(out, size, "defaultFont");
  } else {
    std::snprintf(out, size, "userFont%d", k - 1);
  }
}

// A font index the document has a procedure for; any other draws in the fallback.
int checked_font(const PsState* s, int font, int fallback) {
  if (font == PS_TITLE_FONT || font == PS_DEFAULT_FONT) return font;
  if (font >= 1 && font <= s->font_count && s->plot->fonts[font - 1] != nullptr) return font;
  return fallback;
}

int font_points(const PsState* s, int font) {
  if (font == PS_TITLE_FONT) return PS_TITLE_FONT_SIZE;
  if (font == PS_DEFAULT_FONT) return s->default_font_size;
  return s->plot->fonts[font - 1]->size;
}

// Half a point is added before the conversion, and the result is truncated: at 0.5 points per
// unit, 14 points become 29 units.
std::int32_t font_units(const PsState* s, int points) {
  return device_int((points + 0.5) / s->points_per_unit);
}

// Metrics of a font-table entry, read once per plot.
AfmFont* entry_metrics(PsState* s, int font) {
  int k = font - 1;
  if (!s->entry_tried[k]) {
    s->entry_tried[k] = true;
    // The + 1 skips the leading slash of the PostScript name.
    s->entry_metrics[k] = afm_load_font(ps_font_name(s->plot->fonts[k]) + 1);
  }
  return s->entry_metrics[k];
}

// Keeps three things in step: the interpreter's font, the metrics and the size in units. The
// metrics may be left null for a table font; ps_text_box then puts the default ones in their
// place, while ps_frame_end makes its own choice.
void ps_select_font(PsState* s, int font) {
  if (font == s->font) return;
  s->font = font;
  s->metrics = font <= PS_DEFAULT_FONT ? s->default_metrics : entry_metrics(s, font);
  s->font_units = font_units(s, font_points(s, font));
  char name[32];
  ps_font_proc_name(font + 1, name, sizeof name);
  ps_printf(s, "%s\n", name);
}

struct TextBox {
  double x1, y1, x2, y2;
};

// Estimates the box of a text in device units from the font metrics. It is not a pure query: it
// can write a font selection to the output and replace missing metrics in the state, and ps_text
// relies on both having happened. default_metrics must not be null.
TextBox ps_text_box(PsState* s, double x, double y, const char* text, int flags, int font) {
  ps_select_font(s, font);
  if (s->metrics == nullptr) {
    ps_puts(s, "% bug patch -- we have a problem\n");
    s->metrics = s->default_metrics;
  }
  const AfmFont* m = s->metrics;
  double n = s->font_units;
  double d = m->global != nullptr ? m->global->font_bbox.lly * n / 1000 : 0;
  double u = m->global != nullptr ? m->global->font_bbox.ury * n / 1000 : 0;
  double h = u + d;
  double sum = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    double width = m->widths[static_cast<unsigned char>(*p)];
    // A minus is written as the wider minus sign.
    sum += *p == '-' ? 2 * width : width;
  }
  // Metrics are in thousandths of the font size: widths adding up to 2500 in a font of 200 units
  // give 500 units.
  double w = sum * n / 1000;
  double X = device_x(s, x), Y = device_y(s, y);
  // The ends flag wins if both are set, and neither means centred. With X = 1000 and w = 300, the
  // left edge is 700 for ends, 1001 for starts and 850 for centred.
  double left = flags & PLOT_ALIGN_ENDS ? X - w : flags & PLOT_ALIGN_STARTS ? X + 1 : X - w / 2;
  double top = flags & PLOT_ALIGN_BELOW ? Y : flags & PLOT_ALIGN_ABOVE ? Y - d : Y + h / 2;
  TextBox box{left, top - h, left + w, top};
  if (box.x1 > box.x2) std::swap(box.x1, box.x2);
  // The height is negative when the font box reaches further below the baseline than above it, so
  // the corners are put in order here.
  if (box.y1 > box.y2) std::swap(box.y1, box.y2);
  return box;
}

// Where the interpreter draws a text placed by stringbbox, bounded with the metrics of the font
// that prints it: the text's outline lies inside the font box around each glyph, and its upper
// right corner, scaled by stringbbox, sets the shift of the anchor. The shift is a of that
// corner's x (1.1 ending at X, 0 starting there, 0.55 centred) and b of its y.
TextBox printed_box(const PsState* s, const AfmFont* m, double X, double Y, const char* text,
                    double a, double b) {
  // Converts thousandths of the font size to device units.
  double n = s->font_units / 1000.0;
  AfmBox f = m->global != nullptr ? m->global->font_bbox : AfmBox{};
  double advance = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    // This is the same test as in ps_write_string_literal, so the width added is that of the glyph
    // really written. Looking at p[1] stays inside the string, because at the last character it is
    // the terminator.
    bool minus = *p == '-' && p[1] >= '0' && p[1] <= '9';
    advance += m->widths[minus ? MINUS_SIGN : static_cast<unsigned char>(*p)];
  }
  double right = (advance + std::fmax(f.urx, 0)) * n;  // the outline's right end at most
  double top = std::fmax(f.ury, 0) * n;
  double left = std::fmin(f.llx, 0) * n;
  double bottom = std::fmin(f.lly, 0) * n;
  // The true right end of the outline is unknown but at most right, so the largest possible shift
  // is assumed. With right = 500, a text ending at X may start as far left as X - 550, and a
  // centred one at X - 275, each moved further by left.
  double x1 = X - a * right + left;
  // When a is 1.1 the factor is negative and the bound is X itself; centred text with right = 500
  // reaches X + 225.
  double x2 = X + std::fmax(0, (1 - a) * right);
  double y1 = Y - b * top + bottom;
  // Both ends are tried because 1 - b may be negative. With b = 1.1, top = 200 and bottom = -50
  // the candidates are -20 and 5, and the 5 belongs to a text lying wholly below the baseline.
  double y2 = Y + std::fmax((1 - b) * top, (1 - b) * bottom);
  return {x1 - 1, y1 - 1, x2 + 1, y2 + 1};  // and the integers of cvi and idiv
}

// Tests the flags in the same order as the PostScript that ps_text writes; a different order would
// bound a placement other than the one printed. It serves both axes, with below and above standing
// in for ends and starts.
double placement_shift(int flags, int ends, int starts) {
  if (flags & ends) return STRINGBBOX_SCALE;
  if (flags & starts) return 0;
  return STRINGBBOX_SCALE / 2;
}

void extent_add_box(PsState* s, const TextBox& box) {
  ps_extent_add(s, device_int(box.x1), device_int(box.y1));
  ps_extent_add(s, device_int(box.x2), device_int(box.y2));
}

// Bytes go straight to the writer, so the line buffer does not limit the length of a text.
// Parentheses and backslashes are escaped because they would end or alter the literal: a-5(b) is
// written as (a\2615\(b\)).
void ps_write_string_literal(PsState* s, const char* text) {
  PlotPutByte put = s->writer;
  put(0, '(');
  for (const char* p = text; *p != '\0'; ++p) {
    char c = *p;
    if (c == ')' || c == '(' || c == '\\') {
      put(0, '\\');
      put(0, c);
    } else if (c == '-' && p[1] >= '0' && p[1] <= '9') {
      // An octal escape takes at most three digits, so the digit that follows is not absorbed. A
      // hyphen not followed by a digit stays a hyphen.
      put_string(put, "\\261");  // the minus sign of the standard encoding
    } else {
      put(0, c);
    }
  }
  put(0, ')');
}

}  // namespace

// Output beyond the line buffer is cut off without notice, so text of unknown length should go
// through ps_puts or ps_write_string_literal. The arguments must not point into s->line, which is
// overwritten here.
void ps_printf(PsState* s, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(s->line, sizeof s->line, format, args);
  va_end(args);
  put_string(s->writer, s->line);
}

// Percent signs pass through unchanged, which suits PostScript comments.
void ps_puts(PsState* s, const char* text) { put_string(s->writer, text); }

// A null family or style counts as empty, and matching is case-sensitive. The result is a string
// constant that the caller must not free.
const char* ps_font_name(const PlotFont* entry) {
  struct Name {
    std::string_view family, style;
    const char* name;
  };
  static constexpr Name NAMES[] = {
      {"times", "roman", "/Times-Roman"},
      {"times", "bold", "/Times-Bold"},
      {"times", "italic", "/Times-Italic"},
      {"times", "bolditalic", "/Times-BoldItalic"},
      {"courier", "", "/Courier"},
      {"courier", "bold", "/Courier-Bold"},
      {"courier", "oblique", "/Courier-Oblique"},
      {"courier", "boldoblique", "/Courier-BoldOblique"},
      {"helvetica", "", "/Helvetica"},
      {"helvetica", "bold", "/Helvetica-Bold"},
      {"helvetica", "oblique", "/Helvetica-Oblique"},
      {"helvetica", "boldoblique", "/Helvetica-BoldOblique"},
  };
  std::string_view family = entry->family != nullptr ? entry->family : "";
  std::string_view style = entry->style != nullptr ? entry->style : "";
  // Tested before the table because this family ignores the style.
  if (family == "symbol") return "/Symbol";
  for (const Name& n : NAMES) {
    if (n.family == family && n.style == style) return n.name;
  }
  // A style the table does not list keeps the family's plain face.
  if (family == "times") return "/Times-Roman";
  // Any family not recognised by now ends up as plain Helvetica.
  if (family == "courier") return "/Courier";
  return "/Helvetica";
}

// Writes a procedure such as /userFont2 {/Times-Bold findfont 290 scalefont setfont} def. The size
// comes from the same calculation as in ps_select_font, so texts are measured at the size they
// print. A positive font must name a filled table entry.
void ps_define_font(PsState* s, int font) {
  s->font = font;
  const char* name = font <= PS_DEFAULT_FONT ? "/Helvetica" : ps_font_name(s->plot->fonts[font - 1]);
  s->font_units = font_units(s, font_points(s, font));
  s->metrics = s->default_metrics;
  char proc[32];
  ps_font_proc_name(font + 1, proc, sizeof proc);
  ps_printf(s, "/%s {%s findfont %d scalefont setfont} def\n", proc, name, s->font_units);
}

void ps_extent_reset(PsState* s) {
  s->extent = {EXTENT_EMPTY_MIN, EXTENT_EMPTY_MIN, EXTENT_EMPTY_MAX, EXTENT_EMPTY_MAX};
}

// The tests are independent, not else branches, because the first point after a reset has to set
// both the minimum and the maximum.
void ps_extent_add(PsState* s, std::int32_t x, std::int32_t y) {
  PsExtent& e = s->extent;
  if (x < e.min_x) e.min_x = x;
  if (y < e.min_y) e.min_y = y;
  if (x > e.max_x) e.max_x = x;
  if (y > e.max_y) e.max_y = y;
}

// Checking x alone is enough, since ps_extent_add updates both axes together. The output is filled
// even when the result is false, and then holds the empty markers.
bool ps_extent_get(const PsState* s, PsExtent* out) {
  *out = s->extent;
  return s->extent.min_x <= s->extent.max_x;
}

void ps_point(PlotDevice* device, double x, double y, std::uint32_t word) {
  PsState* s = state_of(device);
  ps_stroke_pending(s);
  ps_set_thickness(s, 0);
  ps_set_dash(s, 1);
  // For points, the bits that carry a line's thickness hold the symbol number.
  std::uint32_t symbol = word >> PLOT_THICKNESS_SHIFT;
  if (symbol != SYMBOL_DEFAULT && symbol != SYMBOL_CIRCLE && symbol != SYMBOL_POINT) {
    draw_point_symbol(device, x, y, word);
    return;
  }
  ps_set_colour(s, word & PLOT_RGB_MASK);
  ps_puts(s, "NP\n");
  std::int32_t X = device_int(device_x(s, x)), Y = device_int(device_y(s, y));
  ps_extent_add(s, X, Y);
  std::int32_t size = symbol == SYMBOL_CIRCLE ? CIRCLE_RADIUS
                      : symbol == SYMBOL_POINT ? DOT_RADIUS
                                               : CROSS_ARM;
  // A circle is bounded by 20 + 4 = 24 units on each side: its radius plus the reach of the medium
  // stroke set above.
  extent_around(s, X, Y, size + stroke_reach(0));
  if (symbol == SYMBOL_CIRCLE) {
    // The radius in this string, and the 3 in the one below, repeat CIRCLE_RADIUS and DOT_RADIUS,
    // which set the extent; change them together.
    ps_printf(s, "%d %d 20 0 360 arc S\n", X, Y);
  } else if (symbol == SYMBOL_POINT) {
    ps_printf(s, "%d %d 3 0 360 arc S fill\n", X, Y);
  } else {
    // Arms are cut at the page edges: at X = 4 the left arm starts at 0 instead of -5.
    ps_printf(s, "%d %d m\n", X - CROSS_ARM < 0 ? 0 : X - CROSS_ARM, Y);
    ps_printf(s, "%d %d l\n", X + CROSS_ARM > s->width ? s->width : X + CROSS_ARM, Y);
    ps_printf(s, "%d %d m\n", X, Y - CROSS_ARM < 0 ? 0 : Y - CROSS_ARM);
    ps_printf(s, "%d %d l\n", X, Y + CROSS_ARM > s->height ? s->height : Y + CROSS_ARM);
    ps_puts(s, "S\n");
  }
}

void ps_line(PlotDevice* device, double x1, double y1, double x2, double y2, std::uint32_t word) {
  PsState* s = state_of(device);
  auto t = static_cast<std::int32_t>(word >> PLOT_THICKNESS_SHIFT);
  auto style = static_cast<std::int32_t>((word >> PLOT_LINE_STYLE_SHIFT) & 7);
  std::uint32_t c = word & PLOT_RGB_MASK;
  // The waiting path was built with the old attributes, so it is stroked before any of them is
  // replaced.
  if (t != s->thickness || style != s->line_style || c != s->colour) {
    ps_stroke_pending(s);
    ps_set_colour(s, c);
    ps_set_thickness(s, t);
    ps_set_dash(s, style);
  }
  std::int32_t X1 = device_int(device_x(s, x1)), Y1 = device_int(device_y(s, y1));
  std::int32_t X2 = device_int(device_x(s, x2)), Y2 = device_int(device_y(s, y2));
  // A segment starting where the last one ended extends the open path. The comparison uses the
  // written integers, so ends that differ by less than a unit can still join. After 10 10 to 20
  // 10, a line from 20 10 to 20 30 adds just "20 30 l".
  if (X1 != s->last_x || Y1 != s->last_y) {
    ps_stroke_pending(s);
    ps_printf(s, "NP %d %d m ", X1, Y1);
  }
  ps_printf(s, "%d %d l\n", X2, Y2);
  s->last_x = X2;
  s->last_y = Y2;
  // The stroke is left to the next operation that cannot continue this path, or to ps_frame_end.
  s->pending = true;
  // The stroke reaches further than t, its thickness code, on every side.
  extent_around(s, X1, Y1, stroke_reach(t));
  extent_around(s, X2, Y2, stroke_reach(t));
}

void ps_polygon(PlotDevice* device, int n, const double* xs, const double* ys,
                std::uint32_t word) {
  PsState* s = state_of(device);
  // Returns before anything is written, so a waiting path stays open and can still be continued.
  if (n <= 0) return;
  ps_stroke_pending(s);
  ps_set_thickness(s, 0);
  ps_set_dash(s, 0);
  ps_set_colour(s, word & PLOT_RGB_MASK);
  ps_puts(s, "NP\n");
  // The extra round goes back to vertex 0 to close the outline: a triangle gives one m and three
  // l.
  for (int k = 0; k <= n; ++k) {
    int i = k < n ? k : 0;
    std::int32_t X = device_int(device_x(s, xs[i])), Y = device_int(device_y(s, ys[i]));
    ps_printf(s, k == 0 ? "%d %d m\n" : "%d %d l\n", X, Y);
    extent_around(s, X, Y, stroke_reach(0));  // P strokes the outline too
  }
  ps_puts(s, "P\n");
}

void ps_text(PlotDevice* device, double x, double y, const char* text, int flags,
             std::uint32_t word, int font) {
  PsState* s = state_of(device);
  if (text == nullptr) return;
  font = checked_font(s, font, PS_DEFAULT_FONT);
  // Has to come before the choice of metrics below, because it selects the font and fills in
  // missing metrics. A font selection it writes does not disturb a waiting path.
  extent_add_box(s, ps_text_box(s, x, y, text, flags, font));
  // The title and default fonts are measured with default_metrics but print in another face, so
  // the extent also takes in a box from the metrics of the printing face.
  const AfmFont* printing = font <= PS_DEFAULT_FONT ? s->printed_default : s->metrics;
  extent_add_box(s, printed_box(s, printing != nullptr ? printing : s->default_metrics,
                                device_x(s, x), device_y(s, y), text,
                                placement_shift(flags, PLOT_ALIGN_ENDS, PLOT_ALIGN_STARTS),
                                placement_shift(flags, PLOT_ALIGN_BELOW, PLOT_ALIGN_ABOVE)));
  ps_stroke_pending(s);
  ps_set_thickness(s, 0);
  ps_set_dash(s, 1);
  ps_select_font(s, font);
  ps_set_colour(s, word & PLOT_RGB_MASK);
  ps_write_string_literal(s, text);
  // Leaves the string with its width and height on the stack, height on top. The code below turns
  // the height into y, swaps, turns the width into x, and swaps again so that m finds x y and show
  // finds the string.
  ps_puts(s, " dup stringbbox ");
  std::int32_t X = device_int(device_x(s, x)), Y = device_int(device_y(s, y));
  // With Y = 500 and a measured height of 40, the baseline goes to 460 for below, 500 for above
  // and 480 otherwise.
  if (flags & PLOT_ALIGN_BELOW) {
    ps_printf(s, "%d exch sub ", Y);
  } else if (flags & PLOT_ALIGN_ABOVE) {
    ps_printf(s, "pop %d ", Y);
  } else {
    ps_printf(s, "2 idiv %d exch sub ", Y);
  }
  ps_puts(s, "exch ");
  // The same for x: with X = 300 and a width of 120, the text starts at 180, 300 or 240.
  if (flags & PLOT_ALIGN_ENDS) {
    ps_printf(s, "%d exch sub ", X);
  } else if (flags & PLOT_ALIGN_STARTS) {
    ps_printf(s, "pop %d ", X);
  } else {
    ps_printf(s, "2 idiv %d exch sub ", X);
  }
  ps_puts(s, "exch m show\n");
}

void ps_text_extent(PlotDevice* device, double x, double y, const char* text, int flags,
                    std::uint32_t, int font, double* x1, double* y1, double* x2, double* y2) {
  PsState* s = state_of(device);
  // The four results are left untouched for a null text, so the caller must have set them
  // beforehand.
  if (text == nullptr) return;
  TextBox box = ps_text_box(s, x, y, text, flags, checked_font(s, font, PS_DEFAULT_FONT));
  *x1 = box.x1 / s->window.x_scale - s->window.x_offset;
  *x2 = box.x2 / s->window.x_scale - s->window.x_offset;
  *y1 = box.y1 / s->window.y_scale - s->window.y_offset;
  *y2 = box.y2 / s->window.y_scale - s->window.y_offset;
}

void ps_set_window(PlotDevice* device, double xmin, double xmax, double ymin, double ymax) {
  PsState* s = state_of(device);
  // Fills the window that device_x and device_y read; coordinates already written are not
  // affected.
  device_window_map(xmin, xmax, ymin, ymax, s->width, s->height, 1 - s->shrinkby,
                    plot_scaling_constrained(s->plot), &s->window);
}

void ps_frame_begin(PlotDevice* device, FramePrimitives*) {
  PsState* s = state_of(device);
  buffer_begin(device, BUFFER_LINES | BUFFER_POINTS | BUFFER_TEXTS);
  s->pending = false;
  // showpage puts the interpreter's colour, line width and dash back to their defaults, so values
  // cached from an earlier page no longer hold. No real code is -1, which makes the calls below
  // write all three again.
  s->thickness = s->line_style = -1;
  s->colour = FORCE_COLOUR_CHANGE;
  ps_set_colour(s, PLOT_BLACK);
  ps_set_thickness(s, 0);
  ps_set_dash(s, 1);
}

int ps_frame_end(PlotDevice* device, int) {
  PsState* s = state_of(device);
  buffer_end(device);
  // Comes after buffer_end so that a path left waiting by anything it draws is stroked too, and
  // before showpage, which would otherwise end the page without it.
  ps_stroke_pending(s);
  const char* title = s->plot->options.title;
  if (title != nullptr && title[0] != '\0') {
    ps_puts(s, "%%%% The following puts the title on the image.\n");
    ps_set_colour(s, PLOT_BLACK);
    int font = s->plot->options.title_font;
    // Font 0 here means the title font, not the default font as in ps_text, and an unusable number
    // also falls back to the title font.
    ps_select_font(s, font == 0 ? PS_TITLE_FONT : checked_font(s, font, PS_TITLE_FONT));
    ps_write_string_literal(s, title);
    // On pages taller than 1000 units the title hangs 20 units below the top edge: 3000 gives
    // 2980.
    std::int32_t top = s->height <= 1000 ? s->height : s->height - 20;
    ps_printf(s, "dup stringbbox %d exch sub ", top);
    ps_printf(s, "exch 2 div %d exch sub exch m show\n", s->width / 2);
    ps_extent_add(s, s->width / 2, s->height);
    // The metrics can still be null here, because the title does not pass through ps_text_box; the
    // fallback below covers that.
    const AfmFont* printing = s->font <= PS_DEFAULT_FONT ? s->printed_default : s->metrics;
    // The shifts match the PostScript above: half the measured width and the whole measured height
    // are subtracted.
    extent_add_box(s, printed_box(s, printing != nullptr ? printing : s->default_metrics,
                                  s->width / 2, top, title, STRINGBBOX_SCALE / 2,
                                  STRINGBBOX_SCALE));
  }
  ps_set_colour(s, PLOT_BLACK);
  // The border path is inset by half its line width, so the outer edge of the stroke falls on the
  // page edge: a width of 16 puts the path 8 units inside.
  ps_puts(s,
          "boundarythick setlinewidth\n"
          "% The following draws a box around the plot,\n"
          "% if the variable drawborder is true\n"
          "drawborder { \n"
          "/bd boundarythick 2 idiv def\n"
          "[] 0 setdash \n"
          "NP bd bd m ");
  ps_printf(s, "bd %d bd sub l \n", s->height);
  ps_printf(s, "%d bd sub %d bd sub l \n", s->width, s->height);
  ps_printf(s, "%d bd sub bd l \n", s->width);
  ps_puts(s, "bd bd l S\n} if % end of if to draw the border");
  // The border code is written in either case and drawborder decides in the interpreter; this flag
  // decides whether the whole page area counts in the extent.
  if (s->border) {
    ps_extent_add(s, 0, 0);
    ps_extent_add(s, s->width, s->height);
  }
  ps_puts(s, "\nshowpage\n");
  return 0;
}
