// Function calls and indexed names, and the table of functions shown in mathematical notation.
#include <algorithm>
#include <cstring>

#include "formatter/layout.h"
#include "kernel/core/dag_services.h"

namespace {

// Lays out function calls and indexed names as boxes, giving certain functions the look of
// mathematical notation. fmt_special_function looks the callee up in a sorted table and hands the
// call to the entry's routine or to the shared word operator layout. A routine checks the argument
// count, fills the box's part and decoration slots, positions them, and in most cases reports a
// precedence. False means that the notation does not apply. fmt_layout_call builds the plain form,
// a head followed by its argument sequence, with delimiters or as a script.
constexpr int FONT_ROMAN = 0;
constexpr int FONT_SYMBOL_TEXT = 3;

// Operand 0 of a sequence is counted in its length, so f(a, b) has a sequence of length 3 and
// gives 2. An empty sequence gives 0, while -1 marks a call with no argument sequence, so callers
// can tell the two apart.
int argument_count(Dag call) {
  if (call.length() < 3) return -1;
  Dag args = call.op(2);
  return args.type() == EXPSEQ ? static_cast<int>(args.length()) - 1 : -1;
}

// Argument i (from 1) laid out into a slot with the operand path (2, i).
void layout_argument(FmtContext* ctx, Dag call, int i, std::int32_t context, int level,
                     FmtChild* slot) {
  fmt_layout_dag(ctx, call.op(2).op(static_cast<std::uint32_t>(i)), context, level, slot, 0);
  fmt_slot_path2(ctx, slot, 2, i);
}

// Slots placed side by side from x 0 with the given gaps after each, then one baseline.
void row_with_gap(FmtBox* box, FmtChild** slots, int n, std::int32_t gap) {
  std::int32_t x = 0;
  for (int i = 0; i < n; ++i) {
    slots[i]->x = x;
    x = fmt_extent(x, slots[i]->box->width);
    // The last slot gets no gap: widths 5, 3 and 4 with gap 2 give x of 0, 7 and 12, and a row
    // width of 16.
    if (i + 1 < n) x = fmt_extent(x, gap);
  }
  fmt_finish_row(box, x);
}

// Operands go in parts and operators in decor, so f@g@h fills three parts and two decorations.
// Operator i - 1 is placed just before operand i, with no gap on either side.
bool layout_composition(FmtContext* ctx, FmtBox* box, Dag call, int level, std::int32_t* precedence,
                        const FmtSpecialEntry& entry) {
  int n = argument_count(call);
  if (n < 2) return false;
  fmt_set_children(ctx, box, n, n - 1);
  std::int32_t x = 0;
  for (int i = 0; i < n; ++i) {
    if (i > 0) {
      FmtChild* op = &box->decor[i - 1];
      op->box = fmt_text_box(ctx, entry.text, entry.font, level, false);
      op->x = x;
      x = fmt_extent(x, op->box->width);
    }
    FmtChild* slot = &box->parts[i];
    layout_argument(ctx, call, i + 1, PREC_NAME, level, slot);
    slot->x = x;
    x = fmt_extent(x, slot->box->width);
  }
  fmt_finish_row(box, x);
  *precedence = PREC_PRODUCT;
  return true;
}

// In linear mode the operator is written inline by layout_composition, using the text of this
// entry. Otherwise the second argument becomes a script on the first, laid out at the next level.
bool layout_repeated_composition(FmtContext* ctx, FmtBox* box, Dag call, int level,
                                 std::int32_t* precedence, const FmtSpecialEntry& entry) {
  if (ctx->linear) return layout_composition(ctx, box, call, level, precedence, entry);
  if (argument_count(call) != 2) return false;
  fmt_set_children(ctx, box, 2, 0);
  layout_argument(ctx, call, 1, PREC_NAME, level, &box->parts[0]);
  layout_argument(ctx, call, 2, 1, fmt_next_level(ctx, level), &box->parts[1]);
  fmt_attach_script(ctx, 0, level, box, &box->parts[0], &box->parts[1]);
  box->kind = FMT_KIND_REPEATED_COMPOSITION;
  *precedence = PREC_PRODUCT;
  return true;
}

bool layout_abs(FmtContext* ctx, FmtBox* box, Dag call, int level, std::int32_t* precedence,
                const FmtSpecialEntry&) {
  if (argument_count(call) != 1) return false;
  fmt_set_children(ctx, box, 1, 2);
  FmtChild* arg = &box->parts[0];
  layout_argument(ctx, call, 1, PREC_NONE, level, arg);
  FmtBox* a = arg->box;
  std::int32_t line = fmt_property(ctx, 0, level, FP_LINE_HEIGHT);
  bool tall = a->height > line + fmt_property(ctx, 0, level, FP_TOLERANCE);
  FmtBox* left = fmt_glyph(ctx, G_LEFT_BAR, level);
  FmtBox* right = fmt_glyph(ctx, G_RIGHT_BAR, level);
  ctx->device->stretch_size(ctx, left, level, tall ? a->height : line);
  ctx->device->stretch_size(ctx, right, level, tall ? a->height : line);
  if (tall) {
    // Tall bars also take the argument's ascent, so that they cover the same span above and below
    // the baseline once the row is aligned.
    left->ascent = a->ascent;
    right->ascent = a->ascent;
  }
  box->decor[0].box = left;
  box->decor[1].box = right;
  fmt_pair_delimiters(&box->decor[0], &box->decor[1]);
  FmtChild* row[] = {&box->decor[0], arg, &box->decor[1]};
  row_with_gap(box, row, 3, fmt_property(ctx, 0, level, FP_SPACE));
  *precedence = PREC_NONE;
  return true;
}

// The whole sequence is one child with path 2, instead of one slot per argument, so any number of
// arguments is accepted, including none. The reported precedence is left as the caller set it.
bool layout_anglebracket(FmtContext* ctx, FmtBox* box, Dag call, int level, std::int32_t*,
                         const FmtSpecialEntry&) {
  if (argument_count(call) < 0) return false;
  fmt_set_children(ctx, box, 1, 0);
  FmtChild* seq = &box->parts[0];
  fmt_layout_dag(ctx, call.op(2), PREC_NONE, level, seq, 2);
  seq->x = 0;
  seq->y = 0;
  // The box takes on the sequence's size first, and the delimiters are then added around it.
  fmt_copy_metrics(box, seq->box);
  fmt_add_delimiters(ctx, box, level, '<', '>', false, false);
  return true;
}

// A built-up fraction: a product box whose only decoration is its rule.
bool is_built_up_fraction(const FmtBox* box) {
  return box->kind == PROD && box->n_decor == 1 && box->decor[0].box &&
         box->decor[0].box->kind == G_RULE;
}

// Draws a bar over the single argument. An argument wider than the break width is refused, and by
// then the box already holds its child slots.
bool layout_conjugate(FmtContext* ctx, FmtBox* box, Dag call, int level, std::int32_t* precedence,
                      const FmtSpecialEntry&) {
  if (argument_count(call) != 1) return false;
  fmt_set_children(ctx, box, 1, 1);
  FmtChild* arg = &box->parts[0];
  layout_argument(ctx, call, 1, PREC_NONE, level, arg);
  if (arg->box->width > ctx->break_width) return false;
  // A fraction directly under the bar would show two parallel rules, so it is parenthesized. The
  // context passed is one above the fraction's own precedence.
  if (is_built_up_fraction(arg->box)) fmt_parenthesize(ctx, arg, PREC_PRODUCT + 1, PREC_PRODUCT, level);
  // Read after the parenthesizing step, which may change the slot's box; the bar must match the
  // final width.
  FmtBox* a = arg->box;
  std::int32_t thickness = fmt_property(ctx, 0, level, FP_RULE_THICKNESS);
  FmtBox* bar = fmt_overbar(ctx, a->width, thickness, level);
  box->decor[0].box = bar;
  box->decor[0].x = 0;
  box->decor[0].y = thickness / 2;
  // Off character cells the argument drops by twice the bar's height, which leaves space beneath
  // the bar. A bar of height 3 over an argument of height 10 and ascent 8 gives height 16 and
  // ascent 14; on character cells it gives 13 and 11.
  std::int32_t drop = fmt_on_char_cells(ctx) ? bar->height : fmt_extent(bar->height, bar->height);
  arg->x = 0;
  arg->y = drop;
  box->width = a->width;
  box->height = fmt_extent(a->height, drop);
  box->ascent = fmt_extent(a->ascent, drop);
  box->kind = FMT_KIND_CONJUGATE;
  box->flags |= FMT_TWO_D;
  *precedence = PREC_NONE;
  return true;
}

// Refused on character cells and for arguments wider than the break width. The precedence is left
// untouched.
bool layout_sqrt(FmtContext* ctx, FmtBox* box, Dag call, int level, std::int32_t*,
                 const FmtSpecialEntry&) {
  if (argument_count(call) != 1 || fmt_on_char_cells(ctx)) return false;
  fmt_set_children(ctx, box, 1, 0);
  FmtChild* arg = &box->parts[0];
  layout_argument(ctx, call, 1, PREC_NONE, level, arg);
  if (arg->box->width > ctx->break_width) return false;
  fmt_place_under_radical(ctx, box, arg, level);
  box->kind = FMT_KIND_SQRT;
  box->flags |= FMT_TWO_D;
  return true;
}

// The letter e is a decoration, since it matches no operand of the call. exp(1) is that letter
// alone, with no parts; any other argument becomes its script at the next level.
bool layout_exp(FmtContext* ctx, FmtBox* box, Dag call, int level, std::int32_t* precedence,
                const FmtSpecialEntry&) {
  if (argument_count(call) != 1 || fmt_on_char_cells(ctx)) return false;
  Dag argument = call.op(2).op(1);
  FmtBox* e = fmt_text_box(ctx, "e", FONT_SYMBOL_TEXT, level, false);
  if (fmt_is_integer_one(argument)) {
    fmt_set_children(ctx, box, 0, 1);
    box->decor[0].box = e;
    fmt_copy_metrics(box, e);
  } else {
    fmt_set_children(ctx, box, 1, 1);
    FmtChild base{0, 0, nullptr, e};
    layout_argument(ctx, call, 1, PREC_POWER_OPERAND, fmt_next_level(ctx, level), &box->parts[0]);
    fmt_attach_script(ctx, 0, level, box, &base, &box->parts[0]);
    // Copied after fmt_attach_script has run, so that a position it gives the base reaches the
    // stored slot.
    box->decor[0] = base;
  }
  box->kind = FMT_KIND_EXPONENTIAL;
  *precedence = PREC_PRODUCT;
  return true;
}

// The argument is laid out as the operand of a power, and the mark follows it with no gap.
bool layout_factorial(FmtContext* ctx, FmtBox* box, Dag call, int level, std::int32_t* precedence,
                      const FmtSpecialEntry&) {
  if (argument_count(call) != 1) return false;
  fmt_set_children(ctx, box, 1, 1);
  layout_argument(ctx, call, 1, PREC_POWER_OPERAND, level, &box->parts[0]);
  box->decor[0].box = fmt_text_box(ctx, "!", FONT_ROMAN, level, false);
  FmtChild* row[] = {&box->parts[0], &box->decor[0]};
  row_with_gap(box, row, 2, 0);
  *precedence = PREC_PRODUCT;
  return true;
}

// Puts the function name between its two arguments. Unlike a table operator's text, the name is an
// operand of the call, so it is a part with path 1 and not a decoration.
bool layout_neutral(FmtContext* ctx, FmtBox* box, Dag call, int level, std::int32_t* precedence,
                    const FmtSpecialEntry&) {
  if (argument_count(call) != 2) return false;
  fmt_set_children(ctx, box, 3, 0);
  layout_argument(ctx, call, 1, PREC_PRODUCT, level, &box->parts[0]);
  FmtBox* name = fmt_new_box(ctx, NAME, level);
  fmt_layout_function_name(ctx, name, call.op(1), level);
  box->parts[1].box = name;
  fmt_slot_path1(ctx, &box->parts[1], 1);
  layout_argument(ctx, call, 2, PREC_PRODUCT, level, &box->parts[2]);
  FmtChild* row[] = {&box->parts[0], &box->parts[1], &box->parts[2]};
  row_with_gap(box, row, 3, fmt_property(ctx, 0, level, FP_BLANK));
  *precedence = PREC_WORD_OPERATOR;
  return true;
}

// Infix, prefix and postfix word operators.
bool layout_word_operator(FmtContext* ctx, FmtBox* box, Dag call, int level,
                          std::int32_t* precedence, const FmtSpecialEntry& entry) {
  if (call.length() != 3) return false;
  int n = argument_count(call);
  // Mode 0 is infix and needs two arguments; the other modes reaching here take one. mod(a, b)
  // becomes a, the word, then b, separated by blanks measured in the operator's font.
  if (n != (entry.mode == 0 ? 2 : 1)) return false;
  fmt_set_children(ctx, box, n, 1);
  for (int i = 0; i < n; ++i) layout_argument(ctx, call, i + 1, PREC_PRODUCT, level, &box->parts[i]);
  FmtChild* text = &box->decor[0];
  text->box = fmt_text_box(ctx, entry.text, entry.font, level, false);
  std::int32_t gap = fmt_property(ctx, entry.font, level, FP_BLANK);
  if (entry.mode == 0) {
    FmtChild* row[] = {&box->parts[0], text, &box->parts[1]};
    row_with_gap(box, row, 3, gap);
    *precedence = PREC_WORD_OPERATOR;
  } else if (entry.mode == 1) {
    FmtChild* row[] = {text, &box->parts[0]};
    row_with_gap(box, row, 2, 0);
  } else {
    FmtChild* row[] = {&box->parts[0], text};
    row_with_gap(box, row, 2, 0);
  }
  return true;
}

// Sorted by name in byte order; looked up by binary search.
const FmtSpecialEntry special_functions[] = {
    {"$", 0, "$", 0, 0, nullptr},
    {"@", 3, "@", 0, 1, layout_composition},
    {"@@", 3, "@@", 0, 1, layout_repeated_composition},
    {"ARRAY", 3, nullptr, 0, 0, fmt_layout_array_display},
    {"Diff", 3, nullptr, 0, 0, fmt_layout_derivative},
    {"Eval", 3, nullptr, 0, 0, fmt_layout_eval},
    {"Int", 3, nullptr, 0, 0, fmt_layout_integral},
    {"Limit", 3, nullptr, 0, 0, fmt_layout_limit},
    {"MATRIX", 3, nullptr, 0, 0, fmt_matrix_call},
    {"PIECEWISE", 3, nullptr, 0, 0, fmt_layout_piecewise},
    {"Product", 3, nullptr, 0, 0, fmt_layout_bigop},
    {"Sum", 3, nullptr, 0, 0, fmt_layout_bigop},
    {"TABLE", 3, nullptr, 0, 0, fmt_layout_table_display},
    {"VECTOR", 3, nullptr, 0, 0, fmt_vector_call},
    {"abs", 3, nullptr, 0, 0, layout_abs},
    {"anglebracket", 3, nullptr, 0, 1, layout_anglebracket},
    {"conjugate", 3, nullptr, 0, 0, layout_conjugate},
    {"diff", 3, nullptr, 0, 0, fmt_layout_derivative},
    {"eval", 3, nullptr, 0, 0, fmt_layout_eval},
    {"exp", 3, nullptr, 0, 0, layout_exp},
    {"factorial", 3, nullptr, 0, 1, layout_factorial},
    {"int", 3, nullptr, 0, 0, fmt_layout_integral},
    {"intersect", 0, "intersect", 0, 1, nullptr},
    {"limit", 3, nullptr, 0, 0, fmt_layout_limit},
    {"matrix", 3, nullptr, 0, 0, fmt_matrix_call},
    {"minus", 0, "minus", 0, 1, nullptr},
    {"mod", 0, "mod", 0, 1, nullptr},
    {"product", 3, nullptr, 0, 0, fmt_layout_bigop},
    {"sqrt", 3, nullptr, 0, 0, layout_sqrt},
    {"sum", 3, nullptr, 0, 0, fmt_layout_bigop},
    {"union", 0, "union", 0, 1, nullptr},
    {"vector", 3, nullptr, 0, 0, fmt_vector_call},
};
constexpr int SPECIAL_COUNT = sizeof special_functions / sizeof special_functions[0];
// Adding or removing an entry means changing this count. It does not check the order, which the
// binary search depends on.
static_assert(SPECIAL_COUNT == 32);

// Shared by names that start with & and are not in the table. Its linear flag is set, so it also
// applies in linear mode.
const FmtSpecialEntry neutral_entry = {"&", 3, nullptr, 0, 1, layout_neutral};

}  // namespace

// Returns the table index, or -1 if absent. Looking up "diff" probes 15 (anglebracket), 23
// (limit), 19 (exp) and then 17, a match. Comparison is by byte, so "Diff" and "diff" are separate
// entries.
int fmt_find_special(const char* name) {
  int low = 0, high = SPECIAL_COUNT - 1;
  while (low <= high) {
    int mid = (low + high) / 2;
    int c = std::strcmp(name, special_functions[mid].name);
    if (c == 0) return mid;
    if (c < 0) high = mid - 1;
    else low = mid + 1;
  }
  return -1;
}

// An index out of range gives null, so the -1 of a failed search can be passed straight in.
const FmtSpecialEntry* fmt_special_entry(int index) {
  return index >= 0 && index < SPECIAL_COUNT ? &special_functions[index] : nullptr;
}

bool fmt_special_function(FmtContext* ctx, FmtBox* box, Dag call, int level,
                          std::int32_t* precedence) {
  if (call.length() < 3) return false;
  Dag callee = call.op(1);
  if (callee.type() != NAME) return false;
  const char* name = names_symbol_text(callee);
  const FmtSpecialEntry* entry = fmt_special_entry(fmt_find_special(name));
  // Tried after the table, so an exact entry takes priority over the prefix rule.
  if (!entry && name[0] == '&') entry = &neutral_entry;
  if (!entry) return false;
  bool accepted;
  if (entry->mode == 3) {
    // In linear mode a routine runs only if its entry allows it: factorial does, abs does not.
    if ((ctx->linear && !entry->linear) || !entry->routine) return false;
    accepted = entry->routine(ctx, box, call, level, precedence, *entry);
  } else {
    accepted = layout_word_operator(ctx, box, call, level, precedence, *entry);
  }
  // Replaces just the general kind; a routine that set its own, such as the one for roots, keeps
  // it.
  if (accepted && box->kind == FUNCTION) box->kind = FMT_KIND_SPECIAL_FUNCTION;
  return accepted;
}

void fmt_layout_call(FmtContext* ctx, FmtBox* box, Dag dag, int level) {
  if (dag.length() < 3 || dag.op(2).type() != EXPSEQ) return;  // malformed: linear text
  bool is_call = dag.type() == FUNCTION;
  // The indices of an indexed name move to the next level because they may be set as a script.
  // Call arguments, and everything in linear mode, stay at the current level.
  int argument_level = is_call || ctx->linear ? level : fmt_next_level(ctx, level);
  box->kind = dag.type();
  box->width = box->height = -1;
  // Clears every flag except the level bits and the inert mark.
  box->flags = static_cast<std::uint8_t>(box->flags & (FMT_LEVEL_MASK | FMT_INERT));
  fmt_set_children(ctx, box, 2, 0);
  FmtChild* callee = &box->parts[0];
  Dag head = dag.op(1);
  if (head.type() == NAME) {
    FmtBox* name = fmt_new_box(ctx, NAME, level);
    if (is_call) fmt_layout_function_name(ctx, name, head, level);
    else fmt_layout_name(ctx, name, head, level);
    callee->box = name;
    fmt_slot_path1(ctx, callee, 1);
  } else {
    // A head that is not a name, such as a sum being applied, is laid out in the callee context.
    fmt_layout_dag(ctx, head, PREC_CALLEE, level, callee, 1);
  }
  FmtChild* args = &box->parts[1];
  Dag seq = dag.op(2);
  FmtBox* a = fmt_new_box(ctx, EXPSEQ, argument_level);
  a->dag = seq;
  fmt_layout_sequence(ctx, a, seq, argument_level, 0);
  fmt_propagate_flags(a);
  args->box = a;
  fmt_slot_path1(ctx, args, 2);
  // A length of 1 means no operands. Such an index still gets delimiters, since a script would
  // have nothing to show.
  bool empty = seq.length() == 1;
  if (is_call || fmt_on_char_cells(ctx) || ctx->linear || empty) {
    fmt_call_delimiters(ctx, box, argument_level, level, is_call);
  } else {
    fmt_attach_script(ctx, 1, level, box, callee, args);
  }
}
