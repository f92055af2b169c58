// Colour schemes: shading by position, hues and grey by height, and given colours.
#include "plot/colour.h"

#include <cmath>

#include "plot/limits.h"
#include "plot/view.h"

namespace {

// Turns a position or a vertex index into a 0xRRGGBB colour. colour_select stores the view box
// ranges and one colour function in a ColourScheme, and plot_colour_of calls that function, so the
// selection must come first. Position schemes scale coordinates by their range; given colours are
// looked up in the specification, with colour_default as the fallback when it holds no full entry.
// plot_colour_of_mean averages several entries and sends the result down the same path.
constexpr double COLOUR_TOLERANCE = 1e-7;  // of the mean range
constexpr double HUE_SATURATION = 0.9;
// Less than a full turn, so the hue falls from 310 at zmin towards 0 without coming round to where
// it began.
constexpr double ZHUE_TURN = 310;

// Truncation toward zero that cannot overflow: NaN gives 0, huge values saturate.
std::int64_t truncated(double v) {
  if (std::isnan(v)) return 0;
  // Casting a double beyond the int64 range is undefined, so the limits are tested first; 2^62 is
  // exact as a double and fits.
  constexpr double limit = 4611686018427387904.0;  // 2^62
  if (v >= limit) return std::int64_t{1} << 62;
  if (v <= -limit) return -(std::int64_t{1} << 62);
  return static_cast<std::int64_t>(v);
}

// Wraps where channel() saturates: 256 gives 0 and -1 gives 255.
std::uint32_t low_byte(double v) { return static_cast<std::uint32_t>(truncated(v)) & 0xff; }

// A channel of 0 to 255 from a product with 255; out-of-range data saturates.
std::uint32_t channel(double v) {
  std::int64_t c = truncated(v);
  if (c < 0) return 0;
  if (c > 255) return 255;
  return static_cast<std::uint32_t>(c);
}

std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return r << 16 | g << 8 | b; }

// Drops whole ranges and keeps the sign: 2.25 ranges above zmin give 0.25, a quarter range below
// gives -0.25.
double fraction(const ColourScheme* s, double z) {
  double a = (z - s->zmin) / s->dz;
  return a - static_cast<double>(truncated(a));
}

// Polygons are white whatever the dark flag says; other uses are white only when it is set.
std::uint32_t colour_default(const ColourScheme* s, double, double, double, std::int32_t, int use) {
  return use == COLOUR_USE_POLYGON || s->dark ? PLOT_WHITE : PLOT_BLACK;
}

// Inside the box each component runs from 75 to 255; coordinates outside it wrap.
std::uint32_t colour_xyz(const ColourScheme* s, double x, double y, double z, std::int32_t, int) {
  return rgb(low_byte((x - s->xmin) * 180 / s->dx + 75), low_byte((y - s->ymin) * 180 / s->dy + 75),
             low_byte((z - s->zmin) * 180 / s->dz + 75));
}

std::uint32_t colour_xy(const ColourScheme* s, double x, double y, double, std::int32_t, int) {
  return rgb(220, low_byte((x - s->xmin) * 180 / s->dx + 75),
             low_byte((y - s->ymin) * 210 / s->dy + 25));
}

// Red rises from 95 to 255 while blue falls from 255 to 35; halfway up the colour is 175, 0, 145.
std::uint32_t colour_z(const ColourScheme* s, double, double, double z, std::int32_t, int) {
  return rgb(low_byte((z - s->zmin) * 160 / s->dz + 95), 0,
             low_byte(255 - (z - s->zmin) * 220 / s->dz));
}

std::uint32_t colour_zhue(const ColourScheme* s, double, double, double z, std::int32_t, int) {
  return hsv_to_rgb((1 - fraction(s, z)) * ZHUE_TURN, HUE_SATURATION, 1);
}

std::uint32_t colour_zgrey(const ColourScheme* s, double, double, double z, std::int32_t, int) {
  std::int64_t g = truncated(fraction(s, z) * 180) + 75;
  // Ordinary heights from zmin up give 75 to 254, and heights below it can go negative and end as
  // black. White needs a quotient past 2^62, where truncated() saturates and the fraction is no
  // longer below 1.
  if (g >= 256) return PLOT_WHITE;
  std::uint32_t c = g < 0 ? 0 : static_cast<std::uint32_t>(g);
  return rgb(c, c, c);
}

// The first double of the entry for an index; entries past the data fall back to entry 0.
const double* entry(const PlotColour* spec, std::int32_t index, int width, bool indexed) {
  if (spec->values == nullptr || spec->count < width) return nullptr;
  std::int64_t e = indexed ? index : 0;
  // With width 3 and count 9, index 2 ends exactly at 9 and is used; index 3 would end at 12 and
  // takes entry 0. The 64-bit e keeps the product from overflowing.
  if (e < 0 || (e + 1) * width > spec->count) e = 0;
  return spec->values + e * width;
}

std::uint32_t colour_rgb(const ColourScheme* s, double x, double y, double z, std::int32_t index,
                         int use) {
  const double* c = entry(s->specification, index, 3, s->specification->count > 3);
  if (c == nullptr) return colour_default(s, x, y, z, index, use);
  return rgb(channel(c[0] * 255), channel(c[1] * 255), channel(c[2] * 255));
}

std::uint32_t colour_hue(const ColourScheme* s, double x, double y, double z, std::int32_t index,
                         int use) {
  const double* h = entry(s->specification, index, 1, s->specification->count > 1);
  if (h == nullptr) return colour_default(s, x, y, z, index, use);
  // The stored hue is a fraction of a turn: 0.5 gives 180 degrees.
  return hsv_to_rgb(h[0] * 360, HUE_SATURATION, 1);
}

std::uint32_t colour_hsv(const ColourScheme* s, double x, double y, double z, std::int32_t index,
                         int use) {
  const double* c = entry(s->specification, index, 3, s->specification->count > 3);
  if (c == nullptr) return colour_default(s, x, y, z, index, use);
  return hsv_to_rgb(c[0] * 360, c[1], c[2]);
}

}  // namespace

std::uint32_t hsv_to_rgb(double hue, double saturation, double value) {
  double h = std::fmod(hue, 360);
  // fmod keeps the sign of its argument, so a hue of -30 becomes 330 here.
  if (h < 0) h += 360;
  std::int64_t sector = truncated(h / 60);
  // Adding 360 to a tiny negative h can round to 360 and give sector 6; sector 5 with f at 1
  // yields the same colour as hue 0.
  if (sector < 0 || sector > 5) sector = sector < 0 ? 0 : 5;
  // Across a sector q falls and u rises with f. Hue 90 at full saturation and value has sector 1
  // and f 0.5, which gives 127, 255, 0.
  double f = h / 60 - static_cast<double>(sector);
  std::uint32_t p = channel(value * (1 - saturation) * 255);
  std::uint32_t q = channel(value * (1 - saturation * f) * 255);
  std::uint32_t u = channel(value * (1 - saturation * (1 - f)) * 255);
  std::uint32_t v = channel(value * 255);
  switch (sector) {
    case 0: return rgb(v, u, p);
    case 1: return rgb(q, v, p);
    case 2: return rgb(p, v, u);
    case 3: return rgb(p, q, v);
    case 4: return rgb(u, p, v);
    default: return rgb(v, p, q);
  }
}

// A count of 0 also answers true; entry() then finds nothing and the default colour is used.
bool plot_colour_is_per_vertex(const PlotColour* spec) {
  if (spec == nullptr) return false;
  switch (spec->kind) {
    case PLOT_COLOUR_HUE: return spec->count != 1;
    case PLOT_COLOUR_RGB:
    case PLOT_COLOUR_HSV: return spec->count != 3;
    default: return false;
  }
}

int plot_colour_entry_width(const PlotColour* spec) { return spec->kind == PLOT_COLOUR_HUE ? 1 : 3; }

void colour_select(const PlotRecord* plot, const PlotFrame* frame, const PlotColour* spec,
                   bool dark, ColourScheme* scheme) {
  ViewBox box;
  frame_view_box(plot, frame, &box);
  scheme->xmin = box.xmin;
  scheme->ymin = box.ymin;
  scheme->zmin = box.zmin;
  double dx = box.xmax - box.xmin, dy = box.ymax - box.ymin, dz = box.zmax - box.zmin;
  double mean = (dx + dy + dz) / 3;
  // Keeps the divisors of the colour functions off zero for flat data: ranges 3, 3 and 0 have mean
  // 2, so dz becomes 2e-7.
  double tol = (mean == 0 ? 1 : mean) * COLOUR_TOLERANCE;
  scheme->dx = dx < tol ? tol : dx;
  scheme->dy = dy < tol ? tol : dy;
  scheme->dz = dz < tol ? tol : dz;
  scheme->dark = dark;
  // Only the pointer is kept, so the specification must outlive the scheme.
  scheme->specification = spec;
  switch (spec == nullptr ? PLOT_COLOUR_DEFAULT : spec->kind) {
    case PLOT_COLOUR_XYZ: scheme->function = colour_xyz; break;
    case PLOT_COLOUR_XY: scheme->function = colour_xy; break;
    case PLOT_COLOUR_Z: scheme->function = colour_z; break;
    case PLOT_COLOUR_ZHUE: scheme->function = colour_zhue; break;
    case PLOT_COLOUR_ZGREY: scheme->function = colour_zgrey; break;
    case PLOT_COLOUR_RGB: scheme->function = colour_rgb; break;
    case PLOT_COLOUR_HUE: scheme->function = colour_hue; break;
    case PLOT_COLOUR_HSV: scheme->function = colour_hsv; break;
    default: scheme->function = colour_default; break;
  }
}

std::uint32_t plot_colour_of_mean(const ColourScheme* scheme, double x, double y, double z,
                             const std::int32_t* indices, int n, int use) {
  const PlotColour* spec = scheme->specification;
  int width = plot_colour_entry_width(spec);
  double mean[3] = {0, 0, 0};
  for (int k = 0; k < n; ++k) {
    const double* e = entry(spec, indices[k], width, true);
    if (e == nullptr) return colour_default(scheme, x, y, z, 0, use);
    for (int c = 0; c < width; ++c) mean[c] += e[c];
  }
  for (double& c : mean) c /= n;
  // A count equal to the width makes this a single entry, used for whatever index. It and the
  // scheme copy are locals, valid just for the call below.
  PlotColour one{spec->kind, width, mean};
  ColourScheme single = *scheme;
  single.specification = &one;
  return plot_colour_of(&single, x, y, z, 0, use);
}

std::uint32_t plot_colour_of(const ColourScheme* scheme, double x, double y, double z,
                        std::int32_t index, int use) {
  return scheme->function(scheme, x, y, z, index, use);
}
