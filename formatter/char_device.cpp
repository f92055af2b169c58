// The character-cell device: one cell per character, big signs drawn from ASCII pieces.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "formatter/device.h"
#include "formatter/render.h"
#include "formatter/storage.h"

namespace {

// Measures and draws formatted boxes on a grid of characters, one cell per character. The
// measuring, glyph and stretching functions fix a box's size first; the drawing functions later
// turn its kind, stretched, width and height fields into characters, so a change to one side needs
// a matching change to the other. Callers reach these functions through the operation table at the
// end, and drawing expects the grid in the context's device_state. Small glyphs live in one cache
// shared by all contexts and emptied on close. The glyph texts, sign pieces and settings checks
// are also offered outside this device.
struct GlyphEntry {
  const char* text;
  int attribute;
};

// Character texts and attributes of glyph codes 128 to 183 (184 to 192 have no glyph).
const GlyphEntry glyph_table[] = {
    {"", 0}, {" + ", 0}, {" - ", 0}, {"(", 0}, {")", 0}, {" = ", 0}, {" <> ", 0}, {" < ", 0},
    {" <= ", 0}, {" and ", 3}, {"not ", 3}, {" or ", 3}, {",", 0}, {" .. ", 0}, {" := ", 0},
    {" ... ", 0}, {"/", 0}, {"{", 0}, {"}", 0}, {"[", 0}, {"]", 0}, {"-", 0}, {";", 0},
    {" -> ", 0}, {" < ", 0}, {" > ", 0}, {"'", 0}, {".", 0}, {"::", 0}, {"d", 0},
    {"local", 3}, {"global", 3}, {"description", 3}, {"option", 3}, {"proc", 3}, {"end", 3},
    {"if", 3}, {"then", 3}, {"elif", 3}, {"else", 3}, {"fi", 3}, {"for", 3}, {"in", 3},
    {"from", 3}, {"by", 3}, {"to", 3}, {"while", 3}, {"do", 3}, {"od", 3},
    {"^", 0}, {"^", 0}, {"#", 0}, {"read ", 3}, {"save ", 3}, {"quit", 3}, {"*", 0},
};
constexpr std::uint32_t GLYPH_TABLE_FIRST = 128;
// A glyph's code is its row position plus 128, so the 56 rows end at 184 (exclusive). Inserting a
// row anywhere but at the end renumbers the glyphs after it.
constexpr std::uint32_t GLYPH_TABLE_END = GLYPH_TABLE_FIRST + sizeof glyph_table / sizeof glyph_table[0];

// fmt_big_sign_pieces picks rows by fixed index, so the order matters; the last row is its answer
// for codes it does not name.
const FmtBigSignPieces big_sign_rows[] = {
    {2, 0x28, 2, 0xE6, 0, 0xE7, 0xE8}, {2, 0x29, 2, 0xF6, 0, 0xF7, 0xF8},
    {2, 0x5B, 2, 0xE9, 0, 0xEA, 0xEB}, {2, 0x5D, 2, 0xF9, 0, 0xFA, 0xFB},
    {2, 0x7B, 2, 0xEC, 0xED, 0xEF, 0xEE}, {2, 0x7D, 2, 0xFC, 0xFD, 0xEF, 0xFE},
    {2, 0xF2, 2, 0xF3, 0, 0xF4, 0xF5}, {2, 0xE5, 2, 0, 0, 0, 0},
    {2, 0xD5, 2, 0, 0, 0, 0}, {0, 0x3F, 2, 0, 0, 0, 0},
};

// Indexed by glyph code and filled on first use by cells_glyph_box. Boxes in different layouts
// point at the same entry, so a cached box must not be stretched or resized.
FmtBox* glyph_cache[FMT_GLYPH_CACHE_SIZE];

FmtCharGrid* grid_of(FmtRenderState* state) {
  return static_cast<FmtCharGrid*>(state->ctx->device_state);
}

void put_one(FmtRenderState* state, int column, int row, char c) {
  fmt_grid_put(grid_of(state), column, row, &c, 1, 0);
}

int cells_open(FmtContext* ctx, const FmtSettings* settings) {
  if (int status = fmt_open_settings(ctx, settings); status != FMT_OK) return status;
  // This must follow fmt_open_settings, which copies the caller's size_levels. With a single
  // level, fmt_clip_level maps every level to 0, so scripts are not made smaller on this device.
  ctx->size_levels = 1;
  ctx->split_reserve = 3;
  // Uses the larger margin so that first and continued lines both fit: width 80 with margins 0 and
  // 4 gives 80 - 4 - 3 = 73.
  ctx->break_width = ctx->width - std::max(ctx->first_margin, ctx->rest_margin) - 3;
  return FMT_OK;
}

// The cache is not kept per context, so no box that still points at a small glyph may be read
// after this call. Clearing the entries makes the next cells_glyph_box build them anew.
int cells_close(FmtContext*) {
  for (std::uint32_t code = GLYPH_TABLE_FIRST; code <= G_LAST_SMALL; ++code) {
    fmt_free(glyph_cache[code]);
    glyph_cache[code] = nullptr;
  }
  return 0;
}

// Line height, half line, font ascent, blank, space, superscript raise, rule thickness and
// tolerance are one cell; the gaps around scripts, rules and delimiters, and the subscript drop,
// are 0. fmt_add_delimiters thus gets a limit of 1 + 1 = 2 rows before it stretches a sign in its
// non-strict mode.
int cells_font_property(FmtContext*, int, int, int property) {
  switch (property) {
    case 0: case 1: case 2: case 3: case 4: case 6: case 10: case 11: return 1;
    default: return 0;
  }
}

int cells_char_width(FmtContext*, int, int, int) { return 1; }

// The length is capped before the narrowing cast to 32 bits. The returned 0 is what
// fmt_measure_text stores in the low four bits of the box's style.
int cells_measure_string(FmtContext*, const char* text, int, int, FmtBox* box) {
  std::size_t n = std::strlen(text);
  box->width = static_cast<std::int32_t>(std::min<std::size_t>(n, FMT_MAX_EXTENT));
  box->height = 1;
  box->ascent = 1;
  return 0;
}

// Codes below the cache size share one box whatever the level, since a text's size here does not
// depend on it. Higher codes get a new box on each call, which the caller may resize; its height
// stays 0 until it does. Returns null when no box can be made, and fmt_glyph turns that into a
// failure.
FmtBox* cells_glyph_box(FmtContext* ctx, std::uint32_t code, int level) {
  if (code < FMT_GLYPH_CACHE_SIZE) {
    if (!glyph_cache[code]) {
      FmtBox* box = fmt_new_cached_glyph(code, level);
      if (!box) return nullptr;
      cells_measure_string(ctx, fmt_glyph_text(code), 0, level, box);
      box->stretched = 0;
      // The attribute goes into the high four bits, the place where fmt_measure_text puts a text's
      // font.
      box->style = static_cast<std::uint8_t>(fmt_glyph_attribute(code) << 4);
      glyph_cache[code] = box;
    }
    return glyph_cache[code];
  }
  FmtBox* box = fmt_new_box(ctx, code, level);
  if (!box) return nullptr;
  box->width = 1;
  box->height = 0;
  box->ascent = 0;
  return box;
}

// The answer is the smallest height in rows at which the sign can be drawn, or 0 for codes without
// a stretched form. A parenthesis needs 3 rows: top, bar and bottom.
int cells_stretch_kind(FmtContext*, std::uint32_t code, int) {
  switch (code) {
    case G_BIG_LPAREN: case G_BIG_RPAREN: return 3;
    case G_BIG_LBRACE: case G_BIG_RBRACE: case G_BIG_LBRACKET: case G_BIG_RBRACKET:
    case G_BIG_SLASH: case G_LEFT_BAR: case G_RIGHT_BAR: case G_EVAL_BAR: return 1;
    case G_INTEGRAL: case G_SUMMATION: case G_PRODUCT: return 5;
    default: return 0;
  }
}

int cells_stretch_size(FmtContext* ctx, FmtBox* glyph, int level, int size) {
  glyph->stretched = size;
  glyph->height = size;
  // The baseline lies on the middle row, or on the upper of the two middle rows: size 5 gives
  // ascent 3, size 4 gives 2.
  glyph->ascent = size > 0 ? (size + 1) / 2 : size / 2;
  switch (glyph->kind) {
    case G_INTEGRAL: glyph->width = 3; break;
    // The slash has just two forms, one cell or a fixed 3 rows by 5 columns, so here the requested
    // size is overridden after the general assignments above.
    case G_BIG_SLASH:
      if (size == 1) {
        glyph->width = 1;
      } else {
        glyph->width = 5;
        glyph->stretched = 3;
        glyph->height = 3;
        glyph->ascent = 2;
      }
      break;
    case G_SUMMATION: glyph->width = size; break;
    case G_PRODUCT: glyph->width = fmt_extent(size, size); break;
    case G_LEFT_BAR: case G_RIGHT_BAR: case G_EVAL_BAR:
      glyph->width = cells_font_property(ctx, 0, level, FP_RULE_THICKNESS);
      break;
    default: break;
  }
  return glyph->width;
}

// Here x is taken as the grid column as it stands, while cells_draw_text_run subtracts
// state->shift itself.
int cells_draw_string(FmtRenderState* state, FmtBox* box, int x, int y, int) {
  const char* text = box->text ? box->text : "";
  fmt_grid_put(grid_of(state), x, y, text, static_cast<int>(std::strlen(text)), fmt_box_font(box));
  return 0;
}

// strlen(text), but reading at most `limit` characters.
int text_length_up_to(const char* text, std::int64_t limit) {
  // A limit of zero or less reads nothing, and the cap keeps the result within int.
  std::size_t bound = limit <= 0 ? 0 : static_cast<std::size_t>(std::min<std::int64_t>(limit, INT32_MAX));
  return static_cast<int>(strnlen(text, bound));
}

int cells_draw_text_run(FmtRenderState* state, FmtBox* box, int x, int y, int) {
  const char* text = box->text ? box->text : "";
  // Only the characters up to one past the row's piece are looked at, so that a long text
  // split over many rows costs its length once, not once per row.
  int start = 0, count = 0, offset = 0, width = 0, length = 0;
  if (state->split.box == box) {
    // The extra character tells whether text follows the piece, which decides on the backslash
    // below.
    length = text_length_up_to(text, static_cast<std::int64_t>(state->split.start) + state->split.count + 1);
    start = std::min(state->split.start, length);
    count = std::min(state->split.count, length - start);
    offset = state->split.x;
    width = state->split.width;
  } else {
    // Without a split piece the text is cut to the columns from left up to right. With x = 2, left
    // = 10 and right = 20, 8 characters are skipped and 10 drawn, starting at column 10.
    std::int64_t skipped = std::max(0, state->left - x);
    std::int64_t room = std::max<std::int64_t>(0, std::int64_t{state->right} - x - skipped);
    length = text_length_up_to(text, skipped + room + 1);
    start = offset = static_cast<int>(std::min<std::int64_t>(length, skipped));
    count = width = static_cast<int>(std::min<std::int64_t>(length - start, room));
  }
  // A newline that ends the piece is neither written nor counted.
  bool newline_ended = count > 0 && text[start + count - 1] == '\n';
  if (newline_ended) {
    --count;
    width = std::max(0, width - 1);
  }
  fmt_grid_put(grid_of(state), x + offset - state->shift, y, text + start, count,
               fmt_box_font(box));
  // A backslash in the next column marks a line cut within the text. A piece that ends at a
  // newline gets none, since the break belongs to the text.
  if (count > 0 && !newline_ended && start + count < length)
    put_one(state, x + offset + width - state->shift, y, '\\');
  return 0;
}

int cells_draw_big_glyph(FmtRenderState* state, FmtBox* box, int x, int y, int) {
  int w = box->width, h = box->height, s = box->stretched;
  switch (box->kind) {
    case G_BIG_LPAREN:
    case G_BIG_RPAREN: {
      bool left = box->kind == G_BIG_LPAREN;
      put_one(state, x, y, left ? '/' : '\\');
      for (int i = 1; i <= s - 2; ++i) put_one(state, x, y + i, '|');
      // The lower end goes at least one row down, so that a size of 1 does not overwrite the upper
      // end.
      put_one(state, x, y + std::max(s - 1, 1), left ? '\\' : '/');
      break;
    }
    case G_BIG_LBRACE: case G_BIG_RBRACE: case G_BIG_LBRACKET: case G_BIG_RBRACKET:
    case G_LEFT_BAR: case G_RIGHT_BAR: case G_EVAL_BAR: {
      char c = box->kind == G_BIG_LBRACE     ? '{'
               : box->kind == G_BIG_RBRACE   ? '}'
               : box->kind == G_BIG_LBRACKET ? '['
               : box->kind == G_BIG_RBRACKET ? ']'
                                             : '|';
      for (int i = 0; i < s; ++i) put_one(state, x, y + i, c);
      break;
    }
    case G_INTEGRAL:
      // The sign leans over the three columns that cells_stretch_size reserved: top in the third,
      // bars in the second, bottom in the first.
      put_one(state, x + 2, y, '/');
      for (int i = 1; i <= s - 2; ++i) put_one(state, x + 1, y + i, '|');
      put_one(state, x, y + std::max(s - 1, 1), '/');
      break;
    case G_RULE:
    case G_OVERBAR:
      for (int i = 0; i < s; ++i) put_one(state, x + i, y, box->kind == G_RULE ? '-' : '_');
      break;
    case G_RADICAL:
      break;
    case G_TEXT:
      cells_draw_string(state, box, x, y, 0);
      break;
    case G_BIG_SLASH:
      if (h == 1) {
        put_one(state, x, y, '/');
      } else {
        // The stroke rises from the bottom row to the top, starting one column in, which leaves a
        // blank column on each side of the 5.
        for (int i = 0; i < s; ++i) put_one(state, x + i + 1, y + h - i - 1, '/');
      }
      break;
    case G_SUMMATION:
      for (int i = 0; i < w; ++i) {
        put_one(state, x + i, y, '-');
        put_one(state, x + i, y + h - 1, '-');
      }
      // The two arms meet at mid-height. For height 5 they take rows 1 and 3 in column 1, and the
      // ')' below closes the tip at row 2, column 2; an even height has no middle row and no tip.
      for (int i = 1; i < h / 2; ++i) {
        put_one(state, x + i, y + i, '\\');
        put_one(state, x + i, y + h - 1 - i, '/');
      }
      if (h % 2 == 1) put_one(state, x + h / 2, y + h / 2, ')');
      break;
    case G_PRODUCT:
      put_one(state, x, y + 1, '\'');
      put_one(state, x + w - 1, y, '\'');
      for (int i = 1; i <= w - 2; ++i) put_one(state, x + i, y, '-');
      for (int i = 1; i <= h - 1; ++i) {
        // The legs stand at one and two thirds of the width: height 5 gives width 10 and legs at
        // columns 3 and 6.
        put_one(state, x + w / 3, y + i, '|');
        put_one(state, x + 2 * w / 3, y + i, '|');
      }
      break;
    default:
      if (box->kind >= GLYPH_TABLE_FIRST && box->kind <= G_LAST_SMALL) {
        const char* text = fmt_glyph_text(box->kind);
        fmt_grid_put(grid_of(state), x, y, text, static_cast<int>(std::strlen(text)),
                     fmt_glyph_attribute(box->kind));
      }
      break;
  }
  return 0;
}

int cells_end(FmtRenderState*, int, int, int) { return 0; }

}  // namespace

const char* fmt_glyph_text(std::uint32_t code) {
  // Codes outside the table yield an empty string, not null, so callers can pass the result
  // straight to strlen.
  if (code < GLYPH_TABLE_FIRST || code >= GLYPH_TABLE_END) return "";
  return glyph_table[code - GLYPH_TABLE_FIRST].text;
}

int fmt_glyph_attribute(std::uint32_t code) {
  if (code < GLYPH_TABLE_FIRST || code >= GLYPH_TABLE_END) return 0;
  return glyph_table[code - GLYPH_TABLE_FIRST].attribute;
}

const FmtBigSignPieces& fmt_big_sign_pieces(std::uint32_t code) {
  switch (code) {
    case G_BIG_LPAREN: return big_sign_rows[0];
    case G_BIG_RPAREN: return big_sign_rows[1];
    case G_BIG_LBRACKET: return big_sign_rows[2];
    case G_BIG_RBRACKET: return big_sign_rows[3];
    case G_BIG_LBRACE: return big_sign_rows[4];
    case G_BIG_RBRACE: return big_sign_rows[5];
    case G_INTEGRAL: return big_sign_rows[6];
    case G_SUMMATION: return big_sign_rows[7];
    case G_PRODUCT: return big_sign_rows[8];
    default: return big_sign_rows[9];
  }
}

// Bounds just the six sizes used as lengths, and width must also be above zero. size_levels is
// left out because fmt_clip_level bounds it when it is used.
bool fmt_settings_valid(const FmtSettings* settings) {
  const std::int32_t limit = FMT_MAX_SETTINGS_SIZE;
  for (std::int32_t value : {settings->width, settings->height, settings->indent_amount,
                             settings->first_margin, settings->rest_margin, settings->line_gap}) {
    if (value < 0 || value > limit) return false;
  }
  return settings->width > 0;
}

void fmt_apply_settings(FmtContext* ctx, const FmtSettings* settings) {
  ctx->size_levels = settings->size_levels;
  ctx->width = settings->width;
  ctx->height = settings->height;
  ctx->indent_amount = settings->indent_amount;
  ctx->first_margin = settings->first_margin;
  ctx->rest_margin = settings->rest_margin;
  ctx->line_gap = settings->line_gap;
  ctx->labelling = settings->labelling;
  ctx->label_width = settings->label_width;
  ctx->verboseproc = settings->verboseproc;
  ctx->showassumed = settings->showassumed;
  ctx->float_digits = settings->float_digits;
  ctx->label_sink = settings->label_sink;
}

// The check comes before any write, so a refused call leaves the context as it was. The local
// defaults may go out of scope afterwards because fmt_apply_settings copies field by field.
int fmt_open_settings(FmtContext* ctx, const FmtSettings* settings) {
  FmtSettings defaults;
  if (!settings) {
    fmt_default_settings(FMT_DEVICE_CHARS, &defaults, nullptr);
    settings = &defaults;
  }
  if (!fmt_settings_valid(settings)) return FMT_INVALID_ARGUMENTS;
  fmt_apply_settings(ctx, settings);
  ctx->base_level = 0;
  return FMT_OK;
}

const FmtDeviceClass char_cell_device = {
    FMT_DEVICE_CHARS, 0, 0,
    cells_open, cells_close, cells_font_property, cells_char_width, cells_measure_string,
    cells_glyph_box, cells_stretch_kind, cells_stretch_size, cells_draw_string,
    cells_draw_text_run, cells_draw_big_glyph, cells_end,
};
