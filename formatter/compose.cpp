// Box composition: rows on one baseline, scripts, delimiters, rules, radicals, texts, sequences.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "formatter/layout.h"

// Builds larger boxes from smaller ones by placing child slots and working out the parent's width,
// height and ascent. Coordinates grow right and down from the box's top left corner, and ascent is
// the distance from the top to the baseline. Children must be measured before a function here
// places them; parts hold the content and decor the added signs such as commas, delimiters and
// radicals. Sizes of fonts and signs come from the context's device, so the same rules serve
// character cells and finer units.
int fmt_property(FmtContext* ctx, int font, int level, int property) {
  return ctx->device->font_property(ctx, font, level, property);
}

// Callers in these functions use the box without a null test, so a device failure has to end in
// fmt_fail here. A small glyph may be a box shared by the device: place it through its slot and do
// not change its size.
FmtBox* fmt_glyph(FmtContext* ctx, std::uint32_t code, int level) {
  FmtBox* box = ctx->device->glyph_box(ctx, code, level);
  if (!box) fmt_fail(FMT_OUT_OF_MEMORY);
  return box;
}

int fmt_clip_level(FmtContext* ctx, int level) {
  // A context with no size levels still gets level 0. With three levels, level 5 is clipped to 2.
  int top = std::max(0, std::min(ctx->size_levels, FMT_SIZE_LEVELS) - 1);
  return std::clamp(level, 0, top);
}

// Linear output keeps scripts at the size of their base; otherwise the level goes up by one until
// the last level is reached.
int fmt_next_level(FmtContext* ctx, int level) {
  return ctx->linear ? level : fmt_clip_level(ctx, level + 1);
}

bool fmt_on_char_cells(const FmtContext* ctx) { return ctx->device->kind == FMT_DEVICE_CHARS; }

// Works in two passes because no y can be set until the largest ascent is known. Children with
// ascent 1, height 1 and ascent 3, height 5 give ascent 3 and descent 2, and the first child moves
// down to y = 2. Empty slots are skipped, x is left to the caller, and the width returned is that
// of the widest child, not a sum.
FmtRowMeasures fmt_merge_rows(FmtBox* box) {
  FmtRowMeasures m{0, 0, 0};
  auto gather = [&](FmtChild* slots, int n) {
    for (int i = 0; i < n; ++i) {
      if (!slots[i].box) continue;
      m.width = fmt_extent(m.width, slots[i].box->width);
      m.ascent = std::max(m.ascent, slots[i].box->ascent);
      m.descent = std::max(m.descent, slots[i].box->height - slots[i].box->ascent);
    }
  };
  gather(box->parts, box->n_parts);
  gather(box->decor, box->n_decor);
  auto place = [&](FmtChild* slots, int n) {
    for (int i = 0; i < n; ++i)
      if (slots[i].box) slots[i].y = m.ascent - slots[i].box->ascent;
  };
  place(box->parts, box->n_parts);
  place(box->decor, box->n_decor);
  return m;
}

// The caller passes the width because fmt_merge_rows does not know how the children are spread
// along the row.
void fmt_finish_row(FmtBox* box, std::int32_t width) {
  FmtRowMeasures m = fmt_merge_rows(box);
  box->ascent = m.ascent;
  box->height = fmt_extent(m.ascent, m.descent);
  box->width = width;
}

FmtAligned fmt_align_baselines(const FmtBox* first, const FmtBox* second) {
  FmtAligned a{0, 0, 0, 0};
  a.ascent = std::max(first->ascent, second->ascent);
  a.first_y = a.ascent - first->ascent;
  a.second_y = a.ascent - second->ascent;
  std::int32_t descent = std::max(first->height - first->ascent, second->height - second->ascent);
  a.height = fmt_extent(a.ascent, descent);
  return a;
}

// Mode 3 puts the script after the base on the same baseline, mode 1 makes it a subscript, and
// other modes a superscript. Returns the script's x. Both boxes must be measured already.
std::int32_t fmt_attach_script(FmtContext* ctx, int mode, int level, FmtBox* box, FmtChild* base,
                               FmtChild* script) {
  FmtBox* b = base->box;
  FmtBox* s = script->box;
  base->x = 0;
  if (mode == 3) {
    FmtAligned a = fmt_align_baselines(b, s);
    base->y = a.first_y;
    script->y = a.second_y;
    script->x = fmt_extent(b->width, fmt_property(ctx, 1, level, FP_SPACE));
    box->height = a.height;
    box->ascent = a.ascent;
    box->width = fmt_extent(script->x, s->width);
    return script->x;
  }
  if (mode == 1) {
    std::int32_t drop = fmt_property(ctx, 1, level, FP_SUB_DROP);
    // A subscript keeps the base at the top and its baseline. Under a leaf the height is built
    // from the font's ascent, so on character cells a one-row script gives 1 + 1 + 0 = 2 rows with
    // the script on the second.
    std::int32_t h = fmt_box_is_leaf(b->kind)
                         ? fmt_extent(fmt_extent(fmt_property(ctx, 1, level, FP_FONT_ASCENT), s->height), drop)
                         : fmt_extent(b->height, s->height) - std::abs(drop);
    base->y = 0;
    script->y = h - s->height;
    box->height = h;
    box->ascent = b->ascent;
    script->x = fmt_extent(b->width, fmt_property(ctx, 1, level, FP_SUB_GAP));
    box->width = fmt_extent(script->x, s->width);
    return script->x;
  }
  bool base_text = fmt_box_is_leaf(b->kind);
  int f = base_text ? fmt_box_font(b) : 1;
  std::int32_t raise = fmt_property(ctx, f, level, FP_SUPER_RAISE);
  std::int32_t overlap = fmt_property(ctx, f, level, FP_FONT_ASCENT);
  std::int32_t h;
  // A low or leaf script is raised from the base's baseline; a tall composed one is stacked on the
  // whole base, less the overlap.
  if (s->height < b->height || fmt_box_is_leaf(s->kind))
    h = fmt_extent(s->height, raise);
  else
    h = fmt_extent(fmt_extent(s->height, b->height), raise - overlap);
  // The raised script did not reach above the base, or the base is an integral sign. Text keeps
  // its own height; any other base gets the script stacked on top.
  if (h <= b->height || b->kind == G_INTEGRAL) {
    if (base_text || b->kind == G_TEXT)
      h = b->height;
    else
      h = fmt_extent(fmt_extent(s->height, b->height),
                     fmt_property(ctx, 1, level, FP_SUPER_RAISE) -
                         fmt_property(ctx, 1, level, FP_FONT_ASCENT));
  }
  // A script of at most half the base's height sits beside its top instead. On cells, a 5-row base
  // with a 1-row script is first stacked to 6 rows and then brought back to 5.
  if (!base_text && b->kind != G_INTEGRAL && s->height <= b->height / 2) h = b->height;
  // The base rests at the bottom and its baseline moves down with it: x with exponent 2 on cells
  // has height 2, the base on the second row, and ascent 2.
  base->y = h - b->height;
  script->y = 0;
  box->height = h;
  box->ascent = h - (b->height - b->ascent);
  script->x = fmt_extent(b->width, fmt_property(ctx, 1, level, FP_SUPER_GAP));
  box->width = fmt_extent(script->x, s->width);
  return script->x;
}

namespace {

struct DelimiterCodes {
  std::uint32_t small;
  std::uint32_t big;  // 0: never stretched
};

DelimiterCodes delimiter_codes(char c) {
  switch (c) {
    case '(': return {G_LPAREN, G_BIG_LPAREN};
    case ')': return {G_RPAREN, G_BIG_RPAREN};
    case '[': return {G_LBRACKET, G_BIG_LBRACKET};
    case ']': return {G_RBRACKET, G_BIG_RBRACKET};
    case '{': return {G_LBRACE, G_BIG_LBRACE};
    case '}': return {G_RBRACE, G_BIG_RBRACE};
    case '<': return {G_LANGLE, 0};
    default: return {G_RANGLE, 0};
  }
}

void shift_slots(FmtChild* slots, int n, std::int32_t dx, std::int32_t dy) {
  for (int i = 0; i < n; ++i) {
    slots[i].x = fmt_extent(slots[i].x, dx);
    slots[i].y = fmt_extent(slots[i].y, dy);
  }
}

}  // namespace

// Wraps the finished content of box in place, so parts and existing decor must already have their
// positions. Stretching needs a big form on both sides, so angle brackets stay small. Without
// strict, the content may exceed the line height by the device's tolerance before big signs are
// used.
void fmt_add_delimiters(FmtContext* ctx, FmtBox* box, int level, char left, char right,
                        bool may_stretch, bool strict) {
  const FmtDeviceClass* dev = ctx->device;
  std::int32_t gap = fmt_property(ctx, 0, level, FP_DELIMITER_GAP);
  std::int32_t content_h = std::max(box->height, 0);
  std::int32_t content_a = box->ascent;
  std::int32_t content_w = std::max(box->width, 0);
  DelimiterCodes lc = delimiter_codes(left), rc = delimiter_codes(right);
  bool big = false;
  if (may_stretch && lc.big && rc.big) {
    std::int32_t limit = fmt_property(ctx, 0, level, FP_LINE_HEIGHT);
    if (!strict) limit += fmt_property(ctx, 0, level, FP_TOLERANCE);
    big = content_h > limit && content_h >= dev->stretch_kind(ctx, lc.big, level);
  }
  FmtBox* lbox = fmt_glyph(ctx, big ? lc.big : lc.small, level);
  FmtBox* rbox = fmt_glyph(ctx, big ? rc.big : rc.small, level);

  int old_n = box->n_decor;
  FmtChild* old = box->decor;
  // The left sign goes first and the right one last, with the old decor between them in its order;
  // the shifts below rely on these positions.
  box->decor = fmt_new_slots(ctx, old_n + 2);
  box->n_decor = old_n + 2;
  for (int i = 0; i < old_n; ++i) box->decor[i + 1] = old[i];
  FmtChild* ls = &box->decor[0];
  FmtChild* rs = &box->decor[old_n + 1];
  ls->box = lbox;
  rs->box = rbox;
  if (big) {
    // Both signs get one size, no less than the device's minimum for either, so that they match.
    std::int32_t size = std::max({content_h, dev->stretch_kind(ctx, lc.big, level),
                                  dev->stretch_kind(ctx, rc.big, level)});
    dev->stretch_size(ctx, lbox, level, size);
    dev->stretch_size(ctx, rbox, level, size);
    fmt_pair_delimiters(ls, rs);
  }
  std::int32_t dx = fmt_extent(gap, lbox->width);
  shift_slots(box->parts, box->n_parts, dx, 0);
  shift_slots(box->decor + 1, old_n, dx, 0);
  // Signs lower than the content line up with its baseline: around an exponent on cells (height 2,
  // ascent 2) a one-row parenthesis gets y = 1, the row of the base.
  if (lbox->height < content_h) {
    ls->y = content_a - lbox->ascent;
    rs->y = content_a - rbox->ascent;
  } else {
    // The content sits at the bottom of taller delimiters; its baseline stays the box's.
    std::int32_t dy = lbox->height - content_h;
    shift_slots(box->parts, box->n_parts, 0, dy);
    shift_slots(box->decor + 1, old_n, 0, dy);
    ls->y = 0;
    rs->y = 0;
    box->height = lbox->height;
    box->ascent = fmt_extent(content_a, dy);
  }
  ls->x = 0;
  rs->x = fmt_extent(fmt_extent(dx, content_w), gap);
  box->width = fmt_extent(rs->x, rbox->width);
}

// Makes the pair without placing it and uses the same limit as the non-strict case of
// fmt_add_delimiters: on cells, 2 rows still get small signs and 3 rows get stretched ones.
FmtGlyphPair fmt_paren_pair(FmtContext* ctx, std::int32_t height, int level) {
  const FmtDeviceClass* dev = ctx->device;
  std::int32_t limit = fmt_property(ctx, 0, level, FP_LINE_HEIGHT) +
                       fmt_property(ctx, 0, level, FP_TOLERANCE);
  if (limit >= height) return {fmt_glyph(ctx, G_LPAREN, level), fmt_glyph(ctx, G_RPAREN, level)};
  FmtGlyphPair pair{fmt_glyph(ctx, G_BIG_LPAREN, level), fmt_glyph(ctx, G_BIG_RPAREN, level)};
  std::int32_t size = std::max({height, dev->stretch_kind(ctx, G_BIG_LPAREN, level),
                                dev->stretch_kind(ctx, G_BIG_RPAREN, level)});
  dev->stretch_size(ctx, pair.left, level, size);
  dev->stretch_size(ctx, pair.right, level, size);
  return pair;
}

// Each link holds the address of the other sign's slot, so the slots must be in their final array
// before this is called.
void fmt_pair_delimiters(FmtChild* left, FmtChild* right) {
  // The small glyphs are the device's shared cached boxes: only stretched ones are linked.
  if (!left->box || !right->box || left->box->kind <= G_LAST_SMALL ||
      right->box->kind <= G_LAST_SMALL)
    return;
  left->box->partner = right;
  right->box->partner = left;
}

// Overwrites the glyph's size, so the code must be one for which the device makes a new box. The
// length is also kept in stretched, from which cells_draw_big_glyph takes the number of dashes.
static FmtBox* make_rule(FmtContext* ctx, std::uint32_t code, std::int32_t width,
                         std::int32_t thickness, int level) {
  FmtBox* box = fmt_glyph(ctx, code, level);
  box->width = width;
  box->stretched = width;
  box->height = thickness;
  box->ascent = (thickness + 1) / 2;
  return box;
}

FmtBox* fmt_rule(FmtContext* ctx, std::int32_t width, std::int32_t thickness, int level) {
  return make_rule(ctx, G_RULE, width, thickness, level);
}

FmtBox* fmt_overbar(FmtContext* ctx, std::int32_t width, std::int32_t thickness, int level) {
  return make_rule(ctx, G_OVERBAR, width, thickness, level);
}

void fmt_radical_sign(FmtContext* ctx, FmtBox* box, int level, std::int32_t total_width,
                      std::int32_t height, std::int32_t hook_width, std::int32_t ascent) {
  if (box->n_decor > 0) return;
  FmtBox* sign = fmt_glyph(ctx, G_RADICAL, level);
  sign->stretched = total_width;
  // The sign has no children; n_parts carries the hook's width to the drawing code. Code that
  // walks parts must therefore not take this number as a child count. The sign's own width is 0,
  // so it adds nothing to a row's width.
  sign->n_parts = hook_width;
  sign->width = 0;
  sign->height = height;
  sign->ascent = ascent;
  box->decor = fmt_new_slots(ctx, 1);
  box->n_decor = 1;
  box->decor[0].box = sign;
  box->decor[0].x = 0;
  box->decor[0].y = fmt_property(ctx, 0, level, FP_RULE_THICKNESS) / 2;
}

void fmt_place_under_radical(FmtContext* ctx, FmtBox* box, FmtChild* radicand, int level) {
  FmtBox* r = radicand->box;
  std::int32_t gap = fmt_property(ctx, 0, level, FP_DELIMITER_GAP);
  std::int32_t t = fmt_property(ctx, 0, level, FP_RULE_THICKNESS);
  // The room for the hook grows with the radicand's height. On cells, a radicand 4 wide and 3 high
  // is placed at x = 1, y = 1, in a box 5 wide and 4 high.
  radicand->x = fmt_extent(gap, r->height / 2);
  radicand->y = fmt_extent(t, fmt_property(ctx, 1, level, FP_RULE_GAP));
  box->width = fmt_extent(fmt_extent(gap, r->width), radicand->x);
  box->height = fmt_extent(r->height, radicand->y);
  box->ascent = fmt_extent(r->ascent, radicand->y);
  // This comes last because it passes on the box's finished width, height and ascent.
  fmt_radical_sign(ctx, box, level, box->width, box->height - t, r->height / 4, box->ascent);
}

// Without copy the box keeps the caller's pointer, so that text must live as long as the box. The
// font takes the high four bits of style and the device's answer the low four. A newline in the
// text makes a line break compulsory.
void fmt_measure_text(FmtContext* ctx, FmtBox* box, const char* text, int font, int level,
                      bool copy) {
  if (copy) text = fmt_pool_strdup(&ctx->box_pool, text);
  box->text = text;
  int nibble = ctx->device->measure_string(ctx, text, font, level, box);
  box->style = static_cast<std::uint8_t>(((font & 0xf) << 4) | (nibble & 0xf));
  if (std::strchr(text, '\n')) box->flags |= FMT_MUST_BREAK;
}

FmtBox* fmt_text_box(FmtContext* ctx, const char* text, int font, int level, bool copy) {
  FmtBox* box = fmt_new_box(ctx, G_TEXT, level);
  fmt_measure_text(ctx, box, text, font, level, copy);
  return box;
}

void fmt_number_box(FmtContext* ctx, FmtBox* box, int level, std::int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  // The copy is required because text is a local buffer.
  fmt_measure_text(ctx, box, text, 0, level, true);
}

void fmt_layout_sequence(FmtContext* ctx, FmtBox* box, Dag seq, int level, std::int32_t fixed_gap) {
  // The length includes the header word, so it is one more than the number of operands.
  int n = static_cast<int>(seq.length()) - 1;
  if (n <= 0) {
    // An empty sequence still gets a line's height. Clearing the lowest bit makes the width even:
    // one cell of space becomes 0.
    box->width = fmt_property(ctx, 0, level, FP_SPACE) & ~1;
    box->height = fmt_property(ctx, 0, level, FP_LINE_HEIGHT);
    box->ascent = fmt_property(ctx, 0, level, FP_HALF_LINE);
    return;
  }
  // A fixed gap of zero or less asks for commas. Three one-cell operands on cells start at 0, 3
  // and 6, each comma being followed by one blank, for a total width of 7.
  bool commas = fixed_gap <= 0;
  fmt_set_children(ctx, box, n, commas ? n - 1 : 0);
  std::int32_t x = 0;
  std::int32_t after_comma = fmt_property(ctx, 0, level, FP_BLANK);
  for (int i = 0; i < n; ++i) {
    FmtChild* slot = &box->parts[i];
    fmt_layout_dag(ctx, seq.op(static_cast<std::uint32_t>(i + 1)), PREC_NONE, level, slot, i + 1);
    slot->x = x;
    x = fmt_extent(x, slot->box->width);
    if (i + 1 == n) break;
    if (commas) {
      FmtChild* comma = &box->decor[i];
      comma->box = fmt_glyph(ctx, G_COMMA, level);
      comma->x = x;
      x = fmt_extent(fmt_extent(x, comma->box->width), after_comma);
    } else {
      x = fmt_extent(x, fixed_gap);
    }
  }
  fmt_finish_row(box, x);
}
