// The metric device: Times and Symbol AFM metrics at 12, 8 and 5 points, in hundredths of a
// point; it measures for the LaTeX writer and draws nothing.
#include <algorithm>
#include <cstring>

#include "formatter/afm.h"
#include "formatter/device.h"
#include "formatter/storage.h"

namespace {

// Measures text and glyphs from AFM metrics and offers the results through a table of device
// functions whose drawing entries do nothing. metric_open loads the four fonts once into a table
// shared by all contexts. The measuring functions read raw font values from it and pass them
// through scaled for the requested size level. Small glyph boxes are cached until metric_close,
// while the fonts stay loaded for the next run.
constexpr int METRIC_FONTS = 4;
constexpr int METRIC_WORDS = 11;
constexpr int METRIC_LEVELS = 3;
constexpr int POINT_SIZES[METRIC_LEVELS] = {12, 8, 5};
constexpr std::int32_t METRIC_SCALE = 100;
// Space that break_text holds back on each line of split text: 36 points, in hundredths.
constexpr std::int32_t METRIC_SPLIT_RESERVE = 3600;
constexpr unsigned char INTEGRAL_TOP = 243;
// The position is the font number used by font_of, so metric_text's 2 means Symbol and its 3 means
// bold.
const char* const FONT_NAMES[METRIC_FONTS] = {"Times-Roman", "Times-Italic", "Symbol", "Times-Bold"};

struct MetricFont {
  AfmFont* afm;
  std::int32_t words[METRIC_WORDS];
};

MetricFont fonts[METRIC_FONTS];
bool fonts_loaded = false;
// Cached small glyphs, one per code and size level (their measures differ by level).
FmtBox* glyph_cache[METRIC_LEVELS][FMT_GLYPH_CACHE_SIZE];

void discard_fonts() {
  for (MetricFont& f : fonts) {
    afm_free_font(f.afm);
    f = MetricFont{};
  }
  fonts_loaded = false;
}

void font_words(const AfmGlobalInfo& g, const AfmFont& afm, std::int32_t* w) {
  w[0] = g.font_bbox.ury - g.font_bbox.lly;
  w[1] = w[0] / 2;
  w[2] = g.font_bbox.ury;
  w[3] = w[4] = afm.widths[' '];
  w[5] = 0;
  w[6] = static_cast<std::int32_t>(0.9 * g.x_height);
  // A font may give no x-height; part of the box height then stands in, here and for w[8].
  if (w[6] == 0) w[6] = w[0] / 2;
  w[7] = 0;
  w[8] = -g.x_height / 2;
  if (w[8] == 0) w[8] = -w[0] / 2;
  w[9] = -g.underline_position;
  w[10] = g.underline_thickness;
}

bool load_fonts() {
  if (fonts_loaded) return true;
  for (int i = 0; i < METRIC_FONTS; ++i) {
    AfmFont* afm = afm_load_font(FONT_NAMES[i]);
    if (!afm || !afm->global) {
      // This font is not in the table yet, so discard_fonts would not reach it.
      afm_free_font(afm);
      discard_fonts();
      return false;
    }
    fonts[i].afm = afm;
    font_words(*afm->global, *afm, fonts[i].words);
  }
  // Gives the four fonts one ascent and one height, so that mixed fonts line up. The ascent comes
  // first because raising it adds to the height: ascents 900 and 1000 with heights 1100 and 1300
  // become ascent 1000 with heights 1200 and 1300, then 1300 for both.
  std::int32_t ascent = 0;
  for (const MetricFont& f : fonts) ascent = std::max(ascent, f.words[2]);
  for (MetricFont& f : fonts) {
    f.words[0] += ascent - f.words[2];
    f.words[2] = ascent;
  }
  std::int32_t height = 0;
  for (const MetricFont& f : fonts) height = std::max(height, f.words[0]);
  for (MetricFont& f : fonts) {
    f.words[0] = height;
    f.words[1] = height / 2;
  }
  fonts_loaded = true;
  return true;
}

// AFM values are thousandths of the point size, so dividing by 10 gives hundredths of a point: 500
// at level 0 is 500 * 12 / 10 = 600, or 6 points.
std::int32_t scaled(std::int64_t value, int level) {
  level = std::clamp(level, 0, METRIC_LEVELS - 1);
  std::int64_t v = value * POINT_SIZES[level] / 10;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, -FMT_MAX_EXTENT, FMT_MAX_EXTENT));
}

const MetricFont& font_of(int font) { return fonts[std::clamp(font, 0, METRIC_FONTS - 1)]; }

int metric_open(FmtContext* ctx, const FmtSettings* settings) {
  if (int status = fmt_open_settings(ctx, settings); status != FMT_OK) return status;
  ctx->size_levels = METRIC_LEVELS;
  // Scaling follows fmt_open_settings, which fills these fields, and comes before break_width,
  // which is built from them. A size of FMT_MAX_SETTINGS_SIZE becomes 104857600, still below
  // FMT_MAX_EXTENT.
  ctx->width *= METRIC_SCALE;
  ctx->height *= METRIC_SCALE;
  ctx->rest_margin *= METRIC_SCALE;
  ctx->split_reserve = METRIC_SPLIT_RESERVE;
  ctx->break_width = ctx->width + std::max(ctx->first_margin, ctx->rest_margin) - METRIC_SPLIT_RESERVE;
  if (!load_fonts()) {
    ctx->status = FMT_FONTS_UNAVAILABLE;
    return FMT_FONTS_UNAVAILABLE;
  }
  return FMT_OK;
}

// The cache belongs to no single context, so boxes handed out by metric_glyph_box must no longer
// be in use when this frees them.
int metric_close(FmtContext*) {
  for (auto& level : glyph_cache)
    for (FmtBox*& box : level) {
      fmt_free(box);
      box = nullptr;
    }
  return 0;
}

int metric_font_property(FmtContext*, int font, int level, int property) {
  const MetricFont& f = font_of(font);
  if (property >= 0 && property < METRIC_WORDS) return scaled(f.words[property], level);
  if (property == FP_TOLERANCE) return scaled(2 * static_cast<std::int64_t>(f.words[0]), level);
  return 0;
}

int metric_char_width(FmtContext*, int character, int font, int level) {
  const MetricFont& f = font_of(font);
  // The cast keeps codes above 127 from becoming negative indices where char is signed.
  return f.afm ? scaled(f.afm->widths[static_cast<unsigned char>(character)], level) : 0;
}

int metric_measure_string(FmtContext*, const char* text, int font, int level, FmtBox* box) {
  const MetricFont& f = font_of(font);
  // Raw widths are summed and scaled once, so rounding does not build up: three of 333 at level 1
  // give 999 * 8 / 10 = 799, whereas scaling each first gives 3 * 266 = 798.
  std::int64_t sum = 0;
  if (f.afm)
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) sum += f.afm->widths[*p];
  box->width = scaled(sum, level);
  box->height = scaled(f.words[0], level);
  box->ascent = scaled(f.words[1], level);
  return 0;
}

// The metric text and font of a glyph code of the small table.
const char* metric_text(std::uint32_t code, int* font) {
  *font = 0;
  switch (code) {
    case G_PLUS: case G_MINUS: case G_EQUALS: case G_LESS: case G_LEADING_MINUS: *font = 2; break;
    case G_NOT_EQUAL: *font = 2; return " \xB9 ";
    case G_LESS_EQUAL: *font = 2; return " \xA3 ";
    case G_ARROW: *font = 2; return " \xAE ";
    case G_LANGLE: *font = 2; return " \xE1 ";
    case G_RANGLE: *font = 2; return " \xF1 ";
    case G_PARTIAL: *font = 2; return "\xB6";
    case G_TIMES: *font = 2; return "\xB4";
    default:
      if (fmt_glyph_attribute(code) == 3) *font = 3;
      break;
  }
  return fmt_glyph_text(code);
}

FmtBox* metric_glyph_box(FmtContext* ctx, std::uint32_t code, int level) {
  // The cache has G_LAST_SMALL + 1 entries per level, so this test also keeps the index in range.
  if (code <= G_LAST_SMALL) {
    level = std::clamp(level, 0, METRIC_LEVELS - 1);
    FmtBox*& cached = glyph_cache[level][code];
    if (!cached) {
      FmtBox* box = fmt_new_cached_glyph(code, level);
      if (!box) return nullptr;
      int font = 0;
      const char* text = metric_text(code, &font);
      box->text = text;
      metric_measure_string(ctx, text, font, level, box);
      box->style = static_cast<std::uint8_t>(font << 4);
      box->stretched = 0;
      cached = box;
    }
    return cached;
  }
  FmtBox* box = fmt_new_box(ctx, code, level);
  if (!box) return nullptr;
  // Larger codes get a box of their own, since metric_stretch_size writes the size into it. The
  // width of 1 stays for kinds that have no case there.
  box->width = 1;
  box->height = 0;
  box->ascent = 0;
  return box;
}

int metric_stretch_kind(FmtContext*, std::uint32_t, int) { return 0; }

int metric_stretch_size(FmtContext* ctx, FmtBox* glyph, int level, int size) {
  glyph->stretched = size;
  glyph->height = size;
  glyph->ascent = size / 2;
  switch (glyph->kind) {
    case G_INTEGRAL: glyph->width = metric_char_width(ctx, INTEGRAL_TOP, 2, level); break;
    case G_BIG_SLASH:
      glyph->width = size;
      // Half of the height would be 1; at this size the ascent is the full height instead.
      if (size == 2) glyph->ascent = 2;
      break;
    case G_SUMMATION: case G_PRODUCT: glyph->width = size; break;
    case G_LEFT_BAR: case G_RIGHT_BAR: case G_EVAL_BAR:
      glyph->width = metric_font_property(ctx, 0, level, FP_RULE_THICKNESS);
      break;
    default: break;
  }
  return glyph->width;
}

int metric_draw(FmtRenderState*, FmtBox*, int, int, int) { return 0; }
int metric_end(FmtRenderState*, int, int, int) { return 0; }

}  // namespace

// Entries are matched by position, so their order must follow FmtDeviceClass. The device kind also
// matters to line breaking, where indent_for caps the indent for every kind but the screen.
const FmtDeviceClass afm_metric_device = {
    FMT_DEVICE_METRIC, 0, METRIC_LEVELS - 1,
    metric_open, metric_close, metric_font_property, metric_char_width, metric_measure_string,
    metric_glyph_box, metric_stretch_kind, metric_stretch_size, metric_draw,
    metric_draw, metric_draw, metric_end,
};
