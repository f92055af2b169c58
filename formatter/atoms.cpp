// Atoms of an expression: integers, rationals, floats, names, label names and assumed names.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "formatter/layout.h"
#include "formatter/name_classes.h"
#include "kernel/core/dag_services.h"

namespace {

constexpr std::int32_t FONT_ROMAN = 0;
constexpr std::int32_t FONT_ITALIC = 1;

Arena* pool(FmtContext* ctx) { return &ctx->box_pool; }

// Takes the character count without the terminator and adds that byte itself. The memory comes
// from the context's pool, and nothing here frees it.
char* pool_text(FmtContext* ctx, std::size_t n) {
  return static_cast<char*>(fmt_pool_alloc(pool(ctx), n + 1));
}

// Decimal digits of an integer's magnitude, most significant word first.
std::size_t integer_digits_into(Dag integer, char* out) {
  // The first word is a header, so the digits lie in integer[1] to integer[words], least
  // significant word first. An integer without digit words is zero.
  std::uint32_t words = integer.length() - 1;
  if (words == 0) {
    out[0] = '0';
    return 1;
  }
  char* w = out;
  auto digit = [](Word v) { return static_cast<std::int32_t>(v); };
  // Each word holds four decimal digits. The top word is printed bare and the lower ones are
  // padded to four, or inner zeros would be lost: 12 above 34 gives "12" and "0034", so 120034.
  w += std::snprintf(w, 12, "%d", digit(integer[words]));
  for (std::uint32_t i = words - 1; i >= 1; --i) w += std::snprintf(w, 12, "%04d", digit(integer[i]));
  return static_cast<std::size_t>(w - out);
}

// Four characters per word, counting the header too, plus eight, which leaves room for a sign.
std::size_t integer_text_bound(Dag integer) { return 4 * static_cast<std::size_t>(integer.length()) + 8; }

}  // namespace

// Without with_sign a negative integer reads as its magnitude; fmt_layout_float relies on that to
// get the bare digits of a mantissa.
char* fmt_integer_text(FmtContext* ctx, Dag integer, bool with_sign) {
  char* text = pool_text(ctx, integer_text_bound(integer));
  char* w = text;
  if (with_sign && integer.type() == INTNEG) *w++ = '-';
  w += integer_digits_into(integer, w);
  *w = '\0';
  return text;
}

void fmt_layout_integer(FmtContext* ctx, FmtBox* box, Dag integer, int level, bool with_sign) {
  fmt_measure_text(ctx, box, fmt_integer_text(ctx, integer, with_sign), FONT_ROMAN, level, false);
}

void fmt_integer_slot(FmtContext* ctx, FmtChild* slot, Dag integer, int level, bool with_sign) {
  // Clipped first, so that the box and the text measured into it share one level.
  level = fmt_clip_level(ctx, level);
  FmtBox* box = fmt_new_box(ctx, integer.type(), level);
  box->dag = integer;
  fmt_layout_integer(ctx, box, integer, level, with_sign);
  slot->box = box;
}

void fmt_count_box(FmtContext* ctx, FmtChild* slot, int level, std::int32_t value) {
  level = fmt_clip_level(ctx, level);
  FmtBox* box = fmt_new_box(ctx, INTPOS, level);
  fmt_number_box(ctx, box, level, value);
  slot->box = box;
}

// Chooses between a row with a slash and a stack around a rule. The numerator alone can carry the
// sign. When an operand is not an integer, the return comes before the box gets children or a
// size.
void fmt_layout_rational(FmtContext* ctx, FmtBox* box, Dag rational, int level, bool with_sign,
                         bool compact) {
  Dag num = rational.op(1), den = rational.op(2);
  if (!dag_is_integer(num) || !dag_is_integer(den)) return;  // not a rational: shown as linear text
  fmt_set_children(ctx, box, 2, 1);
  FmtChild* n = &box->parts[0];
  FmtChild* d = &box->parts[1];
  fmt_integer_slot(ctx, n, num, level, with_sign);
  fmt_integer_slot(ctx, d, den, level, false);
  compact = compact || fmt_on_char_cells(ctx) || level > ctx->base_level;
  FmtBox* nb = n->box;
  FmtBox* db = d->box;
  bool too_wide = nb->width > ctx->break_width || db->width > ctx->break_width;
  // One single-character operand is enough for the slash form in compact mode: 1/12 becomes a row,
  // while 12/35 stays stacked. The sign counts as a character, so -1/12 is stacked as well.
  bool single = std::strlen(nb->text) == 1 || std::strlen(db->text) == 1;
  if (ctx->linear || too_wide || (compact && single)) {
    FmtBox* slash;
    // Only when both operands are too wide does the slash grow, to twice the numerator's height.
    if (nb->width > ctx->break_width && db->width > ctx->break_width) {
      slash = fmt_glyph(ctx, G_BIG_SLASH, level);
      ctx->device->stretch_size(ctx, slash, level, fmt_extent(nb->height, nb->height));
    } else {
      slash = fmt_glyph(ctx, G_SLASH, level);
    }
    box->decor[0].box = slash;
    n->x = 0;
    box->decor[0].x = nb->width;
    d->x = fmt_extent(nb->width, slash->width);
    fmt_finish_row(box, fmt_extent(d->x, db->width));
    box->flags |= FMT_ATOMIC;
    return;
  }
  std::int32_t gap = fmt_property(ctx, 1, level, FP_RULE_GAP);
  std::int32_t thick = fmt_property(ctx, 1, level, FP_RULE_THICKNESS);
  std::int32_t width = std::max(nb->width, db->width);
  n->y = 0;
  n->x = (width - nb->width) / 2;
  d->x = (width - db->width) / 2;
  // The baseline lies just under the rule. With a gap of 2, a numerator 10 high and a rule 1
  // thick, the rule starts at 12, the ascent is 13 and the denominator starts at 15.
  box->ascent = fmt_extent(fmt_extent(gap, nb->height), thick);
  d->y = fmt_extent(gap, box->ascent);
  box->height = fmt_extent(d->y, db->height);
  box->width = width;
  box->decor[0].box = fmt_rule(ctx, width, 0, level);
  box->decor[0].x = 0;
  box->decor[0].y = fmt_extent(gap, nb->height);
  box->flags |= FMT_TWO_D | FMT_ATOMIC;
}

namespace {

// The float-digits rule: exactly `digits` digits after the point (cut, or padded with "0").
void apply_float_digits(char* text, std::int32_t digits) {
  // A negative setting leaves the text as it is, and so does text without a point. Extra digits
  // are cut, not rounded: "2.718" becomes "2.71" for 2 digits and "2.71800" for 5. The caller's
  // buffer must have room for the padding.
  if (digits < 0) return;
  char* point = std::strchr(text, '.');
  if (!point) return;
  std::size_t have = std::strlen(point + 1);
  std::size_t want = static_cast<std::size_t>(digits);
  if (have > want) {
    point[1 + want] = '\0';
  } else {
    std::memset(point + 1 + have, '0', want - have);
    point[1 + want] = '\0';
  }
}

// Shows the number as a call of Float on its two operands. The caller's box is reused as the
// function name, so the slot must be pointed at the new call box.
void layout_float_call(FmtContext* ctx, FmtBox* own, Dag number, int level, FmtChild* slot) {
  FmtBox* call = fmt_new_box(ctx, FUNCTION, level);
  call->dag = number;
  fmt_set_children(ctx, call, 2, 0);
  own->kind = NAME;
  fmt_measure_text(ctx, own, "Float", FONT_ROMAN, level, false);
  call->parts[0].box = own;
  FmtBox* args = fmt_new_box(ctx, EXPSEQ, level);
  fmt_set_children(ctx, args, 2, 1);
  std::int32_t x = 0;
  for (int i = 0; i < 2; ++i) {
    FmtChild* part = &args->parts[i];
    fmt_integer_slot(ctx, part, number.op(static_cast<std::uint32_t>(i + 1)), level, true);
    fmt_slot_path1(ctx, part, i + 1);
    part->x = x;
    x = fmt_extent(x, part->box->width);
    if (i == 0) {
      args->decor[0].box = fmt_glyph(ctx, G_COMMA, level);
      args->decor[0].x = x;
      x = fmt_extent(fmt_extent(x, args->decor[0].box->width), fmt_property(ctx, 0, level, FP_BLANK));
    }
  }
  fmt_finish_row(args, x);
  call->parts[1].box = args;
  fmt_call_delimiters(ctx, call, level, level);
  call->flags |= FMT_ATOMIC;
  slot->box = call;
}

}  // namespace

// The value is the mantissa times ten to the exponent. Plain text is measured into box and leaves
// slot alone; slot is rewritten when box becomes part of a larger one, as in the Float call or the
// form with a raised power.
void fmt_layout_float(FmtContext* ctx, FmtBox* box, Dag number, int level, bool with_sign,
                      FmtChild* slot) {
  Dag mantissa = number.op(1), exponent = number.op(2);
  if (!dag_is_integer(mantissa) || !dag_is_integer(exponent)) return;  // shown as linear text
  if (exponent.length() - 1 > FMT_FLOAT_EXPONENT_WORDS_MAX) {
    layout_float_call(ctx, box, number, level, slot);
    return;
  }
  std::int32_t e = static_cast<std::int32_t>(exponent[1]);
  if (exponent.type() == INTNEG) e = -e;
  const char* digits = fmt_integer_text(ctx, mantissa, false);
  std::int32_t length = static_cast<std::int32_t>(std::strlen(digits));
  std::int32_t p = 0;
  // p places the point relative to the start of the digits, so the value is 0.digits times 10^p.
  // If the sum overflows, scientific is set and the fixed-point branches are skipped.
  bool scientific = __builtin_add_overflow(e, length, &p);
  bool negative = with_sign && mantissa.type() == INTNEG;
  // Room for the zeros that apply_float_digits may append.
  std::size_t extra = ctx->float_digits > 0 ? static_cast<std::size_t>(ctx->float_digits) : 0;
  char* text = pool_text(ctx, static_cast<std::size_t>(length) + 32 + extra);
  char* w = text;
  if (negative) *w++ = '-';
  // The point falls inside the digits or just before them: 31415 with exponent -4 has p = 1 and
  // gives "3.1415".
  if (!scientific && e < 0 && p >= 0 && p <= 6) {
    std::memcpy(w, digits, static_cast<std::size_t>(p));
    w += p;
    *w++ = '.';
    std::strcpy(w, digits + p);
  } else if (!scientific && e >= 0 && p < 7) {
    // An integral value gets its zeros and a closing point: 12 with exponent 3 has p = 5 and gives
    // "12000.".
    std::strcpy(w, digits);
    w += length;
    for (std::int32_t i = 0; i < e; ++i) *w++ = '0';
    *w++ = '.';
    *w = '\0';
  } else if (!scientific && p >= -4 && p < 0) {
    *w++ = '.';
    // Small values take -p zeros after the point: 5 with exponent -3 has p = -2 and gives ".005".
    for (std::int32_t i = 0; i < -p; ++i) *w++ = '0';
    std::strcpy(w, digits);
  } else {
    scientific = true;
    *w++ = '.';
    std::strcpy(w, digits);
  }
  // Done before any power of ten is joined on, so the cut or padding touches the digits after the
  // point and not the exponent.
  apply_float_digits(text, ctx->float_digits);
  box->flags |= FMT_ATOMIC;
  if (!scientific) {
    fmt_measure_text(ctx, box, text, FONT_ROMAN, level, false);
    return;
  }
  // Linear output keeps everything in one string, with parentheses around a negative power, as in
  // ".5*10^(-7)".
  if (ctx->linear) {
    char* joined = pool_text(ctx, std::strlen(text) + 24);
    std::snprintf(joined, std::strlen(text) + 24, p >= 0 ? "%s*10^%d" : "%s*10^(%d)", text, p);
    fmt_measure_text(ctx, box, joined, FONT_ROMAN, level, false);
    return;
  }
  fmt_measure_text(ctx, box, text, FONT_ROMAN, level, false);
  FmtBox* sci = fmt_new_box(ctx, FMT_KIND_SCI_FLOAT, level);
  sci->dag = number;
  fmt_set_children(ctx, sci, 2, 0);
  sci->parts[0].box = box;
  FmtBox* power = fmt_new_box(ctx, POWER, level);
  fmt_set_children(ctx, power, 2, 0);
  fmt_count_box(ctx, &power->parts[0], level, 10);
  fmt_count_box(ctx, &power->parts[1], fmt_next_level(ctx, level), p);
  fmt_attach_script(ctx, 2, level, power, &power->parts[0], &power->parts[1]);
  sci->parts[1].box = power;
  fmt_attach_script(ctx, 3, level, sci, &sci->parts[0], &sci->parts[1]);
  sci->flags |= FMT_ATOMIC;
  slot->box = sci;
}

void fmt_layout_hw_float(FmtContext* ctx, FmtBox* box, double value, int level) {
  const char* text = nullptr;
  int font = FONT_ROMAN;
  char buffer[40];
  const char* shown = nullptr;
  int cls = -1;
  bool has_class = fmt_name_display(ctx, "infinity", FMT_USE_VARIABLE, &shown, &cls) == 0;
  if (std::isinf(value)) {
    if (has_class) font = cls;
    if (value > 0) {
      text = has_class ? shown : "infinity";
    } else if (has_class) {
      // The precision keeps a long display name within the 40-byte buffer, together with the minus
      // sign.
      std::snprintf(buffer, sizeof buffer, "-%.30s", shown);
      text = buffer;
    } else {
      text = "-infinity";
    }
  } else if (std::isnan(value)) {
    text = "undefined";
  } else {
    std::snprintf(buffer, sizeof buffer, "%0.*g", 15, value);
    text = buffer;
  }
  // The text may lie in the local buffer, which ends with this function; the last argument is true
  // here, while pool text is passed with false.
  fmt_measure_text(ctx, box, text, font, level, true);
}

namespace {

// An empty name becomes one blank, so there is still a character to measure.
const char* name_characters(Dag name) {
  const char* text = names_symbol_text(name);
  return *text ? text : " ";
}

// A display name found by fmt_name_display brings its own font. Otherwise the name's own
// characters are used, italic for a variable and roman for a function.
void layout_any_name(FmtContext* ctx, FmtBox* box, Dag name, int level, int use) {
  const char* text = nullptr;
  int font = -1;
  if (fmt_name_display(ctx, names_symbol_text(name), use, &text, &font) != 0) {
    text = name_characters(name);
    font = use == FMT_USE_VARIABLE ? FONT_ITALIC : FONT_ROMAN;
  }
  box->dag = name;
  fmt_measure_text(ctx, box, text, font, level, false);
  // A trailing "~" is dropped for settings 0 and 2, and setting 2 also records the name for the
  // trailer. Under other settings the first measurement stands.
  if (ctx->showassumed != 0 && ctx->showassumed != 2) return;
  std::size_t n = std::strlen(text);
  if (n == 0 || text[n - 1] != '~') return;
  char* cut = pool_text(ctx, n);
  std::memcpy(cut, text, n - 1);
  cut[n - 1] = '\0';
  fmt_measure_text(ctx, box, cut, font, level, false);
  if (ctx->showassumed == 2) fmt_note_assumed(ctx, box);
}

}  // namespace

void fmt_layout_name(FmtContext* ctx, FmtBox* box, Dag name, int level) {
  layout_any_name(ctx, box, name, level, FMT_USE_VARIABLE);
}

void fmt_layout_function_name(FmtContext* ctx, FmtBox* box, Dag name, int level) {
  layout_any_name(ctx, box, name, level, FMT_USE_FUNCTION);
}

void fmt_label_names(FmtContext* ctx, Dag dag, int label) {
  char text[16];
  std::snprintf(text, sizeof text, "%%%d", label);
  // One box is made for each size level in range and stored under the same DAG node, so the label
  // is ready at whichever of these levels the node is laid out.
  for (int level = ctx->device->first_level; level < ctx->size_levels && level < FMT_SIZE_LEVELS; ++level) {
    FmtBox* box = fmt_new_box(ctx, NAME, level);
    fmt_measure_text(ctx, box, text, FONT_ROMAN, level, true);
    fmt_share_put(ctx, dag, level, box, PREC_ATOM);
  }
}

// The array is filled from the front, and the first null ends the list. Names are compared by
// their text, so a name that occurs many times is listed once.
void fmt_note_assumed(FmtContext* ctx, FmtBox* box) {
  int places = ctx->assumption_count;
  for (int i = 0; i < places; ++i) {
    FmtBox* held = ctx->assumption_info[i];
    if (!held) {
      ctx->assumption_info[i] = box;
      return;
    }
    if (std::strcmp(held->text, box->text) == 0) {
      // A later box with the same text takes over the entry, unless the held one is already italic
      // at level 0.
      if (!(fmt_box_level(held) == 0 && fmt_box_font(held) == FONT_ITALIC))
        ctx->assumption_info[i] = box;
      return;
    }
  }
  // Reached when the array has no free entry. A longer one is taken from the pool and the old
  // pointers are copied, keeping the order of first appearance.
  int grown = places + FMT_ASSUMED_STEP;
  auto* list = static_cast<FmtBox**>(
      fmt_pool_alloc(pool(ctx), sizeof(FmtBox*) * static_cast<std::size_t>(grown)));
  if (places > 0) std::memcpy(list, ctx->assumption_info, sizeof(FmtBox*) * static_cast<std::size_t>(places));
  list[places] = box;
  ctx->assumption_info = list;
  ctx->assumption_count = grown;
}

// Each name is preceded by its own sign, hence n parts and n decorations. Three names read "with
// assumptions on x, y and z"; a single name gets just the opening words.
void fmt_assumptions_trailer(FmtContext* ctx, FmtChild* slot, int level) {
  int n = 0;
  while (n < ctx->assumption_count && ctx->assumption_info[n]) ++n;
  FmtBox* box = fmt_new_box(ctx, FMT_KIND_ASSUMPTIONS, level);
  fmt_set_children(ctx, box, n, n);
  std::int32_t gap = fmt_property(ctx, 0, level, FP_BLANK);
  std::int32_t x = 0;
  for (int i = 0; i < n; ++i) {
    FmtBox* sign;
    if (i == 0)
      sign = fmt_text_box(ctx, "with assumptions on", FONT_ROMAN, level, false);
    else if (i == n - 1)
      sign = fmt_text_box(ctx, " and", FONT_ROMAN, level, false);
    else
      sign = fmt_glyph(ctx, G_COMMA, level);
    box->decor[i].box = sign;
    box->decor[i].x = x;
    x = fmt_extent(fmt_extent(x, sign->width), gap);
    FmtBox* name = ctx->assumption_info[i];
    // A name noted at another level is measured again into a new box, because the noted box also
    // belongs to the expression and must keep its size.
    if (fmt_box_level(name) != level) {
      FmtBox* copy = fmt_new_box(ctx, name->kind, level);
      copy->dag = name->dag;
      fmt_measure_text(ctx, copy, name->text, fmt_box_font(name), level, false);
      name = copy;
    }
    box->parts[i].box = name;
    box->parts[i].x = x;
    x = fmt_extent(x, name->width);
  }
  fmt_finish_row(box, x);
  slot->box = box;
}
