// Sums, products, powers and truncated power series.
#include <algorithm>
#include <cstring>

#include "formatter/layout.h"
#include "kernel/core/dag_services.h"

// Turns sums, products, powers and power series into positioned boxes. A layout function puts
// operands in a box's parts and signs, stars, slashes and bars in its decor, then derives width,
// height and ascent, with y counted downward from the top. Signs travel upward: the coefficient,
// scaled-term and product functions return whether the value is negative, and the enclosing sum or
// series draws the plus or minus. Children must be laid out before they are placed, since
// positions come from their measures. Linear mode writes everything on one row, with "*", "^" and
// "/" in place of gaps, raised exponents and bars.
bool fmt_is_integer_one(Dag dag) { return dag.shape() == SHAPE_ONE_WORD_INTPOS && dag[1] == 1; }

// True for 1 and for -1, as the magnitude word is compared and the sign is in the type.
// fmt_is_integer_one accepts 1 alone.
bool fmt_is_unit_integer(Dag dag) {
  return dag_is_integer(dag) && dag.length() == 2 && dag[1] == 1;
}

namespace {

bool number_is_negative_part(Dag dag) {
  switch (dag.type()) {
    case INTNEG: return true;
    case RATIONAL:
    // A fraction or float carries its sign in its first operand.
    case FLOAT: return dag.op(1).type() == INTNEG;
    default: return false;
  }
}

// The base of a power: superscript and power marker, or "^" in linear mode.
void attach_power(FmtContext* ctx, FmtBox* box, int level, FmtChild* base, FmtChild* exponent) {
  // The caller must have given the box one decor slot, which takes the caret or the marker. With
  // widths of 2 for the base and 1 each for caret and exponent, the caret goes to x = 2, the
  // exponent to 3, and the row is 4 wide.
  if (ctx->linear) {
    FmtBox* caret = fmt_glyph(ctx, G_CARET, level);
    base->x = 0;
    box->decor[0].box = caret;
    box->decor[0].x = base->box->width;
    exponent->x = fmt_extent(base->box->width, caret->width);
    fmt_finish_row(box, fmt_extent(exponent->x, exponent->box->width));
    return;
  }
  fmt_attach_script(ctx, 2, level, box, base, exponent);
  FmtBox* marker = fmt_glyph(ctx, G_POWER_MARKER, level);
  box->decor[0].box = marker;
  // The marker ends at the base's right edge and has its baseline on that of the box.
  box->decor[0].x = base->x + base->box->width - marker->width;
  box->decor[0].y = box->ascent - marker->ascent;
}

// Precedence of a factor's base for the parenthesis rule of inline fractions.
std::int32_t base_precedence(Dag base) {
  switch (base.type()) {
    case LOCAL: case PARAM: case LEXICAL: case FUNCTION: return PREC_NAME;
    default: return static_cast<std::int32_t>(dag_tag_of(base.type()));
  }
}

std::int32_t first_base_precedence(Dag base) {
  // A product whose first factor has exponent 1 begins with a bare base, so that base decides
  // instead of the product. This looks one level down and no further.
  if (base.type() == PROD && base.length() >= 3 && fmt_is_integer_one(base.op(2)))
    return base_precedence(base.op(1));
  return base_precedence(base);
}

// Operands come in pairs of base and exponent, so the exponents are at 2, 4 and so on; a factor
// with a nonnegative one belongs above the bar.
bool has_numerator_factor(Dag product) {
  for (std::uint32_t i = 2; i < product.length(); i += 2)
    if (fmt_is_nonnegative_number(product.op(i))) return true;
  return false;
}

// Box parts of one row of a fraction, with its measures.
struct Row {
  int first;
  int count;
  std::int32_t width;
  std::int32_t ascent;
  std::int32_t descent;
};

void measure_row(FmtBox* box, Row* row) {
  row->ascent = 0;
  row->descent = 0;
  for (int i = row->first; i < row->first + row->count; ++i) {
    FmtBox* b = box->parts[i].box;
    if (!b) continue;
    // Ascent and descent are maximised apart because the boxes share a baseline. Boxes with ascent
    // 3 of height 4 and ascent 1 of height 3 give ascent 3 and descent 2, a row of height 5,
    // taller than either.
    row->ascent = std::max(row->ascent, b->ascent);
    row->descent = std::max(row->descent, b->height - b->ascent);
  }
}

std::int32_t row_height(const Row& row) { return fmt_extent(row.ascent, row.descent); }

// Moves a row right by dx and sets each y so that the baselines meet at top + row.ascent.
// measure_row has to run first.
void shift_row(FmtBox* box, const Row& row, std::int32_t dx, std::int32_t top) {
  for (int i = row.first; i < row.first + row.count; ++i) {
    FmtChild& slot = box->parts[i];
    if (!slot.box) continue;
    slot.x = fmt_extent(slot.x, dx);
    slot.y = fmt_extent(top, row.ascent - slot.box->ascent);
  }
}

}  // namespace

// The single decor slot reserved here is the one attach_power fills.
void fmt_layout_power(FmtContext* ctx, FmtBox* box, Dag power, int level) {
  fmt_set_children(ctx, box, 2, 1);
  fmt_layout_dag(ctx, power.op(1), PREC_POWER_OPERAND, level, &box->parts[0], 1);
  fmt_layout_dag(ctx, power.op(2), PREC_POWER_OPERAND, fmt_next_level(ctx, level), &box->parts[1], 2);
  attach_power(ctx, box, level, &box->parts[0], &box->parts[1]);
}

// Lays out a number or other multiplier and returns 1 when it is negative, leaving the sign to the
// caller. A null slot box means a factor of 1 or -1 that omit_one suppressed, so callers that pass
// true have to test for it.
int fmt_layout_coefficient(FmtContext* ctx, Dag dag, int level, bool omit_one, FmtChild* slot,
                           int operand_index) {
  int negative = 0;
  switch (dag.type()) {
    case INTNEG:
    case INTPOS:
      negative = dag.type() == INTNEG;
      if (omit_one && fmt_is_unit_integer(dag)) {
        slot->box = nullptr;
        return negative;
      }
      fmt_integer_slot(ctx, slot, dag, level, false);
      break;
    case RATIONAL: {
      negative = number_is_negative_part(dag);
      FmtBox* box = fmt_new_box(ctx, RATIONAL, fmt_clip_level(ctx, level));
      box->dag = dag;
      slot->box = box;
      fmt_layout_rational(ctx, box, dag, fmt_box_level(box), false, false);
      fmt_fallback_text(ctx, box, dag);
      break;
    }
    case FLOAT: {
      negative = number_is_negative_part(dag);
      FmtBox* box = fmt_new_box(ctx, FLOAT, fmt_clip_level(ctx, level));
      box->dag = dag;
      slot->box = box;
      fmt_layout_float(ctx, box, dag, fmt_box_level(box), false, slot);
      fmt_fallback_text(ctx, box, dag);
      break;
    }
    case SUM:
      // A length of 3 is a single term with its coefficient. Such a sum is laid out in place and
      // passes its sign up, so that the enclosing sum can draw one minus sign.
      if (dag.length() == 3) {
        FmtBox* box = fmt_new_box(ctx, SUM, fmt_clip_level(ctx, level));
        box->dag = dag;
        slot->box = box;
        negative = fmt_layout_sum(ctx, box, dag, fmt_box_level(box), true);
        fmt_propagate_flags(box);
        fmt_fallback_text(ctx, box, dag);
        break;
      }
      [[fallthrough]];
    default:
      // fmt_layout_dag receives the operand index itself, hence the return before the path step
      // below; the result counts as not negative.
      fmt_layout_dag(ctx, dag, PREC_PRODUCT, level, slot, operand_index);
      return 0;
  }
  if (operand_index != 0) fmt_slot_path1(ctx, slot, operand_index);
  return negative;
}

// Lays out coefficient times term and places both relative to the pair's own left edge; the caller
// shifts them to their place in the row. A term slot that already has a box is kept, which
// fmt_layout_series relies on.
int fmt_layout_scaled_term(FmtContext* ctx, Dag coefficient, Dag term, int level,
                           FmtChild* coefficient_slot, FmtChild* term_slot,
                           FmtPairMeasures* measures, FmtChild* star_slot,
                           int coefficient_index, int term_index) {
  int negative = 0;
  // When every factor of the term lies below the bar, the coefficient becomes the numerator: 3
  // times x^-2 is shown as 3 over x^2. A rational coefficient stays a separate factor, since it
  // would put a fraction inside the fraction.
  if (term.type() == PROD && !term_slot->box && coefficient.type() != RATIONAL &&
      !has_numerator_factor(term)) {
    FmtBox* box = fmt_new_box(ctx, PROD, fmt_clip_level(ctx, level));
    box->dag = term;
    term_slot->box = box;
    negative = fmt_layout_product(ctx, box, term, coefficient, fmt_box_level(box));
    fmt_propagate_flags(box);
    fmt_fallback_text(ctx, box, term);
    if (term_index != 0) fmt_slot_path1(ctx, term_slot, term_index);
    coefficient_slot->box = nullptr;
  } else {
    // A coefficient of 1 or -1 vanishes here, with just its sign returned.
    negative = fmt_layout_coefficient(ctx, coefficient, level, true, coefficient_slot,
                                      coefficient_index);
    if (!term_slot->box) fmt_layout_dag(ctx, term, PREC_PRODUCT, level, term_slot, term_index);
  }
  FmtBox* c = coefficient_slot->box;
  FmtBox* t = term_slot->box;
  // Without a coefficient box the term stands alone at the origin and its measures are those of
  // the pair.
  if (!c) {
    coefficient_slot->x = coefficient_slot->y = 0;
    term_slot->x = term_slot->y = 0;
    *measures = {t->width, t->height, t->ascent};
    return negative;
  }
  if (ctx->linear && star_slot) {
    FmtBox* star = fmt_glyph(ctx, G_TIMES, level);
    star_slot->box = star;
    coefficient_slot->x = 0;
    star_slot->x = c->width;
    term_slot->x = fmt_extent(c->width, star->width);
    // The two operands and the star share one baseline, so each is lowered by the difference
    // between the common ascent and its own.
    std::int32_t ascent = std::max({c->ascent, t->ascent, star->ascent});
    std::int32_t descent = std::max({c->height - c->ascent, t->height - t->ascent,
                                     star->height - star->ascent});
    coefficient_slot->y = ascent - c->ascent;
    star_slot->y = ascent - star->ascent;
    term_slot->y = ascent - t->ascent;
    *measures = {fmt_extent(term_slot->x, t->width), fmt_extent(ascent, descent), ascent};
    return negative;
  }
  FmtAligned a = fmt_align_baselines(c, t);
  coefficient_slot->x = 0;
  coefficient_slot->y = a.first_y;
  // Off linear mode a space separates the factors instead of a star.
  term_slot->x = fmt_extent(c->width, fmt_property(ctx, 1, level, FP_SPACE));
  term_slot->y = a.second_y;
  *measures = {fmt_extent(term_slot->x, t->width), a.height, a.ascent};
  return negative;
}

int fmt_layout_sum(FmtContext* ctx, FmtBox* box, Dag sum, int level, bool sign_to_caller) {
  // Operand 0 is not a term; the rest are pairs of term and coefficient, so a sum of three terms
  // has length 7.
  int terms = static_cast<int>(sum.length() - 1) / 2;
  bool linear = ctx->linear != 0;
  // Term i uses parts 2i for the coefficient and 2i + 1 for the term. The first decor slots hold
  // the signs, and in linear mode an equal number after them holds the stars.
  fmt_set_children(ctx, box, 2 * terms, linear ? 2 * terms : terms);
  int result = 0;
  std::int32_t x = 0;
  for (int i = 0; i < terms; ++i) {
    std::uint32_t term_index = static_cast<std::uint32_t>(2 * i + 1);
    Dag term = sum.op(term_index);
    Dag coefficient = sum.op(term_index + 1);
    FmtChild* cslot = &box->parts[2 * i];
    FmtChild* tslot = &box->parts[2 * i + 1];
    FmtChild* star = linear ? &box->decor[terms + i] : nullptr;
    FmtPairMeasures pair{0, 0, 0};
    int negative;
    if (fmt_is_integer_one(coefficient)) {
      // The term itself goes through the coefficient layout, so that a constant such as -5 yields
      // its sign separately. omit_one is false because a constant term 1 has to be visible.
      negative = fmt_layout_coefficient(ctx, term, level, false, tslot, static_cast<int>(term_index));
      FmtBox* t = tslot->box;
      pair = {t->width, t->height, t->ascent};
    } else {
      negative = fmt_layout_scaled_term(ctx, coefficient, term, level, cslot, tslot, &pair, star,
                                        static_cast<int>(term_index + 1), static_cast<int>(term_index));
    }
    FmtBox* sign = nullptr;
    if (i == 0) {
      // Only the first term's sign can be passed up; the later ones are drawn between the terms,
      // as plus or minus.
      if (negative && sign_to_caller) result = 1;
      else if (negative) sign = fmt_glyph(ctx, G_LEADING_MINUS, level);
    } else {
      sign = fmt_glyph(ctx, negative ? G_MINUS : G_PLUS, level);
    }
    if (sign) {
      box->decor[i].box = sign;
      box->decor[i].x = x;
      x = fmt_extent(x, sign->width);
      if (i == 0 && ctx->device->kind != FMT_DEVICE_METRIC) {
        FmtBox* c = cslot->box;
        FmtBox* t = tslot->box;
        // With a coefficient box the term starts as a fraction if that box is rational; without
        // one, a product that has decorations counts. The extra space keeps the leading minus
        // apart from the fraction.
        bool fraction = c ? c->kind == RATIONAL : (t && t->kind == PROD && t->n_decor > 0);
        if (fraction) x = fmt_extent(x, fmt_property(ctx, 0, level, FP_SPACE));
      }
    }
    // The slots were placed relative to the pair, so the running x is added to each. Blank slots
    // are shifted too, which does no harm as they have no box.
    cslot->x = fmt_extent(cslot->x, x);
    tslot->x = fmt_extent(tslot->x, x);
    if (star && star->box) star->x = fmt_extent(star->x, x);
    x = fmt_extent(x, pair.width);
  }
  // One baseline for the operands; the signs are set from the first present ones.
  std::int32_t ascent = 0, descent = 0;
  for (int i = 0; i < box->n_parts; ++i) {
    FmtBox* b = box->parts[i].box;
    if (!b) continue;
    ascent = std::max(ascent, b->ascent);
    descent = std::max(descent, b->height - b->ascent);
  }
  for (int i = 0; i < box->n_parts; ++i)
    if (box->parts[i].box) box->parts[i].y = ascent - box->parts[i].box->ascent;
  std::int32_t sign_ascent = 0;
  for (int i = 0; i < std::min(3, box->n_decor); ++i)
    if (box->decor[i].box) sign_ascent = box->decor[i].box->ascent;
  for (int i = 0; i < box->n_decor; ++i) {
    if (!box->decor[i].box) continue;
    box->decor[i].y = ascent - sign_ascent;
    // A sign that reaches below the operands makes the box deeper.
    descent = std::max(descent, box->decor[i].y + box->decor[i].box->height - ascent);
  }
  box->ascent = ascent;
  box->height = fmt_extent(ascent, descent);
  box->width = x;
  return result;
}

void fmt_layout_factor(FmtContext* ctx, bool only_one, int level, Dag base, Dag exponent,
                       FmtChild* slot, int base_index, int exponent_index) {
  // An exponent of -1 is treated like 1, because fmt_layout_product has already put the factor
  // under the bar. A sole factor asks for no parentheses.
  if (fmt_is_unit_integer(exponent)) {
    fmt_layout_dag(ctx, base, only_one ? PREC_NONE : PREC_PRODUCT, level, slot, base_index);
    return;
  }
  level = fmt_clip_level(ctx, level);
  FmtBox* box = fmt_new_box(ctx, POWER, level);
  fmt_set_children(ctx, box, 2, 0);
  FmtChild* b = &box->parts[0];
  FmtChild* e = &box->parts[1];
  // The base is laid out without parentheses and its precedence kept, since a radical needs none
  // and whether there is one is known only after the exponent.
  std::int32_t precedence = fmt_layout_dag(ctx, base, PREC_NONE, level, b, base_index);
  int raised = fmt_layout_exponent(ctx, exponent, fmt_next_level(ctx, level), e, b->box->width,
                                   exponent_index);
  if (raised) {
    fmt_parenthesize(ctx, b, precedence, PREC_POWER_OPERAND, level);
    // The box was made without decor slots, as the radical form does not use this one;
    // attach_power needs it for the caret or marker.
    box->decor = fmt_new_slots(ctx, 1);
    box->n_decor = 1;
    attach_power(ctx, box, level, b, e);
  } else {
    // The exponent is expressed by the radical sign, so its slot stays blank.
    e->box = nullptr;
    fmt_place_under_radical(ctx, box, b, level);
    box->flags |= FMT_TWO_D;
  }
  fmt_propagate_flags(box);
  slot->box = box;
}

// Returns 0, with the slot untouched, when the power should be drawn as a square root; otherwise
// it lays out the exponent and returns 1.
int fmt_layout_exponent(FmtContext* ctx, Dag exponent, int level, FmtChild* slot,
                        std::int32_t base_width, int operand_index) {
  level = fmt_clip_level(ctx, level);
  switch (exponent.type()) {
    case INTPOS:
    case INTNEG:
      fmt_integer_slot(ctx, slot, exponent, level, false);
      break;
    case RATIONAL: {
      Dag num = exponent.op(1), den = exponent.op(2);
      // A numerator of 1 or -1 over 2 gives a radical, if the device can draw one and the base is
      // narrower than the break width. So x^(1/2) becomes a root, while x^(1/3) stays a raised
      // fraction.
      if (!fmt_on_char_cells(ctx) && !ctx->linear && fmt_is_unit_integer(num) &&
          den.shape() == SHAPE_ONE_WORD_INTPOS && den[1] == 2 && base_width < ctx->break_width)
        return 0;
      FmtBox* box = fmt_new_box(ctx, RATIONAL, level);
      box->dag = exponent;
      slot->box = box;
      fmt_layout_rational(ctx, box, exponent, level, false, true);
      fmt_fallback_text(ctx, box, exponent);
      // In a single row the exponent needs its own parentheses, or x^(1/3) would read as x^1/3.
      if (ctx->linear) fmt_parenthesize(ctx, slot, PREC_RATIONAL_EXPONENT, PREC_LINEAR_EXPONENT_CONTEXT, level);
      break;
    }
    case FLOAT: {
      FmtBox* box = fmt_new_box(ctx, FLOAT, level);
      box->dag = exponent;
      slot->box = box;
      fmt_layout_float(ctx, box, exponent, level, false, slot);
      fmt_fallback_text(ctx, box, exponent);
      break;
    }
    default:
      fmt_layout_dag(ctx, exponent, PREC_NONE, level, slot, operand_index);
      return 1;
  }
  if (operand_index != 0) fmt_slot_path1(ctx, slot, operand_index);
  return 1;
}

// Draws the product as a numerator over a denominator, stacked or inline. The coefficient is used
// only if no factor stands in the numerator, and the result is then its sign; otherwise the result
// is 0.
int fmt_layout_product(FmtContext* ctx, FmtBox* box, Dag product, Dag coefficient, int level) {
  int pairs = static_cast<int>(product.length() - 1) / 2;
  int n = 0, d = 0;
  for (int i = 0; i < pairs; ++i) {
    if (fmt_is_nonnegative_number(product.op(static_cast<std::uint32_t>(2 * i + 2)))) ++n;
    else ++d;
  }
  // Parenthesis precedences of the two rows.
  std::int32_t num_precedence = PREC_PRODUCT, den_precedence = PREC_POWER;
  // Only the first factor of each row matters: a row of several factors is judged by its count, so
  // these values decide for a row with one.
  bool first_num = true, first_den = true;
  for (int i = 0; i < pairs; ++i) {
    Dag base = product.op(static_cast<std::uint32_t>(2 * i + 1));
    Dag exponent = product.op(static_cast<std::uint32_t>(2 * i + 2));
    bool numerator = fmt_is_nonnegative_number(exponent);
    if (numerator && first_num) {
      first_num = false;
      // With another exponent the factor is a power, for which the starting value stands.
      if (fmt_is_integer_one(exponent)) num_precedence = first_base_precedence(base);
    } else if (!numerator && first_den) {
      first_den = false;
      if (dag_is_integer(exponent) && exponent.type() == INTNEG && fmt_is_unit_integer(exponent))
        den_precedence = first_base_precedence(base);
    }
  }
  // A product without numerator factors gets one slot in front for the coefficient or a 1. For
  // x^-1 y^-2, n = 0 and d = 2 give three slots: 0 above, 1 and 2 below.
  int slots = n + (n == 0 ? 1 : 0) + d;
  fmt_set_children(ctx, box, slots, 0);
  Row num{0, n == 0 ? 1 : n, 0, 0, 0};
  Row den{num.count, d, 0, 0, 0};
  bool linear = ctx->linear != 0;
  std::int32_t factor_gap = fmt_property(ctx, 1, level, FP_SPACE);
  // Linear-mode "*" glyphs between the factors of each row.
  int stars = linear ? std::max(0, num.count - 1) + std::max(0, d - 1) : 0;
  FmtChild* star_slots = fmt_new_slots(ctx, stars);
  int star_count = 0;
  int num_slot = 0, den_slot = den.first;
  std::int32_t nx = 0, dx = 0;
  int result = 0;
  for (int i = 0; i < pairs; ++i) {
    std::uint32_t bi = static_cast<std::uint32_t>(2 * i + 1);
    Dag base = product.op(bi);
    Dag exponent = product.op(bi + 1);
    bool numerator = fmt_is_nonnegative_number(exponent);
    FmtChild* slot = &box->parts[numerator ? num_slot++ : den_slot++];
    // Both rows grow from x = 0 independently, so factors of either kind may alternate in the
    // product.
    std::int32_t& x = numerator ? nx : dx;
    // The slot counter was already advanced, so the first factor of a row is seen as one past its
    // start.
    bool first_in_row = numerator ? num_slot == 1 : den_slot == den.first + 1;
    if (!first_in_row) {
      if (linear) {
        FmtChild* star = &star_slots[star_count++];
        star->box = fmt_glyph(ctx, G_TIMES, level);
        star->x = x;
        x = fmt_extent(x, star->box->width);
      } else {
        x = fmt_extent(x, factor_gap);
      }
    }
    fmt_layout_factor(ctx, (numerator ? n : d) == 1, level, base, exponent, slot,
                      static_cast<int>(bi), static_cast<int>(bi + 1));
    slot->x = x;
    x = fmt_extent(x, slot->box->width);
  }
  if (n == 0) {
    // omit_one is false below, so a coefficient of 1 or -1 still shows a 1 above the bar and the
    // slot has a box to measure.
    Dag shown = coefficient ? coefficient : make_integer(1);
    result = fmt_layout_coefficient(ctx, shown, level, false, &box->parts[0], 0);
    if (coefficient) num_precedence = static_cast<std::int32_t>(dag_tag_of(coefficient.type()));
    box->parts[0].x = 0;
    nx = box->parts[0].box->width;
  }
  num.width = nx;
  den.width = dx;
  measure_row(box, &num);
  measure_row(box, &den);
  std::int32_t wider = std::max(num.width, den.width);
  // The amount by which the bar is longer than the wider row. On character cells, rows narrower
  // than 3 get 2 more cells and wider ones none.
  std::int32_t extra = fmt_on_char_cells(ctx) ? (wider < 3 ? 2 : 0) : fmt_property(ctx, 1, level, FP_SPACE);
  // Two single characters on character cells are set as x/y, which saves the lines that a stacked
  // form would take.
  bool one_cell = fmt_on_char_cells(ctx) && num.width == 1 && den.width == 1 &&
                  row_height(num) == 1 && row_height(den) == 1;
  bool inline_form = d == 0 || fmt_extent(num.width, extra) > ctx->break_width ||
                     fmt_extent(den.width, extra) > ctx->break_width || linear || one_cell;
  if (!inline_form) {
    std::int32_t gap = fmt_property(ctx, 1, level, FP_RULE_GAP);
    std::int32_t thick = fmt_property(ctx, 1, level, FP_RULE_THICKNESS);
    std::int32_t width = fmt_extent(wider, extra);
    // The narrower row is centred over the wider one, and half of the extra width goes to the
    // left. For cell widths 2 and 1 with extra 2, the bar is 4 wide and both rows start at x = 1
    // after integer division.
    shift_row(box, num, (wider - num.width) / 2 + extra / 2, 0);
    std::int32_t bar_y = fmt_extent(gap, row_height(num));
    // The baseline runs along the lower edge of the bar. With a numerator of height 1, gap 0,
    // thickness 1 and a denominator of height 2, the bar is at y = 1, the ascent is 2, the
    // denominator starts at 2 and the height is 4.
    box->ascent = fmt_extent(bar_y, thick);
    std::int32_t den_top = fmt_extent(box->ascent, gap);
    shift_row(box, den, (wider - den.width) / 2 + extra / 2, den_top);
    box->height = fmt_extent(den_top, row_height(den));
    box->width = width;
    box->decor = fmt_new_slots(ctx, 1);
    box->n_decor = 1;
    box->decor[0].box = fmt_rule(ctx, width, 0, level);
    box->decor[0].x = 0;
    box->decor[0].y = bar_y;
    box->flags |= FMT_TWO_D;
    return result;
  }
  // Inline: numerator, slash and denominator side by side, with parentheses where needed.
  bool paren_num = d > 0 && num.count == 1 && num_precedence > PREC_PRODUCT;
  // Several factors after a slash need parentheses, since x/y*z would read as (x/y)*z; a single
  // one needs them only if it binds too loosely.
  bool paren_den = d > 0 && (d > 1 || den_precedence > PREC_DENOMINATOR);
  FmtBox* slash = nullptr;
  if (d > 0) {
    slash = fmt_glyph(ctx, G_SLASH, level);
    std::int32_t lower = std::min(row_height(num), row_height(den));
    // A slash shorter than the lower of the two rows is replaced by a stretched one, which is made
    // at least as tall as the device's value for that glyph.
    if (slash->height < lower) {
      slash = fmt_glyph(ctx, G_BIG_SLASH, level);
      ctx->device->stretch_size(ctx, slash, level,
                                std::max(lower, ctx->device->stretch_kind(ctx, G_BIG_SLASH, level)));
      if (slash->height > row_height(num) && slash->height > row_height(den))
        slash->ascent = std::max(num.ascent, den.ascent);
    }
  }
  // This must equal the number of slots filled below through k: two for each pair of parentheses,
  // one for the slash and one for each star.
  int decor_count = (paren_num ? 2 : 0) + (paren_den ? 2 : 0) + (slash ? 1 : 0) + star_count;
  box->decor = fmt_new_slots(ctx, decor_count);
  box->n_decor = decor_count;
  int k = 0;
  std::int32_t x = 0;
  std::int32_t inner_gap = fmt_property(ctx, 0, level, FP_DELIMITER_GAP);
  // Each row's factor positions are relative to its own start; lay the rows out in turn.
  auto place_row = [&](const Row& row, std::int32_t row_width, bool parens, int star_first,
                       int star_n) {
    FmtChild* left = nullptr;
    FmtChild* right = nullptr;
    FmtGlyphPair pair{nullptr, nullptr};
    if (parens) {
      pair = fmt_paren_pair(ctx, row_height(row), level);
      left = &box->decor[k++];
      left->box = pair.left;
      left->x = x;
      x = fmt_extent(fmt_extent(x, pair.left->width), inner_gap);
    }
    for (int i = row.first; i < row.first + row.count; ++i) box->parts[i].x = fmt_extent(box->parts[i].x, x);
    for (int s = star_first; s < star_first + star_n; ++s) {
      FmtChild* star = &box->decor[k++];
      *star = star_slots[s];
      star->x = fmt_extent(star->x, x);
    }
    x = fmt_extent(x, row_width);
    if (parens) {
      x = fmt_extent(x, inner_gap);
      right = &box->decor[k++];
      right->box = pair.right;
      right->x = x;
      x = fmt_extent(x, pair.right->width);
      // A large parenthesis as tall as the row takes the row's ascent, so that it covers the row
      // exactly once baselines are aligned.
      for (FmtBox* p : {pair.left, pair.right})
        if (p->kind > G_LAST_SMALL && p->height == row_height(row)) p->ascent = row.ascent;
      fmt_pair_delimiters(left, right);
    }
  };
  int num_stars = linear ? std::max(0, num.count - 1) : 0;
  place_row(num, num.width, paren_num, 0, num_stars);
  if (slash) {
    FmtChild* s = &box->decor[k++];
    s->box = slash;
    s->x = x;
    x = fmt_extent(x, slash->width);
    place_row(den, den.width, paren_den, num_stars, star_count - num_stars);
  }
  // The parts still have just their x here; fmt_finish_row completes the box from the total width.
  fmt_finish_row(box, x);
  return result;
}

// Lays out the expansion raised to a machine integer. An exponent of 1 gives the bare expansion,
// with the precedence chosen by whether a coefficient will stand in front of it.
void fmt_series_power(FmtContext* ctx, Dag expansion, bool unit_coefficient, std::int32_t exponent,
                      int level, FmtChild* slot) {
  if (exponent == 1) {
    fmt_layout_dag(ctx, expansion, unit_coefficient ? PREC_SUM : PREC_POWER_OPERAND, level, slot, 1);
    return;
  }
  level = fmt_clip_level(ctx, level);
  FmtBox* box = fmt_new_box(ctx, POWER, level);
  fmt_set_children(ctx, box, 2, 1);
  fmt_layout_dag(ctx, expansion, PREC_POWER_OPERAND, level, &box->parts[0], 1);
  // The exponent is a plain count and not a Dag, so it gets a count box in place of the usual
  // layout.
  fmt_count_box(ctx, &box->parts[1], fmt_next_level(ctx, level), exponent);
  attach_power(ctx, box, level, &box->parts[0], &box->parts[1]);
  fmt_propagate_flags(box);
  slot->box = box;
}

// Puts parentheses or brackets around the argument in parts[1], after the callee in parts[0]. Both
// must already have boxes, and the box's decor is replaced.
void fmt_call_delimiters(FmtContext* ctx, FmtBox* box, int argument_level, int level,
                         bool is_call) {
  FmtChild* callee = &box->parts[0];
  FmtChild* args = &box->parts[1];
  FmtBox* a = args->box;
  std::int32_t limit = fmt_property(ctx, 0, argument_level, FP_LINE_HEIGHT) +
                       fmt_property(ctx, 0, argument_level, FP_TOLERANCE);
  std::uint32_t small_left = is_call ? G_LPAREN : G_LBRACKET;
  std::uint32_t small_right = is_call ? G_RPAREN : G_RBRACKET;
  std::uint32_t big_left = is_call ? G_BIG_LPAREN : G_BIG_LBRACKET;
  std::uint32_t big_right = is_call ? G_BIG_RPAREN : G_BIG_RBRACKET;
  FmtBox* left;
  FmtBox* right;
  // Arguments higher than one line plus the tolerance get stretched delimiters, except on
  // character cells.
  bool big = !fmt_on_char_cells(ctx) && a->height > limit;
  if (big) {
    left = fmt_glyph(ctx, big_left, level);
    right = fmt_glyph(ctx, big_right, level);
    // Both sides take the same size: the argument's height or the larger of the device's two
    // values, whichever is greatest. They also take its ascent, so that all three line up.
    std::int32_t size = std::max({a->height, ctx->device->stretch_kind(ctx, big_left, level),
                                  ctx->device->stretch_kind(ctx, big_right, level)});
    ctx->device->stretch_size(ctx, left, level, size);
    ctx->device->stretch_size(ctx, right, level, size);
    left->ascent = a->ascent;
    right->ascent = a->ascent;
  } else {
    left = fmt_glyph(ctx, small_left, level);
    right = fmt_glyph(ctx, small_right, level);
  }
  box->decor = fmt_new_slots(ctx, 2);
  box->n_decor = 2;
  box->decor[0].box = left;
  box->decor[1].box = right;
  if (big) fmt_pair_delimiters(&box->decor[0], &box->decor[1]);
  std::int32_t gap = fmt_property(ctx, 0, level, FP_DELIMITER_GAP);
  callee->x = 0;
  // From left to right: a callee 1 wide, delimiters 1 wide, gap 0 and an argument 3 wide put the
  // left one at 1, the argument at 2, the right one at 5, and make the width 6.
  box->decor[0].x = callee->box->width;
  args->x = fmt_extent(fmt_extent(box->decor[0].x, left->width), gap);
  box->decor[1].x = fmt_extent(fmt_extent(args->x, a->width), gap);
  std::int32_t width = fmt_extent(box->decor[1].x, right->width);
  bool hang = !is_call && !fmt_on_char_cells(ctx) && !ctx->linear;
  if (!hang) {
    fmt_finish_row(box, width);
    return;
  }
  // An empty index on a two-dimensional device: the brackets hang as a subscript.
  FmtBox* b = callee->box;
  std::int32_t drop = fmt_property(ctx, 1, level, FP_SUB_DROP);
  // The group's top lies half a bracket above the point drop units over the callee's bottom. A
  // callee of height 12, drop 2 and brackets of height 10 give 12 - 2 - 5 = 5, and the box becomes
  // 15 high. The hold at 0 keeps the group inside the box for a low callee.
  std::int32_t top = std::max(0, b->height - drop - left->height / 2);
  callee->y = 0;
  for (FmtChild* slot : {&box->decor[0], &box->decor[1], args}) slot->y = top;
  // The callee alone sets the baseline, so hanging brackets do not shift the row.
  box->ascent = b->ascent;
  box->height = std::max(b->height, fmt_extent(top, std::max(left->height, a->height)));
  box->width = width;
}

// Builds the closing order term as a call whose name is the order's own function name and whose
// argument is the power of the expansion. The power is laid out as with a unit coefficient, since
// nothing multiplies it inside the call.
void fmt_order_term(FmtContext* ctx, FmtChild* slot, Dag order, Dag expansion,
                    std::int32_t exponent, int level) {
  level = fmt_clip_level(ctx, level);
  FmtBox* call = fmt_new_box(ctx, FUNCTION, level);
  call->dag = order;
  fmt_set_children(ctx, call, 2, 0);
  FmtBox* name = fmt_new_box(ctx, NAME, level);
  fmt_layout_function_name(ctx, name, order.op(1), level);
  name->flags |= FMT_GROUPED;
  call->parts[0].box = name;
  fmt_series_power(ctx, expansion, true, exponent, level, &call->parts[1]);
  fmt_call_delimiters(ctx, call, level, level);
  call->flags |= FMT_GROUPED;
  fmt_propagate_flags(call);
  slot->box = call;
}

void fmt_layout_series(FmtContext* ctx, FmtBox* box, Dag series, int level) {
  // Without an expansion operand the box is left as it came.
  if (series.length() < 2) return;
  Dag expansion = series.op(1);
  // After the expansion come pairs of coefficient and exponent, from index 2 on.
  int terms = static_cast<int>(series.length() - 2) / 2;
  bool linear = ctx->linear != 0;
  fmt_set_children(ctx, box, 2 * terms, linear ? 2 * terms : terms);
  std::int32_t x = 0;
  for (int k = 0; k < terms; ++k) {
    std::uint32_t ci = static_cast<std::uint32_t>(2 + 2 * k);
    Dag coefficient = series.op(ci);
    // The exponent is stored as a raw word and not as an operand, so it is read by index and
    // converted to a signed value.
    std::int32_t exponent = static_cast<std::int32_t>(series[ci + 1]);
    FmtChild* cslot = &box->parts[2 * k];
    FmtChild* pslot = &box->parts[2 * k + 1];
    FmtChild* star = linear ? &box->decor[terms + k] : nullptr;
    FmtPairMeasures pair{0, 0, 0};
    int negative = 0;
    // An order term is recognised only in the last position; its sign is then a plus.
    if (k == terms - 1 && fmt_is_order_one(coefficient)) {
      fmt_order_term(ctx, pslot, coefficient, expansion, exponent, level);
      pair = {pslot->box->width, pslot->box->height, pslot->box->ascent};
    } else if (exponent != 0) {
      // The power is laid out first, so fmt_layout_scaled_term finds the slot filled. It then
      // neither lays out the expansion again nor folds the coefficient into a fraction.
      fmt_series_power(ctx, expansion, fmt_is_integer_one(coefficient), exponent, level, pslot);
      negative = fmt_layout_scaled_term(ctx, coefficient, expansion, level, cslot, pslot, &pair,
                                        star, static_cast<int>(ci), 0);
    } else {
      // For exponent 0 the coefficient is the whole term, so a 1 has to be shown.
      negative = fmt_layout_coefficient(ctx, coefficient, level, false, cslot, static_cast<int>(ci));
      pair = {cslot->box->width, cslot->box->height, cslot->box->ascent};
    }
    // The first term gets a sign only if negative. A series with coefficients 1 and -1/2 at
    // exponents 0 and 2 starts bare and draws a minus before the second term.
    if (k > 0 || negative) {
      FmtBox* sign = fmt_glyph(ctx, negative ? G_MINUS : G_PLUS, level);
      box->decor[k].box = sign;
      box->decor[k].x = x;
      x = fmt_extent(x, sign->width);
    }
    cslot->x = fmt_extent(cslot->x, x);
    pslot->x = fmt_extent(pslot->x, x);
    if (star && star->box) star->x = fmt_extent(star->x, x);
    x = fmt_extent(x, pair.width);
  }
  fmt_finish_row(box, x);
}
