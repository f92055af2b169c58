// Calculus notation: integrals, evaluation bars, big sums and products, derivatives, limits.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "formatter/layout.h"
#include "kernel/core/dag_services.h"

namespace {

constexpr int FONT_ROMAN = 0;
constexpr int FONT_ITALIC = 1;
constexpr int MAX_VARIABLES = 64;

// The argument sequence's length includes its header, hence the minus one. Anything without such a
// sequence yields -1, which the layouts here reject through their own count checks.
int argument_count(Dag call) {
  if (call.length() < 3 || call.op(2).type() != EXPSEQ) return -1;
  return static_cast<int>(call.op(2).length()) - 1;
}

// Arguments are numbered from 1. The caller must have checked argument_count first.
Dag argument(Dag call, int i) { return call.op(2).op(static_cast<std::uint32_t>(i)); }

// A capital first letter marks the inert form, so Int is inert and int is not.
bool is_inert(const FmtSpecialEntry& entry) { return entry.name[0] >= 'A' && entry.name[0] <= 'Z'; }

// The callee must be a plain name, and the match is exact and case-sensitive, so both spellings
// have to be listed where both are wanted.
bool callee_is(Dag dag, std::initializer_list<const char*> names) {
  if (dag.type() != FUNCTION || dag.length() < 3 || dag.op(1).type() != NAME) return false;
  const char* text = names_symbol_text(dag.op(1));
  for (const char* name : names)
    if (std::strcmp(text, name) == 0) return true;
  return false;
}

bool is_variable(Dag dag) {
  switch (dag.type()) {
    case NAME: case TABLEREF: case LOCAL: case PARAM: return true;
    default: return false;
  }
}

// The content of a parenthesised group, or the box itself.
const FmtBox* unwrap_group(const FmtBox* box) {
  if (box->kind == FMT_KIND_GROUP && box->n_parts == 1 && box->parts[0].box) return box->parts[0].box;
  return box;
}

void mark_inert(FmtBox* box, bool inert) {
  if (inert) box->flags |= FMT_INERT;
}

// A private copy of a glyph, so that flags set on it do not reach the device's shared boxes.
FmtBox* own_glyph(FmtContext* ctx, std::uint32_t code, int level) {
  FmtBox* shared = fmt_glyph(ctx, code, level);
  // The assignment below replaces all that fmt_new_box set; the new box just provides separate
  // storage.
  FmtBox* box = fmt_new_box(ctx, code, level);
  *box = *shared;
  return box;
}

// An empty slot is skipped and takes up neither width nor gap. The gap follows each filled slot
// except the last position.
void place_row(FmtBox* box, FmtChild** slots, int n, std::int32_t x, std::int32_t gap) {
  for (int i = 0; i < n; ++i) {
    if (!slots[i]->box) continue;
    slots[i]->x = x;
    x = fmt_extent(x, slots[i]->box->width);
    if (i + 1 < n) x = fmt_extent(x, gap);
  }
  fmt_finish_row(box, x);
}

}  // namespace

// Builds a row of sign, integrand, "d" and variable. The limits belong to a nested sign box, so
// the outer row treats the sign and its limits as one part. False means the call is declined,
// possibly after box has been given children; precedence is written on success alone.
bool fmt_layout_integral(FmtContext* ctx, FmtBox* box, Dag call, int level,
                         std::int32_t* precedence, const FmtSpecialEntry& entry) {
  if (argument_count(call) != 2) return false;
  bool inert = is_inert(entry);
  Dag f = argument(call, 1);
  Dag e = argument(call, 2);
  // Only a variable equated to a two-ended range counts as definite. Any other second argument is
  // laid out whole after the "d".
  bool definite = e.type() == EQUATION && is_variable(e.op(1)) && e.op(2).type() == RANGE &&
                  e.op(2).length() == 3;
  int small = fmt_next_level(ctx, level);
  fmt_set_children(ctx, box, 3, 1);
  FmtBox* sign_box = fmt_new_box(ctx, FMT_KIND_INTEGRAL_SIGN, level);
  sign_box->flags |= FMT_GROUPED;
  fmt_set_children(ctx, sign_box, definite ? 2 : 0, 1);
  box->parts[0].box = sign_box;
  FmtChild* lower = definite ? &sign_box->parts[0] : nullptr;
  FmtChild* upper = definite ? &sign_box->parts[1] : nullptr;
  if (definite) {
    fmt_layout_dag(ctx, e.op(2).op(1), PREC_NONE, small, lower, 0);
    // The path follows operands from the call: its argument sequence, the second argument, the
    // right side of the equation, then the range's first end. The other slot paths are built the
    // same way.
    fmt_slot_path4(ctx, lower, 2, 2, 2, 1);
    fmt_layout_dag(ctx, e.op(2).op(2), PREC_NONE, small, upper, 0);
    fmt_slot_path4(ctx, upper, 2, 2, 2, 2);
    // Limits wider than the break width cannot be split beside a sign, so the call is declined.
    if (lower->box->width > ctx->break_width || upper->box->width > ctx->break_width) return false;
  }
  FmtChild* body = &box->parts[1];
  fmt_layout_dag(ctx, f, PREC_NONE, level, body, 0);
  fmt_slot_path2(ctx, body, 2, 1);
  FmtChild* variable = &box->parts[2];
  fmt_layout_dag(ctx, definite ? e.op(1) : e, PREC_NONE, level, variable, 0);
  if (definite) fmt_slot_path3(ctx, variable, 2, 2, 1);
  else fmt_slot_path2(ctx, variable, 2, 2);

  // The sign's height: an inner integral's sign, else the integrand's.
  const FmtBox* inner = body->box;
  std::int32_t u;
  // For an integral directly inside this one, the inner sign's own height is reused. Measuring the
  // whole inner integral would make each outer sign taller than the one it encloses.
  if (callee_is(f, {"Int", "int"}) && inner->kind == FMT_KIND_SPECIAL_FUNCTION && inner->n_parts > 0 &&
      inner->parts[0].box && inner->parts[0].box->kind == FMT_KIND_INTEGRAL_SIGN) {
    u = inner->parts[0].box->decor[0].box->height;
  } else {
    u = inner->height;
    // Extra reach beyond the integrand, except on character cells, where a line height would be a
    // whole added row.
    if (!fmt_on_char_cells(ctx)) u = fmt_extent(u, fmt_property(ctx, 0, level, FP_LINE_HEIGHT));
  }
  // The device's stretch_kind value for this sign sets the least height, so a low integrand still
  // gets a full sign.
  u = std::max(u, ctx->device->stretch_kind(ctx, G_INTEGRAL, level));
  FmtBox* glyph = fmt_glyph(ctx, G_INTEGRAL, level);
  ctx->device->stretch_size(ctx, glyph, level, u);
  mark_inert(glyph, inert);
  FmtChild* sign = &sign_box->decor[0];
  sign->box = glyph;
  if (definite) {
    // Each fmt_attach_script call places a base and one script. The upper limit goes first and its
    // shift of the sign is saved. The lower limit is then placed against a copy of the slot in a
    // scratch box, so the second call cannot disturb the first result.
    fmt_attach_script(ctx, 0, level, sign_box, sign, upper);
    std::int32_t shift = sign->y;
    FmtBox scratch{};
    FmtChild base = *sign;
    fmt_attach_script(ctx, 1, level, &scratch, &base, lower);
    // The lower limit is tucked under the sign by a third of its width: a sign 9 wide moves it 3
    // to the left.
    lower->x -= glyph->width / 3;
    sign->x = 0;
    sign->y = shift;
    // The lower limit was placed relative to the scratch box, so it has to move down by the same
    // shift as the sign.
    lower->y = fmt_extent(lower->y, shift);
    sign_box->height = fmt_extent(shift, scratch.height);
    // Either limit may reach further right, so the width covers both.
    sign_box->width = std::max(fmt_extent(upper->x, upper->box->width),
                               fmt_extent(lower->x, lower->box->width));
  } else {
    sign->x = 0;
    sign->y = 0;
    sign_box->width = glyph->width;
    sign_box->height = glyph->height;
  }
  sign_box->ascent = fmt_extent(glyph->ascent, sign->y);
  sign_box->flags |= FMT_TWO_D;

  FmtBox* d = fmt_text_box(ctx, "d", FONT_ITALIC, level, false);
  mark_inert(d, inert);
  box->decor[0].box = d;
  std::int32_t x = sign_box->width;
  // On character cells the integrand would otherwise touch the sign.
  if (fmt_on_char_cells(ctx)) x = fmt_extent(x, fmt_property(ctx, 0, level, FP_SPACE));
  body->x = x;
  x = fmt_extent(fmt_extent(x, body->box->width), fmt_property(ctx, 0, level, FP_SPACE));
  box->decor[0].x = x;
  variable->x = fmt_extent(x, d->width);
  fmt_finish_row(box, fmt_extent(variable->x, variable->box->width));
  *precedence = PREC_PRODUCT;
  return true;
}

// Sets the expression, a vertical bar and the equation in smaller size at the bar's foot. A second
// argument that is not an equation, or not a list or set holding exactly one, is declined.
bool fmt_layout_eval(FmtContext* ctx, FmtBox* box, Dag call, int level, std::int32_t* precedence,
                     const FmtSpecialEntry& entry) {
  if (argument_count(call) != 2) return false;
  Dag expression = argument(call, 1);
  Dag equation = argument(call, 2);
  bool in_braces = false;
  if (equation.type() == LIST || equation.type() == SET) {
    Dag seq = equation.op(1);
    // A sequence's length counts its header, so 2 means one element.
    if (seq.type() != EXPSEQ || seq.length() != 2) return false;
    equation = seq.op(1);
    in_braces = true;
  }
  if (equation.type() != EQUATION) return false;
  fmt_set_children(ctx, box, 2, 1);
  FmtChild* e = &box->parts[0];
  FmtChild* q = &box->parts[1];
  fmt_layout_dag(ctx, expression, PREC_EVAL_OPERAND, level, e, 0);
  fmt_slot_path2(ctx, e, 2, 1);
  fmt_layout_dag(ctx, equation, PREC_NONE, fmt_next_level(ctx, level), q, 0);
  // The braces add a level to the operand path, which must still lead to the equation itself.
  if (in_braces) fmt_slot_path4(ctx, q, 2, 2, 1, 1);
  else fmt_slot_path2(ctx, q, 2, 2);
  FmtBox* eb = e->box;
  FmtBox* qb = q->box;
  e->y = 0;
  // The equation starts at the expression's baseline. If it would end above the expression's
  // bottom, it is moved down to line up there: with ascent 10, height 30 and an equation 8 high,
  // 10 + 8 falls short of 30, so it starts at 22.
  q->y = eb->ascent;
  if (fmt_extent(q->y, qb->height) < eb->height) q->y = eb->height - qb->height;
  box->ascent = eb->ascent;
  box->height = std::max(eb->height, fmt_extent(q->y, qb->height));
  FmtBox* bar = fmt_glyph(ctx, G_EVAL_BAR, level);
  // For this glyph n_parts carries the equation's ascent, not a number of children. It is set
  // before the stretch call, which receives the same box.
  bar->n_parts = qb->ascent;
  ctx->device->stretch_size(ctx, bar, level, box->height);
  mark_inert(bar, is_inert(entry));
  box->decor[0].box = bar;
  box->decor[0].y = 0;
  std::int32_t gap = fmt_property(ctx, 0, level, FP_DELIMITER_GAP);
  e->x = 0;
  box->decor[0].x = fmt_extent(eb->width, gap);
  q->x = fmt_extent(fmt_extent(box->decor[0].x, bar->width), gap);
  box->width = fmt_extent(q->x, qb->width);
  // The box gets a kind of its own here, while the other layouts in this file leave it unchanged.
  box->kind = FMT_KIND_EVAL_BAR;
  box->flags |= FMT_TWO_D;
  *precedence = PREC_PRODUCT;
  return true;
}

// Accepts a summand alone, or with a second argument of the form k, k = a or k = a..b. The limits
// are stacked with the sign in a nested operator box, and the summand follows in the outer row.
bool fmt_layout_bigop(FmtContext* ctx, FmtBox* box, Dag call, int level, std::int32_t* precedence,
                      const FmtSpecialEntry& entry) {
  int n = argument_count(call);
  if (n != 1 && n != 2) return false;
  bool product = std::strcmp(entry.name, "Product") == 0 || std::strcmp(entry.name, "product") == 0;
  std::uint32_t code = product ? G_PRODUCT : G_SUMMATION;
  int small = fmt_next_level(ctx, level);
  // Null references stand for limits that were not given; the tests below decide from them which
  // parts to build.
  Dag range_of = n == 2 ? argument(call, 2) : DAG_NULLREF;
  Dag name = DAG_NULLREF, low = DAG_NULLREF, high = DAG_NULLREF;
  if (range_of) {
    if (range_of.type() == EQUATION) {
      name = range_of.op(1);
      Dag value = range_of.op(2);
      if (value.type() == RANGE && value.length() == 3) {
        low = value.op(1);
        high = value.op(2);
      } else {
        // A right side that is not a range goes whole under the sign, and nothing is put above.
        low = value;
      }
    } else if (is_variable(range_of)) {
      name = range_of;
    } else {
      return false;
    }
  }
  fmt_set_children(ctx, box, 2, 0);
  FmtBox* op = fmt_new_box(ctx, product ? FMT_KIND_PRODUCT_SIGN : FMT_KIND_SUMMATION_SIGN, level);
  op->flags |= FMT_GROUPED | FMT_TWO_D;
  fmt_set_children(ctx, op, 2, 1);
  box->parts[0].box = op;
  FmtChild* lower = &op->parts[0];
  FmtChild* upper = &op->parts[1];
  if (name && low) {
    FmtBox* row = fmt_new_box(ctx, FMT_KIND_LIMIT_ROW, small);
    row->flags |= FMT_GROUPED;
    fmt_set_children(ctx, row, 2, 1);
    fmt_layout_dag(ctx, name, PREC_NONE, small, &row->parts[0], 0);
    fmt_slot_path3(ctx, &row->parts[0], 2, 2, 1);
    fmt_layout_dag(ctx, low, PREC_NONE, small, &row->parts[1], 0);
    // With a range the lower end is one operand deeper than a single value, so the path gains a
    // step.
    if (high) fmt_slot_path4(ctx, &row->parts[1], 2, 2, 2, 1);
    else fmt_slot_path3(ctx, &row->parts[1], 2, 2, 2);
    row->decor[0].box = fmt_glyph(ctx, G_EQUALS, small);
    FmtChild* items[] = {&row->parts[0], &row->decor[0], &row->parts[1]};
    place_row(row, items, 3, 0, 0);
    lower->box = row;
  } else if (name) {
    fmt_layout_dag(ctx, name, PREC_NONE, small, lower, 0);
    fmt_slot_path2(ctx, lower, 2, 2);
  }
  if (high) {
    fmt_layout_dag(ctx, high, PREC_NONE, small, upper, 0);
    fmt_slot_path4(ctx, upper, 2, 2, 2, 2);
  }
  // A limit that was not given has no box and is passed over.
  for (FmtChild* part : {lower, upper})
    if (part->box && part->box->width > ctx->break_width) return false;
  FmtChild* summand = &box->parts[1];
  fmt_layout_dag(ctx, argument(call, 1), PREC_PRODUCT, level, summand, 0);
  fmt_slot_path2(ctx, summand, 2, 1);

  // The sign's height: that of an inner big operator's own summand, else the summand's.
  const FmtBox* content = unwrap_group(summand->box);
  std::int32_t h;
  // For nested operators the height comes from the inner one's summand, so signs in a row match
  // instead of growing outwards. The group around the inner operator had to be unwrapped to see
  // its kind.
  if (callee_is(argument(call, 1), {"Sum", "sum", "Product", "product"}) &&
      content->kind == FMT_KIND_SPECIAL_FUNCTION && content->n_parts == 2 && content->parts[1].box) {
    h = content->parts[1].box->height;
  } else {
    // A tall summand stretches the sign to three line heights at most: with a line height of 15, a
    // summand 80 high counts as 45.
    h = std::min(summand->box->height, 3 * fmt_property(ctx, 0, level, FP_LINE_HEIGHT));
  }
  h = std::max(h, ctx->device->stretch_kind(ctx, code, level));
  FmtBox* glyph = fmt_glyph(ctx, code, level);
  ctx->device->stretch_size(ctx, glyph, level, h);
  mark_inert(glyph, is_inert(entry));
  FmtChild* sign = &op->decor[0];
  sign->box = glyph;
  std::int32_t lower_w = lower->box ? lower->box->width : 0;
  std::int32_t lower_h = lower->box ? lower->box->height : 0;
  std::int32_t upper_w = upper->box ? upper->box->width : 0;
  std::int32_t upper_h = upper->box ? upper->box->height : 0;
  // Both limits and the sign are centred in the widest of the three. With a lower limit of 20, an
  // upper one of 6 and a sign of 12, the upper limit starts at 7, the sign at 4 and the lower
  // limit at 0.
  std::int32_t width = std::max({lower_w, upper_w, glyph->width});
  upper->x = (width - upper_w) / 2;
  upper->y = 0;
  sign->x = (width - glyph->width) / 2;
  sign->y = upper_h;
  lower->x = (width - lower_w) / 2;
  lower->y = fmt_extent(upper_h, glyph->height);
  op->width = width;
  op->height = fmt_extent(fmt_extent(upper_h, glyph->height), lower_h);
  // The baseline is the sign's own, pushed down by the upper limit, so the summand lines up with
  // the sign and not with the stack's top.
  op->ascent = fmt_extent(glyph->ascent, upper_h);
  summand->x = fmt_extent(width, fmt_property(ctx, 0, level, FP_BLANK));
  fmt_finish_row(box, fmt_extent(summand->x, summand->box->width));
  *precedence = PREC_BIG_OPERATOR;
  return true;
}

namespace {

// One factor of the denominator, with count as its exponent.
struct Variable {
  Dag dag;
  std::int32_t count;
  int path[4];  // operand path from the call, path[0] entries used
};

// order is the total of all counts and becomes the exponent in the numerator.
struct Variables {
  Variable items[MAX_VARIABLES];
  int n = 0;
  std::int64_t order = 0;
};

// Adds a plain variable, or one repeated with "$", such as x$3 with a count of 3. The repeat must
// be a positive integer of a single digit word; a symbolic or zero repeat makes the whole
// derivative decline.
bool collect_one(FmtContext* ctx, Variables* vars, Dag dag, std::initializer_list<int> path) {
  Dag variable = dag;
  std::int32_t count = 1;
  if (callee_is(dag, {"$"})) {
    if (argument_count(dag) != 2) return false;
    variable = argument(dag, 1);
    Dag c = argument(dag, 2);
    if (c.type() != INTPOS || c.length() != 2 || c[1] == 0) return false;
    count = static_cast<std::int32_t>(c[1]);
  }
  if (variable.type() != NAME && variable.type() != TABLEREF) return false;
  vars->order += count;
  // Checked at each addition, so neither the total nor a merged count can pass 9999.
  if (vars->order > 9999) return false;
  // Only neighbours are merged, so x, y, x stays three factors and the order of differentiation is
  // kept. With path tracking there is no merging, because one factor could not point to two
  // operands.
  if (!ctx->track_paths && vars->n > 0 && vars->items[vars->n - 1].dag == variable) {
    vars->items[vars->n - 1].count += count;
    return true;
  }
  if (vars->n == MAX_VARIABLES) return false;
  Variable& v = vars->items[vars->n++];
  v.dag = variable;
  v.count = count;
  int k = 0;
  for (int p : path) v.path[++k] = p;
  v.path[0] = k;
  return true;
}

// Variables of one call, from its last argument back to its second.
bool collect_variables(FmtContext* ctx, Variables* vars, Dag call, bool outer) {
  // Going backwards puts the variable differentiated last on the left: arguments x, y give a
  // denominator with y before x. Lists are read backwards too, so they fit the same order.
  int n = argument_count(call);
  for (int i = n; i >= 2; --i) {
    Dag a = argument(call, i);
    if (a.type() == LIST) {
      Dag seq = a.op(1);
      if (seq.type() != EXPSEQ) return false;
      for (int j = static_cast<int>(seq.length()) - 1; j >= 1; --j)
        if (!collect_one(ctx, vars, seq.op(static_cast<std::uint32_t>(j)),
                         outer ? std::initializer_list<int>{2, i, 1, j} : std::initializer_list<int>{}))
          return false;
    } else if (!collect_one(ctx, vars, a, outer ? std::initializer_list<int>{2, i} : std::initializer_list<int>{})) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Collects the variables first, then builds the denominator, the numerator and the quotient around
// a rule, with the expression to its right. All ways to decline come before box itself is given
// children.
bool fmt_layout_derivative(FmtContext* ctx, FmtBox* box, Dag call, int level,
                           std::int32_t* precedence, const FmtSpecialEntry& entry) {
  if (argument_count(call) < 2) return false;
  bool inert = is_inert(entry);
  Variables vars;
  if (!collect_variables(ctx, &vars, call, true)) return false;
  Dag expression = argument(call, 1);
  bool nested = false;
  // A derivative directly inside one of the same name is folded into it: diff(diff(f, x), x)
  // becomes a second derivative with x squared below. Just one level is folded, and not while
  // paths are tracked.
  if (!ctx->track_paths && callee_is(expression, {entry.name}) && argument_count(expression) >= 2) {
    // Works on a copy, so if the inner call cannot be collected the outer variables remain intact
    // and the inner call is laid out as an ordinary expression.
    Variables inner = vars;
    if (collect_variables(ctx, &inner, expression, false)) {
      vars = inner;
      expression = argument(expression, 1);
      nested = true;
    }
  }
  // An empty list as the second argument gets this far without giving a variable.
  if (vars.n == 0) return false;
  int small = fmt_next_level(ctx, level);
  // The same box is used in the numerator and before every denominator factor. That works because
  // positions are kept in the slots, not in the box.
  FmtBox* d = own_glyph(ctx, G_PARTIAL, level);
  d->flags |= FMT_GROUPED;
  mark_inert(d, inert);

  FmtBox* den = fmt_new_box(ctx, PROD, level);
  den->flags |= FMT_GROUPED;
  fmt_set_children(ctx, den, vars.n, vars.n);
  std::int32_t x = 0;
  std::int32_t gap = fmt_property(ctx, 0, level, FP_SPACE);
  for (int i = 0; i < vars.n; ++i) {
    const Variable& v = vars.items[i];
    if (i > 0) x = fmt_extent(x, gap);
    den->decor[i].box = d;
    den->decor[i].x = x;
    x = fmt_extent(x, d->width);
    FmtBox* power = fmt_new_box(ctx, POWER, level);
    FmtChild* slot = &den->parts[i];
    slot->box = power;
    if (v.path[0] > 0) {
      FmtIntVector* path = fmt_vector_new();
      for (int k = 1; k <= v.path[0]; ++k) fmt_vector_push(path, v.path[k]);
      fmt_slot_path_from_vector(ctx, slot, path);
      fmt_vector_free(path);
    }
    // An exponent is shown from 2 upwards. A count of 1 still gets a power box, with one part and
    // that part's metrics, so every factor has the same kind of box.
    if (v.count > 1) {
      fmt_set_children(ctx, power, 2, 0);
      fmt_layout_dag(ctx, v.dag, PREC_NONE, level, &power->parts[0], -1);
      fmt_count_box(ctx, &power->parts[1], small, v.count);
      fmt_attach_script(ctx, 0, level, power, &power->parts[0], &power->parts[1]);
    } else {
      fmt_set_children(ctx, power, 1, 0);
      fmt_layout_dag(ctx, v.dag, PREC_NONE, level, &power->parts[0], -1);
      fmt_copy_metrics(power, power->parts[0].box);
    }
    slot->x = x;
    x = fmt_extent(x, power->width);
  }
  fmt_finish_row(den, x);
  if (den->width > ctx->break_width) return false;

  FmtBox* num;
  // A first derivative uses the bare sign as its numerator; from order 2 on the sign carries the
  // total order, as the sum of the exponents below.
  if (vars.order >= 2) {
    num = fmt_new_box(ctx, POWER, level);
    fmt_set_children(ctx, num, 1, 1);
    num->decor[0].box = d;
    fmt_count_box(ctx, &num->parts[0], small, static_cast<std::int32_t>(vars.order));
    fmt_attach_script(ctx, 0, level, num, &num->decor[0], &num->parts[0]);
  } else {
    num = d;
  }
  if (num != d) num->flags |= FMT_GROUPED | FMT_ATOMIC;

  FmtBox* quotient = fmt_new_box(ctx, FMT_KIND_DERIVATIVE, level);
  fmt_set_children(ctx, quotient, 2, 1);
  std::int32_t width = std::max(num->width, den->width);
  quotient->parts[0].box = num;
  quotient->parts[0].x = (width - num->width) / 2;
  quotient->parts[0].y = 0;
  std::int32_t gap9 = fmt_property(ctx, FONT_ITALIC, level, FP_RULE_GAP);
  // The numerator starts at the very top, with no gap above it. With height 12, gap 2 and
  // thickness 1, the rule lies at 14, the baseline at 15 and the denominator at 17.
  std::int32_t bar_y = fmt_extent(num->height, gap9);
  FmtBox* bar = fmt_rule(ctx, width, 0, level);
  mark_inert(bar, inert);
  quotient->decor[0].box = bar;
  quotient->decor[0].y = bar_y;
  quotient->ascent = fmt_extent(bar_y, fmt_property(ctx, FONT_ITALIC, level, FP_RULE_THICKNESS));
  std::int32_t den_y = fmt_extent(gap9, quotient->ascent);
  quotient->parts[1].box = den;
  quotient->parts[1].x = (width - den->width) / 2;
  quotient->parts[1].y = den_y;
  quotient->height = fmt_extent(den_y, den->height);
  quotient->width = width;
  quotient->flags |= FMT_GROUPED | FMT_TWO_D;

  fmt_set_children(ctx, box, 2, 0);
  box->parts[0].box = quotient;
  FmtChild* shown = &box->parts[1];
  fmt_layout_dag(ctx, expression, PREC_PRODUCT, level, shown, 0);
  // After folding, the expression is the first argument of the first argument, so its path is two
  // steps longer.
  if (nested) fmt_slot_path4(ctx, shown, 2, 1, 2, 1);
  else fmt_slot_path2(ctx, shown, 2, 1);
  shown->x = fmt_extent(width, gap);
  fmt_finish_row(box, fmt_extent(shown->x, shown->box->width));
  *precedence = PREC_BIG_OPERATOR;
  return true;
}

// Places "lim" above a small row of variable, arrow, value and optional direction, then the
// expression to the right. The second argument must be an equation and a third one, if given, a
// name.
bool fmt_layout_limit(FmtContext* ctx, FmtBox* box, Dag call, int level, std::int32_t* precedence,
                      const FmtSpecialEntry& entry) {
  int n = argument_count(call);
  if (n != 2 && n != 3) return false;
  Dag equation = argument(call, 2);
  if (equation.type() != EQUATION) return false;
  const char* direction = nullptr;
  char other[24];
  if (n == 3) {
    Dag dir = argument(call, 3);
    if (dir.type() != NAME) return false;
    const char* text = names_symbol_text(dir);
    if (std::strcmp(text, "left") == 0) {
      direction = "-";
    } else if (std::strcmp(text, "right") == 0) {
      direction = "+";
    } else {
      // Any other direction name is shown after a comma, cut to 15 characters so that it fits the
      // local buffer.
      std::snprintf(other, sizeof other, ",%.15s", text);
      direction = other;
    }
  }
  int small = fmt_next_level(ctx, level);
  FmtBox* lim = fmt_new_box(ctx, FMT_KIND_LIMIT, level);
  fmt_set_children(ctx, lim, 2, direction ? 3 : 2);
  FmtChild* var = &lim->parts[0];
  FmtChild* value = &lim->parts[1];
  fmt_layout_dag(ctx, equation.op(1), PREC_NONE, small, var, 0);
  fmt_slot_path3(ctx, var, 2, 2, 1);
  fmt_layout_dag(ctx, equation.op(2), PREC_DENOMINATOR, small, value, 0);
  fmt_slot_path3(ctx, value, 2, 2, 2);
  FmtBox* word = fmt_text_box(ctx, "lim", FONT_ROMAN, level, false);
  mark_inert(word, is_inert(entry));
  lim->decor[0].box = word;
  lim->decor[1].box = fmt_glyph(ctx, G_ARROW, small);
  // The direction may lie in that local buffer, which ends with this function, hence the true as
  // last argument.
  if (direction) lim->decor[2].box = fmt_text_box(ctx, direction, FONT_ROMAN, small, true);

  // The row under "lim", on one baseline.
  FmtChild* row[] = {var, &lim->decor[1], value, direction ? &lim->decor[2] : nullptr};
  // The fourth entry is null without a direction, so the count must keep both loops away from it.
  int count = direction ? 4 : 3;
  std::int32_t ascent = 0, descent = 0, row_width = 0;
  for (int i = 0; i < count; ++i) {
    FmtBox* b = row[i]->box;
    row[i]->x = row_width;
    row_width = fmt_extent(row_width, b->width);
    // Ascent and descent are gathered separately because the tallest part above the baseline need
    // not be the deepest below it. With ascents 8 and 5 the second part is set 3 lower, and both
    // then share a baseline.
    ascent = std::max(ascent, b->ascent);
    descent = std::max(descent, b->height - b->ascent);
  }
  if (row_width > ctx->break_width) return false;
  std::int32_t width = std::max(row_width, word->width);
  std::int32_t row_shift = (width - row_width) / 2;
  for (int i = 0; i < count; ++i) {
    row[i]->x = fmt_extent(row[i]->x, row_shift);
    row[i]->y = fmt_extent(word->height, ascent - row[i]->box->ascent);
  }
  lim->decor[0].x = (width - word->width) / 2;
  lim->decor[0].y = 0;
  lim->width = width;
  // The baseline is that of the word "lim", so the expression lines up with the word while the row
  // hangs below.
  lim->ascent = word->ascent;
  lim->height = fmt_extent(word->height, fmt_extent(ascent, descent));
  lim->flags |= FMT_GROUPED | FMT_TWO_D;

  fmt_set_children(ctx, box, 2, 0);
  box->parts[0].box = lim;
  FmtChild* shown = &box->parts[1];
  fmt_layout_dag(ctx, argument(call, 1), PREC_NONE, level, shown, 0);
  fmt_slot_path2(ctx, shown, 2, 1);
  shown->x = fmt_extent(width, 2 * fmt_property(ctx, 0, level, FP_BLANK));
  fmt_finish_row(box, fmt_extent(shown->x, shown->box->width));
  *precedence = PREC_WORD_OPERATOR;
  return true;
}
