// worksheet_fmt_device: the formatter's device over the worksheet's output devices and character
// styles, and the region glue that runs layouts in a scratch arena under an error frame.
#include "worksheet/model/worksheet_fmt_device.h"

#include <algorithm>
#include <cstring>

#include "formatter/render.h"
#include "formatter/run.h"
#include "formatter/storage.h"
#include "worksheet/app/error_frames.h"
#include "worksheet/app/kernel_support.h"
#include "worksheet/files/style_table.h"
#include "worksheet/model/document.h"
#include "worksheet/model/paragraph.h"
#include "worksheet/model/scratch_arena.h"

namespace {

// These numbers index the columns of WsFmtRow's keys, words and shift, and operator_table writes
// the same numbers as literals, so the two must change together.
constexpr int COLUMN_TEXT = 0;
constexpr int COLUMN_SYMBOL = 2;
constexpr int COLUMN_WORDS = 3;
constexpr const char* SCRATCH_ARENA = "oxwfmt";

// Printed form of one small glyph and the font column it is set in. Blanks inside the text are
// part of the form: they are measured with it and so make the spacing around an operator.
struct OperatorEntry {
  const char* text;
  int column;
};

// Codes 128 to 183.
const OperatorEntry operator_table[] = {
    {"", 0}, {" + ", 2}, {" - ", 2}, {"(", 0}, {")", 0}, {" = ", 2}, {" \xB9 ", 2}, {" < ", 2},
    {" \xA3 ", 2}, {" and ", 3}, {"not ", 3}, {" or ", 3}, {",", 0}, {" .. ", 0}, {" := ", 0},
    {" ... ", 0}, {" / ", 2}, {"{", 0}, {"}", 0}, {"[", 0}, {"]", 0}, {"-", 2}, {";", 0},
    {" \xAE ", 2}, {" \xE1 ", 2}, {" \xF1 ", 2}, {"'", 0}, {".", 0}, {"::", 0}, {"\xB6", 2},
    {"local", 3}, {"global", 3}, {"description", 3}, {"option", 3}, {"proc", 3}, {"end", 3},
    {"if", 3}, {"then", 3}, {"elif", 3}, {"else", 3}, {"fi", 3}, {"for", 3}, {"in", 3},
    {"from", 3}, {"by", 3}, {"to", 3}, {"while", 3}, {"do", 3}, {"od", 3},
    {"^", 0}, {"^", 0}, {"#", 0}, {"read ", 3}, {"save ", 3}, {"quit", 3}, {"*", 2},
};
// One past the last code the table covers: 56 entries from 128 give 184. The assertion below stops
// the build when the table's length and G_TIMES drift apart, but it cannot notice two entries that
// have been swapped.
constexpr std::uint32_t OPERATOR_TABLE_END =
    WS_FMT_FIRST_GLYPH + sizeof operator_table / sizeof operator_table[0];
static_assert(OPERATOR_TABLE_END == G_TIMES + 1);
static_assert(COLUMN_WORDS == 3);

// Null once CloseFormatState has run, so entry points that may meet such a context test the result
// before using it.
WsFmtDeviceRecord* record_of(const FmtContext* ctx) {
  return static_cast<WsFmtDeviceRecord*>(ctx->device_state);
}
WsFmtDeviceRecord* record_of(const FmtRenderState* state) { return record_of(state->ctx); }

// Levels outside the table take the nearest row, which keeps rows, glyphs and the style tables
// from being indexed out of range.
int clamp_row(int row) { return std::clamp(row, 0, WS_FMT_SIZE_ROWS - 1); }
int clamp_column(int column) { return std::clamp(column, 0, WS_FMT_COLUMNS - 1); }

// The key mixes a column's own style with the paragraph and character style held in the record, so
// cached keys go stale as soon as either of those changes.
ZFontKey key_of(const WsFmtDeviceRecord* record, short charStyle) {
  return ZFontKey{charStyle, record->paraStyle, record->charStyle};
}

// Falls back to a default metrics object when the device has none, so callers can read fields
// without a test. The metrics are those of the font selected last.
const ZFontMetrics& current_metrics(ZOutputDevice* device) {
  static const ZFontMetrics none{};
  const ZFontMetrics* metrics = device->GetFontMetrics();
  return metrics != nullptr ? *metrics : none;
}

// Works in two passes: each column's font is measured alone, then all columns are aligned on the
// greatest ascent. With ascents 12, 10, 14 and heights 16, 14, 18 the shifts are 2, 4, 0 and the
// common height is 18. The device is left with the last column's font selected.
void build_row(FmtContext* ctx, WsFmtDeviceRecord* record, int r) {
  auto* row = new WsFmtRow{};
  ZOutputDevice* device = record->device;
  std::int32_t ascents[WS_FMT_COLUMNS];
  for (int c = 0; c < WS_FMT_COLUMNS; ++c) {
    row->keys[c] = key_of(record, WS_FMT_COLUMN_STYLES[r][c]);
    device->SelectFontByKey(row->keys[c], 0);
    const ZFontMetrics& m = current_metrics(device);
    // The position in this array is the property number ws_font_property is asked for, so the
    // order of the words is fixed.
    std::int32_t* w = row->words[c];
    w[0] = m.height;
    w[1] = m.height / 2;
    w[2] = m.ascent;
    w[3] = w[4] = device->CharWidth(' ');
    w[5] = 1;
    w[6] = m.height / 2;
    w[7] = 0;
    // Depends on size_levels, so a row may be built only after ws_open has settled that count. A
    // height of 18 gives -9 with one level and -6 with more.
    w[8] = ctx->size_levels == 1 ? -(m.height / 2) : -(m.height / 3);
    w[9] = m.descent / 2;
    // The minimum of 1 keeps rules from vanishing in small fonts: a height of 18 divides to 0 and
    // becomes 1, while 40 gives 2.
    w[10] = std::max(1, m.height / 20);
    ascents[c] = m.ascent;
  }
  // The large operators' font stays out of the alignment below, so it has no shift of its own and
  // does not raise the row's height.
  row->large = key_of(record, WS_FMT_LARGE_STYLES[r]);
  std::int32_t top = *std::max_element(ascents, ascents + WS_FMT_COLUMNS);
  std::int32_t height = 0;
  for (int c = 0; c < WS_FMT_COLUMNS; ++c) {
    row->shift[c] = top - ascents[c];
    // Height plus shift is how far this font reaches below the common top; the largest such reach
    // becomes the line height of every column.
    row->words[c][0] += row->shift[c];
    row->words[c][2] = top;
    height = std::max(height, row->words[c][0]);
  }
  for (std::int32_t* w : row->words) {
    w[0] = height;
    w[1] = height / 2;
  }
  // The record owns the row from here until forget_rows deletes it. The slot must be empty on
  // entry, which row_of checks.
  record->rows[r] = row;
}

// Builds a row on first use. Building changes the device's selected font, so a caller must fetch
// the row before it selects the font it wants to measure or draw with.
WsFmtRow* row_of(FmtContext* ctx, int r) {
  WsFmtDeviceRecord* record = record_of(ctx);
  r = clamp_row(r);
  if (record->rows[r] == nullptr) build_row(ctx, record, r);
  return record->rows[r];
}

// Needed whenever the device, the styles or the level count change, since rows hold font keys and
// measurements taken from them. The cleared slots make row_of build afresh.
void forget_rows(WsFmtDeviceRecord* record) {
  for (WsFmtRow*& row : record->rows) {
    delete row;
    row = nullptr;
  }
}

// Only drops the pointers: the boxes belong to the context's box pool and go when that pool is
// emptied, so deleting them here would free them twice.
void forget_glyphs(WsFmtDeviceRecord* record) {
  for (auto& row : record->glyphs)
    for (FmtBox*& box : row) box = nullptr;
}

void select_column(FmtContext* ctx, int column, int r) {
  record_of(ctx)->device->SelectFontByKey(row_of(ctx, r)->keys[clamp_column(column)], 0);
}

// ---- Measuring ----

int ws_open(FmtContext* ctx, const FmtSettings* settings) {
  // The steps depend on each other: settings first, then the level count, then the rows measured
  // with it, and last the values taken from the selected text font.
  WsFmtDeviceRecord* record = record_of(ctx);
  if (record == nullptr || record->device == nullptr) return FMT_INVALID_ARGUMENTS;
  ctx->base_level = 0;
  if (int status = fmt_open_settings(ctx, settings); status != FMT_OK) return status;
  // FormatRegion puts 0 or 1 in the settings; a count of 0, like any other outside the range,
  // comes to mean all the rows.
  if (ctx->size_levels < 1 || ctx->size_levels > WS_FMT_SIZE_ROWS) ctx->size_levels = WS_FMT_SIZE_ROWS;
  // The layout has just emptied the box pool that held the cached glyphs.
  forget_glyphs(record);
  forget_rows(record);
  row_of(ctx, ctx->base_level);
  ctx->split_reserve = WS_FMT_BREAK_MARGIN;
  // The wider of the two margins counts: width 500 with margins 20 and 0 gives 520 less the break
  // margin.
  ctx->break_width = ctx->width + std::max(ctx->first_margin, ctx->rest_margin) - WS_FMT_BREAK_MARGIN;
  select_column(ctx, COLUMN_TEXT, ctx->base_level);
  // The indent arrives as a number of characters and leaves in device units, 4 at an 'x' width of
  // 7 becoming 28. It relies on the text font selected just above.
  ctx->indent_amount *= record->device->CharWidth('x');
  return FMT_OK;
}

// Nothing is released here, because the record must outlive the layout for drawing;
// CloseFormatState frees it.
int ws_close(FmtContext*) { return 0; }

// Low property numbers read the row's words directly. The tolerance is the line height, the
// delimiter gap is half of word 4 (a blank 5 wide gives 2), and an unknown property answers 0.
int ws_font_property(FmtContext* ctx, int column, int r, int property) {
  const std::int32_t* w = row_of(ctx, r)->words[clamp_column(column)];
  if (property >= 0 && property < WS_FMT_METRIC_WORDS) return w[property];
  if (property == FP_TOLERANCE) return w[0];
  if (property == FP_DELIMITER_GAP) return w[4] / 2;
  return 0;
}

int ws_char_width(FmtContext* ctx, int character, int column, int r) {
  select_column(ctx, column, r);
  return record_of(ctx)->device->CharWidth(static_cast<char>(character));
}

// The box takes the row's common height, not the string's own, and its ascent is half that height,
// so neighbouring boxes line up on their middles. A null text measures as an empty one.
int ws_measure_string(FmtContext* ctx, const char* text, int column, int r, FmtBox* box) {
  select_column(ctx, column, r);
  const std::int32_t* w = row_of(ctx, r)->words[clamp_column(column)];
  box->width = record_of(ctx)->device->StringWidth(text != nullptr ? text : "", -1);
  box->height = w[0];
  box->ascent = w[1];
  return box->width;
}

void measure_glyph(FmtContext* ctx, FmtBox* box, std::uint32_t code, int r) {
  // Larger signs get a placeholder one unit wide without height; ws_stretch_size fills in the real
  // measures once the size is known.
  if (code > G_LAST_SMALL) {
    box->width = 1;
    box->height = 0;
    box->ascent = 0;
    return;
  }
  int column = 0;
  const char* text = ws_fmt_operator_text(code, &column);
  ws_measure_string(ctx, text, column, r, box);
  box->text = text;
  // The column goes into the upper four bits, so 2 is stored as 0x20 and 3 as 0x30.
  box->style = static_cast<std::uint8_t>(column << 4);
  box->stretched = 0;
  box->dag = Dag();
}

FmtBox* ws_glyph_box(FmtContext* ctx, std::uint32_t code, int r) {
  r = clamp_row(r);
  // Small glyphs are shared, one box per level and code. Larger signs need a box each, because
  // ws_stretch_size writes the size into the box and a shared one would keep only the last size.
  bool cached = code >= WS_FMT_FIRST_GLYPH && code <= G_LAST_SMALL && code != G_PARTIAL;
  FmtBox** slot = cached ? &record_of(ctx)->glyphs[r][code - WS_FMT_FIRST_GLYPH] : nullptr;
  // A failed allocation below leaves the slot empty, so a later request tries again.
  if (slot != nullptr && *slot != nullptr) return *slot;
  FmtBox* box = fmt_new_box(ctx, code, r);
  if (box == nullptr) return nullptr;
  measure_glyph(ctx, box, code, r);
  if (slot != nullptr) *slot = box;
  return box;
}

// Both ends are compared by number, so the delimiter codes must stay contiguous, with the integral
// last.
bool is_delimiter(std::uint32_t code) { return code >= G_BIG_LPAREN && code <= G_INTEGRAL; }
bool is_large_operator(std::uint32_t code) { return code == G_SUMMATION || code == G_PRODUCT; }

// Leaves the large font selected, which ws_stretch_size uses to measure the sign's width straight
// afterwards.
const ZFontMetrics& large_metrics(FmtContext* ctx, int r) {
  ZOutputDevice* device = record_of(ctx)->device;
  device->SelectFontByKey(row_of(ctx, r)->large, 0);
  return current_metrics(device);
}

// Piece 0 means the sign has no such piece and adds nothing. Any other piece counts as one full
// line height of its row.
std::int32_t piece_height(FmtContext* ctx, unsigned char piece, int r) {
  if (piece == 0) return 0;
  char text[2] = {static_cast<char>(piece), '\0'};
  FmtBox measured{};
  ws_measure_string(ctx, text, COLUMN_SYMBOL, r, &measured);
  return measured.height;
}

// Answers a sign's natural height: the sum of its pieces for a delimiter, so 54 for three pieces
// at a line height of 18 and 36 without a middle, the large font's ascent for sums and products,
// and 0 for the rest.
int ws_stretch_kind(FmtContext* ctx, std::uint32_t code, int r) {
  if (is_delimiter(code)) {
    const FmtBigSignPieces& p = fmt_big_sign_pieces(code);
    return piece_height(ctx, p.top, r) + piece_height(ctx, p.middle, r) + piece_height(ctx, p.bottom, r);
  }
  if (is_large_operator(code)) return large_metrics(ctx, r).ascent;
  return 0;
}

// Sets the requested size with the ascent at its middle, then lets each kind correct the width.
// Sums and products do not stretch: they replace the height by their font's ascent, though
// stretched still holds the request.
int ws_stretch_size(FmtContext* ctx, FmtBox* box, int r, int size) {
  box->stretched = size;
  box->height = size;
  box->ascent = size / 2;
  switch (box->kind) {
    case G_BIG_LPAREN: case G_BIG_RPAREN: case G_BIG_LBRACE: case G_BIG_RBRACE:
    case G_BIG_LBRACKET: case G_BIG_RBRACKET: case G_INTEGRAL:
      box->width = ws_char_width(ctx, fmt_big_sign_pieces(box->kind).top, COLUMN_SYMBOL, r);
      break;
    case G_BIG_SLASH:
      box->width = size;
      break;
    case G_SUMMATION: case G_PRODUCT: {
      char text[2] = {static_cast<char>(fmt_big_sign_pieces(box->kind).single), '\0'};
      std::int32_t ascent = large_metrics(ctx, r).ascent;
      // Measured in the font that large_metrics has just selected; calling this before it would
      // measure in whatever font came earlier.
      box->width = record_of(ctx)->device->StringWidth(text, -1);
      box->height = ascent;
      box->ascent = ascent / 2;
      break;
    }
    case G_LEFT_BAR: case G_RIGHT_BAR: case G_EVAL_BAR:
      box->width = ws_font_property(ctx, 0, r, FP_RULE_THICKNESS);
      break;
    default:
      break;
  }
  return box->width;
}

// ---- Drawing ----

// Text in a font column: the column's baseline shift below y, in the highlight colour when
// highlighted.
void draw_characters(FmtRenderState* state, const char* text, int count, int column, int r, int x,
                     int y, bool highlighted, const ZFontKey* key = nullptr) {
  WsFmtDeviceRecord* record = record_of(state);
  ZOutputDevice* device = record->device;
  WsFmtRow* row = row_of(state->ctx, r);
  column = clamp_column(column);
  device->SelectFontByKey(key != nullptr ? *key : row->keys[column], 0);
  // Here y is the row's common top, and the shift lowers smaller fonts until the baselines meet:
  // an ascent of 12 beside one of 14 is drawn 2 lower. A caller passing its own key places the
  // baseline itself.
  if (key == nullptr) y += row->shift[column];
  std::optional<ZRgb> previous;
  if (highlighted) previous = device->ExchangeFontColour(record->highlight.value, record->highlight.kind);
  device->DrawText(ZPoint{x, y}, text, count, 0);
  if (previous) {
    // Packs the old colour with red in the low byte, so red 0x12, green 0x34, blue 0x56 become
    // 0x563412, and puts it back so that later text is not drawn highlighted.
    std::uint32_t value = previous->red | (std::uint32_t{previous->green} << 8) |
                          (std::uint32_t{previous->blue} << 16);
    device->ExchangeFontColour(value, COLOUR_VALUE);
  }
}

int ws_draw_string(FmtRenderState* state, FmtBox* box, int x, int y, int highlighted) {
  const char* text = box->text != nullptr ? box->text : "";
  draw_characters(state, text, static_cast<int>(std::strlen(text)), fmt_box_font(box),
                  fmt_box_level(box), x, y, highlighted != 0);
  return 0;
}

int ws_draw_text_run(FmtRenderState* state, FmtBox* box, int x, int y, int highlighted) {
  const char* text = box->text != nullptr ? box->text : "";
  int column = fmt_box_font(box), r = fmt_box_level(box);
  int length = static_cast<int>(std::strlen(text));
  int start = 0, count = 0;
  std::int64_t offset = 0;
  // When the line breaks inside this run, the split says which characters belong to the line. Its
  // start and count are clamped so that they cannot reach past the text.
  if (state->split.box == box) {
    start = std::clamp(state->split.start, 0, length);
    count = std::clamp(state->split.count, 0, length - start);
    offset = state->split.x;
  } else {
    // Characters wholly left of the left clip are skipped, then those that end by the right one
    // are taken.
    std::int64_t advance = 0;
    // With characters 10 wide, x 0 and clips at 25 and 58, two are skipped and three taken,
    // starting at offset 20. The first one taken may stick out on the left, but none passes the
    // right clip.
    while (start < length) {
      std::int64_t w = ws_char_width(state->ctx, static_cast<unsigned char>(text[start]), column, r);
      if (x + advance + w > state->left) break;
      advance += w;
      ++start;
    }
    offset = advance;
    std::int64_t taken = advance;
    while (start + count < length) {
      std::int64_t w = ws_char_width(state->ctx, static_cast<unsigned char>(text[start + count]), column, r);
      if (x + taken + w > state->right) break;
      taken += w;
      ++count;
    }
  }
  // A closing newline is counted but not drawn, and it suppresses the continuation mark, since the
  // text ends its line there by itself.
  bool newline_ended = count > 0 && text[start + count - 1] == '\n';
  int shown = newline_ended ? count - 1 : count;
  // The clips were compared in layout coordinates; only now does the shift turn the position into
  // a device one.
  std::int64_t at = x + offset - state->shift;
  draw_characters(state, text + start, shown, column, r, static_cast<int>(at), y, highlighted != 0);
  // Characters remain after this part, so a backslash is set right behind it to show that the text
  // goes on in the next line.
  if (count > 0 && !newline_ended && start + count < length) {
    select_column(state->ctx, column, r);
    std::int64_t width = record_of(state)->device->StringWidth(text + start, shown);
    draw_characters(state, "\\", 1, COLUMN_TEXT, r, static_cast<int>(at + width), y, highlighted != 0);
  }
  return 0;
}

// The pen is pushed and popped around the line so that the colour and thickness do not leak into
// later drawing.
void draw_rule(FmtRenderState* state, FmtBox* box, ZPoint from, ZPoint to, const WsFmtColour& colour) {
  ZOutputDevice* device = record_of(state)->device;
  int thickness = ws_font_property(state->ctx, 0, fmt_box_level(box), FP_RULE_THICKNESS);
  device->PushState(colour.value, colour.kind, thickness, LINE_SOLID, 0);
  device->DrawLine(from, to, thickness);
  device->PopState();
}

void draw_piece(FmtRenderState* state, unsigned char piece, int r, int x, int y, bool highlighted) {
  if (piece == 0) return;
  char text = static_cast<char>(piece);
  draw_characters(state, &text, 1, COLUMN_SYMBOL, r, x, y, highlighted);
}

// Delimiters and the integral from their pieces: top, bottom, extenders every half piece, middle.
void draw_assembled(FmtRenderState* state, FmtBox* box, int x, int y, bool highlighted) {
  // With a piece of 18, a height of 60 and y 0, the top goes at 0 and the bottom at 42, extenders
  // at 9, 18 and 33, and the middle at 21.
  const FmtBigSignPieces& p = fmt_big_sign_pieces(box->kind);
  int r = fmt_box_level(box);
  std::int32_t piece = ws_font_property(state->ctx, COLUMN_SYMBOL, r, FP_LINE_HEIGHT);
  std::int32_t h = box->height;
  // At least 1, or the extender loop would never advance with a piece height below 2.
  std::int32_t step = std::max(1, piece / 2);
  draw_piece(state, p.top, r, x, y, highlighted);
  draw_piece(state, p.bottom, r, x, y + h - piece, highlighted);
  std::int64_t limit = std::int64_t{y} + h - piece / 2;
  for (std::int64_t at = std::int64_t{y} + piece / 2; at + step + piece < limit; at += step)
    draw_piece(state, p.extension, r, x, static_cast<int>(at), highlighted);
  // The loop stops short of the bottom piece by an uneven amount, so one more extender is aligned
  // to the end to close the gap, overlapping its neighbours where needed.
  draw_piece(state, p.extension, r, x, static_cast<int>(limit - piece), highlighted);
  draw_piece(state, p.middle, r, x, y + (h - piece) / 2, highlighted);
}

int ws_draw_big_glyph(FmtRenderState* state, FmtBox* box, int x, int y, int highlighted) {
  WsFmtDeviceRecord* record = record_of(state);
  int r = fmt_box_level(box);
  bool lit = highlighted != 0;
  // Horizontal rules take their length from stretched, not from the box's width.
  std::int32_t w = box->stretched, h = box->height;
  switch (box->kind) {
    case G_RULE: case G_OVERBAR:
      draw_rule(state, box, ZPoint{x, y}, ZPoint{x + w, y}, record->style);
      return 0;
    case G_LEFT_BAR: case G_RIGHT_BAR:
      draw_rule(state, box, ZPoint{x, y}, ZPoint{x, y + h}, record->style);
      return 0;
    case G_EVAL_BAR:
      draw_rule(state, box, ZPoint{x, y}, ZPoint{x, y + h}, lit ? record->highlight : record->style);
      return 0;
    case G_RADICAL: {
      // The points run from the right end of the top bar leftwards, down to the foot and up into
      // the hook. With x and y 0, w 40, h 20, f 6 and g 10 they are (40,0), (12,0), (6,20),
      // (3,10), (0,13).
      std::int32_t f = box->n_parts, g = box->ascent;
      ZPoint points[5] = {{x + w, y}, {x + 2 * f, y}, {x + f, y + h}, {x + f / 2, y + g}, {x, y + g + f / 2}};
      int thickness = ws_font_property(state->ctx, 0, r, FP_RULE_THICKNESS);
      record->device->PushState(record->style.value, record->style.kind, thickness, LINE_SOLID, 0);
      record->device->DrawPolyline(points, 5);
      record->device->PopState();
      return 0;
    }
    case G_TEXT:
      return ws_draw_string(state, box, x, y, highlighted);
    case G_BIG_SLASH: {
      // The stroke keeps a fifth of the width free on either side: a box 50 wide is crossed from
      // 10 at the bottom to 40 at the top.
      double width = box->width;
      draw_rule(state, box, ZPoint{x + static_cast<int>(0.2 * width), y + box->height},
                ZPoint{x + static_cast<int>(0.8 * width), y}, record->style);
      return 0;
    }
    case G_SUMMATION: case G_PRODUCT: {
      char text = static_cast<char>(fmt_big_sign_pieces(box->kind).single);
      WsFmtRow* row = row_of(state->ctx, r);
      // The box is only as high as the font's ascent, so the sign is raised by the descent.
      // Passing the large key also keeps the column's shift from being added.
      std::int32_t descent = large_metrics(state->ctx, r).descent;
      draw_characters(state, &text, 1, COLUMN_SYMBOL, r, x, y - descent, lit, &row->large);
      return 0;
    }
    default:
      break;
  }
  if (is_delimiter(box->kind)) {
    draw_assembled(state, box, x, y, lit);
  } else if (box->kind <= G_LAST_SMALL) {
    int column = 0;
    const char* text = ws_fmt_operator_text(box->kind, &column);
    // Applies to entries such as " + ", where only the plus is drawn. A bare "-" and words such as
    // " and " fail the test and are drawn whole.
    if (column == COLUMN_SYMBOL && text[0] == ' ' && text[1] != '\0') {
      // Measured with its blanks, drawn as the one symbol after a blank's width.
      draw_characters(state, text + 1, 1, column, r, x + ws_font_property(state->ctx, column, r, FP_BLANK),
                      y, lit);
    } else {
      draw_characters(state, text, static_cast<int>(std::strlen(text)), column, r, x, y, lit);
    }
  }
  return 0;
}

int ws_end(FmtRenderState*, int, int, int) { return 0; }

// ---- Region glue ----

// The render request of a line drawn with its top-left corner at (x, y).
FmtRenderState line_request(FmtContext* ctx, const FmtLine* line, int x) {
  // The shift carries the line's left edge to x plus its indent: leftmost 100, indent 28 and x 10
  // give 62, and 100 - 62 is 38.
  std::int32_t indent = line->indent_level * ctx->indent_amount;
  return FmtRenderState{ctx, line->rightmost, line->leftmost, indent, line->leftmost - indent - x, line->split};
}

// Answers null for a bad index and also while the context has no lines, which is how FormatRegion
// leaves it after a failure, so drawing then does nothing.
FmtLine* line_at(FmtContext* ctx, int index) {
  if (ctx == nullptr || ctx->lines == nullptr || index < 0 || index >= ctx->lines->count) return nullptr;
  return ctx->lines->lines[index];
}

void free_contexts(FmtExpr* holder) {
  // The next pointer is read before the context is freed, and the device record goes first because
  // it is reached through the context.
  for (FmtContext* ctx = holder->contexts; ctx != nullptr;) {
    FmtContext* next = ctx->next;
    CloseFormatState(ctx);
    fmt_context_free(ctx);
    ctx = next;
  }
  holder->contexts = nullptr;
}

// The point size below which a window uses a single font size; the constant serves when there is
// no settings store.
int two_fonts_size() {
  ZSettingsStore* settings = applicationServices().settings;
  return settings != nullptr ? settings->GetInt("Options", "Use Two Math Fonts Size") : WS_FMT_TWO_FONTS_SIZE;
}

}  // namespace

// Never answers null: a code outside the table gives an empty text in column 0. The text is
// static, so boxes can point at it without owning it.
const char* ws_fmt_operator_text(std::uint32_t code, int* column) {
  *column = 0;
  if (code < WS_FMT_FIRST_GLYPH || code >= OPERATOR_TABLE_END) return "";
  const OperatorEntry& entry = operator_table[code - WS_FMT_FIRST_GLYPH];
  *column = entry.column;
  return entry.text;
}

// The entries are positional and must follow the order of FmtDeviceClass. The object's address
// also serves as identity: FormatRegion and CloseFormatState compare it to recognise their own
// contexts.
const FmtDeviceClass worksheet_fmt_device = {
    FMT_DEVICE_SCREEN, 0, WS_FMT_SIZE_ROWS - 1,
    ws_open, ws_close, ws_font_property, ws_char_width, ws_measure_string, ws_glyph_box,
    ws_stretch_kind, ws_stretch_size, ws_draw_string, ws_draw_text_run, ws_draw_big_glyph, ws_end,
};

// Reuses the holder's first context when it belongs to this device, refreshes its record from the
// paragraph and document, and lays out holder->copy. It also writes size_levels into the caller's
// settings.
int FormatRegion(FmtExpr* holder, FmtSettings* settings, ZParagraph* paragraph, int charStyle,
                 int noLabels, int trackPaths) {
  if (holder == nullptr || settings == nullptr) return FMT_INVALID_ARGUMENTS;
  FmtContext* ctx = holder->contexts;
  if (ctx == nullptr || ctx->device != &worksheet_fmt_device) {
    free_contexts(holder);
    ctx = fmt_context_new(&worksheet_fmt_device);
    if (ctx == nullptr) return FMT_OUT_OF_MEMORY;
    ctx->device_state = new WsFmtDeviceRecord{};
    holder->contexts = ctx;
  }
  ctx->track_paths = trackPaths != 0 ? 1 : 0;
  WsFmtDeviceRecord* record = record_of(ctx);
  // Everything cached from the previous layout goes before the device and styles are replaced.
  // With lines cleared too, an early return leaves nothing that could be drawn.
  forget_rows(record);
  forget_glyphs(record);
  ctx->lines = nullptr;

  ZDocument* document = paragraph != nullptr ? paragraph->GetDocument() : nullptr;
  record->device = document != nullptr ? document->GetCurrentDevice() : nullptr;
  if (record->device == nullptr) return FMT_INVALID_ARGUMENTS;
  record->paraStyle = paragraph->StyleNumber();
  record->charStyle = static_cast<std::int16_t>(charStyle);
  record->highlight = WsFmtColour{};
  record->style = WsFmtColour{};
  int pointSize = 0;
  if (ZStyleTable* styles = document->GetStyleTable()) {
    if (const ZCharStyle* style = styles->ResolveCharStyle(WS_FMT_MATH_STYLE, record->paraStyle, charStyle)) {
      record->style.value = style->red | (std::uint32_t{style->green} << 8) | (std::uint32_t{style->blue} << 16);
      record->style.kind = style->colourKind;
      pointSize = style->size;
    }
  }

  // Scripts in the text's own size where small type on a window would be unreadable smaller.
  settings->size_levels = 0;
  // The size is compared as it appears on screen: 12 points at a zoom of 1/2 count as 6. If no
  // style was resolved the size is 0. Other kinds of device keep all the levels.
  ZRatio zoom = record->device->GetZoom();
  if (record->device->GetDeviceKind() == DEVICE_WINDOW && zoom.denominator != 0 &&
      static_cast<long long>(pointSize) * zoom.numerator / zoom.denominator < two_fonts_size())
    settings->size_levels = 1;
  // Labels are switched off in a copy, so the caller's own labelling choice survives for the next
  // call.
  FmtSettings used = *settings;
  if (noLabels) used.labelling = 0;

  int status = FMT_OK;
  // Taken before the scratch arena exists, so that it can be put back if the layout is abandoned
  // midway.
  FmtAllocHook hook = fmt_get_alloc_hook();
  ZScratchDagArena scratch(SCRATCH_ARENA);
  bool completed = runInErrorFrame([&] { status = fmt_layout(ctx, holder->copy, &used); });
  // An abandoned layout leaves half-filled pools. They are released together with the pointers
  // into them, the cached glyphs and the lines, and the error flags are cleared so that the
  // failure travels only as the returned status.
  if (!completed) {
    arena_release(&ctx->box_pool);
    arena_release(&ctx->line_pool);
    forget_glyphs(record);
    fmt_set_alloc_hook(hook);
    fmt_share_end(ctx);
    ctx->lines = nullptr;
    clearFailed();
    setOutOfMemory(false);
    status = FMT_OUT_OF_MEMORY;
  }
  return status;
}

// Breaks the existing layout again for new room without formatting it anew. Margins are what the
// room leaves of the width: width 500 and room 420 give 80. Answers 0 when there is no layout or
// breaking fails.
int SetFormatOrigin(FmtContext* ctx, int roomFirst, int roomRest) {
  if (ctx == nullptr || ctx->lines == nullptr) return 0;
  ctx->first_margin = ctx->width - roomFirst;
  ctx->rest_margin = ctx->width - roomRest;
  return fmt_break_lines(ctx) == FMT_OK ? 1 : 0;
}

void DrawFormatBox(FmtContext* ctx, int index, int x, int y) {
  FmtLine* line = line_at(ctx, index);
  if (line == nullptr || record_of(ctx) == nullptr || record_of(ctx)->device == nullptr) return;
  FmtRenderState request = line_request(ctx, line, x);
  // Places the line's top at y: with anchor_y 120, top 100 and y 30 the anchor is drawn at 50. The
  // x position is handled by the request's shift.
  fmt_render_slot(&request, line->anchor, 0, y + line->anchor_y - line->top);
}

// Cuts the selection box to the part lying in this line. Word 0 of selection_box says whether it
// is on, words 1 and 2 hold its left and top, 3 and 4 its width and height. On 0, out is left
// untouched.
int FormatBoxVisibleRect(FmtContext* ctx, int index, int x, int y, ZRect* out) {
  FmtLine* line = line_at(ctx, index);
  if (line == nullptr || ctx->selection_box[0] == 0) return 0;
  // The line's part of the root layout, then into device coordinates.
  std::int64_t left = std::max<std::int64_t>(std::int64_t{line->anchor_x} + line->leftmost, ctx->selection_box[1]);
  std::int64_t right = std::min<std::int64_t>(std::int64_t{line->anchor_x} + line->rightmost,
                                              std::int64_t{ctx->selection_box[1]} + ctx->selection_box[3]);
  std::int64_t top = std::max<std::int64_t>(line->top, ctx->selection_box[2]);
  std::int64_t bottom = std::min<std::int64_t>(line->bottom, std::int64_t{ctx->selection_box[2]} + ctx->selection_box[4]);
  if (left >= right || top >= bottom) return 0;
  std::int64_t indent = std::int64_t{line->indent_level} * ctx->indent_amount;
  // Must agree with the shift in line_request, or the inverted area would slide away from the
  // drawn text.
  std::int64_t dx = x + indent - line->leftmost - line->anchor_x;
  *out = ZRect{static_cast<int>(left + dx), static_cast<int>(top - line->top + y),
               static_cast<int>(right - left), static_cast<int>(bottom - top)};
  return 1;
}

void InvertFormatBox(FmtContext* ctx, int index, int x, int y) {
  ZRect rect;
  if (FormatBoxVisibleRect(ctx, index, x, y, &rect) && record_of(ctx) != nullptr && record_of(ctx)->device != nullptr)
    record_of(ctx)->device->InvertRect(rect);
}

// Turns the selection flag on just for this call, so the area is inverted even while the selection
// is marked off, then restores the earlier value.
void ForceInvertFormatBox(FmtContext* ctx, int index, int x, int y) {
  if (ctx == nullptr) return;
  std::int32_t shown = ctx->selection_box[0];
  ctx->selection_box[0] = 1;
  InvertFormatBox(ctx, index, x, y);
  ctx->selection_box[0] = shown;
}

// Must run before the context itself is freed. A context of another device is left alone, since
// its state is not a WsFmtDeviceRecord, and clearing the pointer makes a second call harmless.
void CloseFormatState(FmtContext* ctx) {
  if (ctx == nullptr || ctx->device != &worksheet_fmt_device) return;
  if (WsFmtDeviceRecord* record = record_of(ctx)) {
    forget_rows(record);
    delete record;
  }
  ctx->device_state = nullptr;
}
