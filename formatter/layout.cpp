// The layout driver: root step with labels, dispatch by DAG type, precedence and parentheses.
#include <algorithm>

#include "formatter/layout.h"
#include "formatter/run.h"
#include "kernel/core/dag_services.h"

namespace {

// Turns an expression DAG into a tree of measured boxes, recursing from the root step into the
// dispatcher and through the construct routines back into it. A routine fills the box in the
// caller's slot and may adjust a precedence; the dispatcher then supplies text for an unmeasured
// box, stores the bare box for sharing and lastly adds parentheses if the context binds tighter.
// Larger precedence numbers bind more loosely. The root step installs the allocation and error
// hooks first, because failures travel as exceptions that it turns into a status and a null
// result.
[[noreturn]] void abandon(int status) { throw FmtAbandon{status}; }

// Nesting of layout calls now in progress, shared by all contexts. It returns to its earlier value
// even when a layout is abandoned, because the guards unwind with the exception.
int layout_depth = 0;

struct DepthGuard {
  DepthGuard() {
    if (++layout_depth > FMT_MAX_DEPTH) {
      // The destructor does not run for an object whose constructor throws, so the increment is
      // undone by hand; otherwise the count would stay one too high for later layouts.
      --layout_depth;
      abandon(FMT_TOO_LARGE);
    }
  }
  ~DepthGuard() { --layout_depth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
};

// Kernel errors raised during layout are reported under the out-of-memory status, whatever their
// message.
void abandon_on_kernel_error(const char*) { throw FmtAbandon{FMT_OUT_OF_MEMORY}; }

// An operand gets parentheses when its own precedence number exceeds the context given here. An
// equation (0x200001) inside an equation (context 0x200000) is wrapped, an AND inside an AND
// (0x200001 on both sides) is not, and an OR (0x200002) inside an AND is.
struct OperatorRow {
  std::uint32_t type;
  std::uint32_t glyph;
  bool prefix;
  std::int32_t precedence;  // 0: the type's own
  std::int32_t operand1;
  std::int32_t operand2;
};

// The operators laid out by the generic routine, with the glyphs of their box kinds.
const OperatorRow operator_rows[] = {
    {DCOLON, G_DCOLON, false, 0x1a0001, 0x1a0000, 0x1a0000},
    {CATENATE, G_PERIOD, false, 0xc0001, 0xc0001, 0xc0001},
    {EQUATION, G_EQUALS, false, 0x200001, 0x200000, 0x200000},
    {INEQUAT, G_NOT_EQUAL, false, 0x200001, 0x200000, 0x200000},
    {LESSEQ, G_LESS_EQUAL, false, 0x200001, 0x200000, 0x200000},
    {LESSTHAN, G_LESS, false, 0x200001, 0x200000, 0x200000},
    {AND, G_AND, false, 0x200001, 0x200001, 0x200001},
    {NOT, G_NOT, true, 0x200000, 0x200000, 0},
    {OR, G_OR, false, 0x200002, 0x200002, 0x200002},
    {RANGE, G_RANGE, false, 0x1a0001, 0x1a0000, 0x1a0000},
    {ASSIGN, G_ASSIGN, false, 0, 0x420000, 0x420000},
    {READ, G_READ, true, 0, 0, 0},
    {SAVE, G_SAVE, true, 0, 0, 0},
};

// Linear search; null tells the dispatcher that the type has no generic layout, so its box stays
// unmeasured and becomes linear text.
const OperatorRow* operator_row(std::uint32_t type) {
  for (const OperatorRow& row : operator_rows)
    if (row.type == type) return &row;
  return nullptr;
}

// Infix: left operand, glyph, right operand; prefix: glyph, operand. One baseline.
void layout_operator(FmtContext* ctx, FmtBox* box, Dag dag, int level, const OperatorRow& row,
                     std::int32_t* precedence) {
  // The DAG length includes the header word, so a binary operator has length 3 and its operands
  // are op(1) and op(2).
  int count = static_cast<int>(dag.length()) - 1;
  if (count != (row.prefix ? 1 : 2)) return;  // malformed: shown as linear text
  if (row.precedence != 0) *precedence = row.precedence;
  fmt_set_children(ctx, box, count, 1);
  for (int i = 0; i < count; ++i) {
    Dag operand = dag.op(static_cast<std::uint32_t>(i + 1));
    std::int32_t context = i == 0 ? row.operand1 : row.operand2;
    // A float beside the period glyph is judged against a context of its own instead of the row's,
    // on either side of the operator.
    if (row.type == CATENATE && operand.type() == FLOAT) context = PREC_FLOAT_IN_CATENATE;
    fmt_layout_dag(ctx, operand, context, level, &box->parts[i], i + 1);
  }
  FmtChild* glyph = &box->decor[0];
  glyph->box = fmt_glyph(ctx, row.glyph, level);
  std::int32_t x = 0;
  if (row.prefix) {
    glyph->x = 0;
    box->parts[0].x = glyph->box->width;
    x = fmt_extent(glyph->box->width, box->parts[0].box->width);
  } else {
    box->parts[0].x = 0;
    glyph->x = box->parts[0].box->width;
    box->parts[1].x = fmt_extent(glyph->x, glyph->box->width);
    x = fmt_extent(box->parts[1].x, box->parts[1].box->width);
  }
  fmt_finish_row(box, x);
}

// The quotes enclose the operand, so it is laid out with no context precedence and never gets
// parentheses of its own here.
void layout_uneval(FmtContext* ctx, FmtBox* box, Dag dag, int level) {
  if (dag.length() != 2) return;
  fmt_set_children(ctx, box, 1, 2);
  FmtChild* operand = &box->parts[0];
  fmt_layout_dag(ctx, dag.op(1), PREC_NONE, level, operand, 1);
  box->decor[0].box = fmt_glyph(ctx, G_QUOTE, level);
  box->decor[1].box = fmt_glyph(ctx, G_QUOTE, level);
  box->decor[0].x = 0;
  operand->x = box->decor[0].box->width;
  box->decor[1].x = fmt_extent(operand->x, operand->box->width);
  fmt_finish_row(box, fmt_extent(box->decor[1].x, box->decor[1].box->width));
}

// Shared by lists and sets. Another length leaves the box unmeasured, which sends it to the text
// fallback.
void layout_braced(FmtContext* ctx, FmtBox* box, Dag dag, int level, bool set) {
  if (dag.length() != 2 && dag.length() != 3) return;  // 3: with attributes
  fmt_set_children(ctx, box, 1, 0);
  FmtChild* seq = &box->parts[0];
  fmt_layout_dag(ctx, dag.op(1), PREC_SEQUENCE_ITEM, level, seq, 1);
  seq->x = 0;
  seq->y = 0;
  // The box takes the sequence's measurements first, because the delimiters are then added around
  // an already measured box. They may stretch only on devices other than character cells.
  fmt_copy_metrics(box, seq->box);
  fmt_add_delimiters(ctx, box, level, set ? '{' : '[', set ? '}' : ']', !fmt_on_char_cells(ctx),
                     false);
}

void layout_stop(FmtContext* ctx, FmtBox* box, int level) {
  fmt_set_children(ctx, box, 0, 1);
  box->decor[0].box = fmt_glyph(ctx, G_QUIT, level);
  fmt_copy_metrics(box, box->decor[0].box);
}

}  // namespace

// The kernel's type tag doubles as the default precedence; the dispatcher and the operator rows
// override it where the notation needs another value.
std::int32_t fmt_type_precedence(Dag dag) { return static_cast<std::int32_t>(dag_tag_of(dag.type())); }

void fmt_fallback_text(FmtContext* ctx, FmtBox* box, Dag dag) {
  // A negative width marks a box that its routine declined to lay out; a measured box is left
  // alone.
  if (box->width >= 0) return;
  box->kind = STRING;
  box->n_parts = 0;
  box->n_decor = 0;
  box->parts = nullptr;
  box->decor = nullptr;
  // The level bits must survive because the next line reads the level back from the box; flags
  // describing the abandoned layout are dropped.
  box->flags = static_cast<std::uint8_t>(box->flags & (FMT_LEVEL_MASK | FMT_ATOMIC | FMT_INERT));
  fmt_measure_text(ctx, box, fmt_linear_text(ctx, dag), 0, fmt_box_level(box), false);
}

// Wraps the slot's box in a group when the context number is nonzero and smaller than the box's.
// Returns the precedence the slot now has: 0 once wrapped, otherwise the one passed in. An empty
// slot is left untouched.
std::int32_t fmt_parenthesize(FmtContext* ctx, FmtChild* slot, std::int32_t box_precedence,
                              std::int32_t context_precedence, int level) {
  if (context_precedence == 0 || context_precedence >= box_precedence || !slot->box)
    return box_precedence;
  FmtBox* inner = slot->box;
  FmtBox* group = fmt_new_box(ctx, FMT_KIND_GROUP, fmt_clip_level(ctx, level));
  group->dag = inner->dag;
  fmt_set_children(ctx, group, 1, 0);
  group->parts[0].box = inner;
  // The group does not pass through flag propagation here, so the inner box's forced breaks are
  // copied by hand; without them the line breaker would not see them on the group.
  group->flags |= FMT_GROUPED | (inner->flags & (FMT_MUST_BREAK | FMT_MUST_BREAK_UP));
  fmt_copy_metrics(group, inner);
  fmt_add_delimiters(ctx, group, fmt_box_level(group), '(', ')', true, false);
  slot->box = group;
  return 0;
}

// Lays out one DAG into the slot and returns the resulting precedence. A positive operand index is
// recorded as the slot's path; the root passes 0 and label rows pass -1, so neither records one.
std::int32_t fmt_layout_dag(FmtContext* ctx, Dag dag, std::int32_t context_precedence, int level,
                            FmtChild* slot, int operand_index) {
  level = fmt_clip_level(ctx, level);
  if (!dag) abandon(FMT_INTERNAL_ERROR);
  DepthGuard depth;
  std::uint32_t type = dag.type();
  // Outside procedures every type may be shared. Inside one, only types from INTNEG to NAME are.
  bool sharing = !(ctx->proc_depth > 0 && !(type >= INTNEG && type <= NAME));
  if (operand_index > 0) fmt_slot_path1(ctx, slot, operand_index);
  std::int32_t precedence = fmt_type_precedence(dag);
  if (sharing) {
    // A shared box comes back without parentheses, together with its precedence, so each place of
    // use decides on its own parentheses.
    if (FmtBox* shared = fmt_share_get(ctx, dag, level, &precedence)) {
      slot->box = shared;
      return fmt_parenthesize(ctx, slot, precedence, context_precedence, level);
    }
  }
  FmtBox* box = fmt_new_box(ctx, type, level);
  box->dag = dag;
  slot->box = box;
  switch (type) {
    case INTNEG:
    case INTPOS:
      fmt_layout_integer(ctx, box, dag, level, true);
      // The leading minus makes a negative number behave like a sum, so it is wrapped wherever a
      // sum would be. Rationals and floats follow the same rule through the sign of op(1).
      if (type == INTNEG) precedence = PREC_SUM;
      break;
    case RATIONAL:
      fmt_layout_rational(ctx, box, dag, level, true, false);
      precedence = dag.op(1).type() == INTNEG ? PREC_SUM : PREC_PRODUCT;
      break;
    case FLOAT:
      fmt_layout_float(ctx, box, dag, level, true, slot);
      if (dag.op(1).type() == INTNEG) precedence = PREC_SUM;
      break;
    case STRING:
      fmt_measure_text(ctx, box, fmt_linear_text(ctx, dag), 0, level, false);
      break;
    case NAME:
      fmt_layout_name(ctx, box, dag, level);
      break;
    case TABLEREF:
      precedence = PREC_CALL;
      fmt_layout_call(ctx, box, dag, level);
      break;
    case POWER:
      // A DAG of unexpected length skips its routine, leaving the box for the text fallback below.
      if (dag.length() == 3) fmt_layout_power(ctx, box, dag, level);
      break;
    case PROD:
      if (dag.length() >= 3) fmt_layout_product(ctx, box, dag, DAG_NULLREF, level);
      break;
    case SERIES:
      fmt_layout_series(ctx, box, dag, level);
      break;
    case SUM:
      if (dag.length() >= 3) fmt_layout_sum(ctx, box, dag, level, false);
      break;
    case FUNCTION:
      precedence = PREC_ATOM;
      if (!fmt_special_function(ctx, box, dag, level, &precedence)) {
        // Set again because the special routine received the precedence by pointer and may have
        // changed it before declining.
        precedence = PREC_CALL;
        fmt_layout_call(ctx, box, dag, level);
      }
      break;
    case UNEVAL:
      layout_uneval(ctx, box, dag, level);
      precedence = PREC_ATOM;
      break;
    case EXPSEQ:
      fmt_layout_sequence(ctx, box, dag, level, 0);
      break;
    case LIST:
      // Matrix form is tried first, then vector form; a routine returning false passes the list
      // on. On success the precedence the routine chose is kept.
      if (fmt_has_attribute(dag, "matrix") && fmt_layout_matrix(ctx, box, dag, level, &precedence, false))
        break;
      if ((fmt_has_attribute(dag, "row") || fmt_has_attribute(dag, "column")) &&
          fmt_layout_vector(ctx, box, dag, level, &precedence))
        break;
      // Restores the kind in case a declined matrix or vector attempt altered it.
      box->kind = LIST;
      layout_braced(ctx, box, dag, level, false);
      precedence = PREC_ATOM;
      break;
    case SET:
      layout_braced(ctx, box, dag, level, true);
      precedence = PREC_ATOM;
      break;
    case LOCAL:
      fmt_layout_local(ctx, box, dag, level);
      precedence = PREC_ATOM;
      break;
    case PARAM:
      fmt_layout_param(ctx, box, dag, level);
      precedence = PREC_ATOM;
      break;
    case LEXICAL:
      // A lexical that stands for a value is replaced by it: the value is laid out into the same
      // slot under the same context, and nothing is shared under the lexical itself.
      if (Dag value = fmt_layout_lexical(ctx, box, dag, level))
        return fmt_layout_dag(ctx, value, context_precedence, level, slot, operand_index);
      precedence = PREC_ATOM;
      break;
    case PROC:
      fmt_layout_proc(ctx, box, dag, level);
      break;
    case FOR:
      fmt_layout_for(ctx, box, dag, level);
      break;
    case IF:
      fmt_layout_if(ctx, box, dag, level);
      break;
    case STATSEQ:
      fmt_layout_statements(ctx, box, dag, level);
      break;
    case STOP:
      layout_stop(ctx, box, level);
      break;
    default:
      if (const OperatorRow* row = operator_row(type))
        layout_operator(ctx, box, dag, level, *row, &precedence);
      break;
  }
  // Read again because a routine that was handed the slot, as the float one is, can put a
  // different box there.
  box = slot->box;
  if (fmt_kind_is_composite(box->kind)) fmt_propagate_flags(box);
  fmt_fallback_text(ctx, box, dag);
  // Stored before parenthesizing; a stored group would carry one context's parentheses into all
  // the others.
  if (sharing) fmt_share_put(ctx, dag, level, box, precedence);
  return fmt_parenthesize(ctx, slot, precedence, context_precedence, level);
}

void fmt_label_definition(FmtContext* ctx, int label, FmtChild* slot, int level) {
  Dag dag = fmt_label_dag(ctx, label);
  if (!dag) abandon(FMT_INTERNAL_ERROR);
  FmtBox* box = fmt_new_box(ctx, ASSIGN, fmt_clip_level(ctx, level));
  fmt_set_children(ctx, box, 2, 1);
  // The first pass takes what the share table holds for this DAG, the label. Forgetting that entry
  // makes the second pass build the full expression for the right side; without it both sides
  // would show the label.
  fmt_layout_dag(ctx, dag, PREC_NONE, level, &box->parts[0], -1);
  fmt_share_forget(ctx, dag);
  fmt_layout_dag(ctx, dag, PREC_NONE, level, &box->parts[1], -1);
  FmtChild* glyph = &box->decor[0];
  glyph->box = fmt_glyph(ctx, G_ASSIGN, level);
  glyph->x = box->parts[0].box->width;
  box->parts[1].x = fmt_extent(glyph->x, glyph->box->width);
  fmt_finish_row(box, fmt_extent(box->parts[1].x, box->parts[1].box->width));
  fmt_propagate_flags(box);
  slot->box = box;
}

FmtLines* fmt_layout_root(FmtContext* ctx, Dag dag) {
  int level = ctx->base_level;
  FmtLines* result = nullptr;
  FmtAllocHook saved_hook = fmt_get_alloc_hook();
  try {
    fmt_set_alloc_hook(abandon);
    ErrorHookScope hook(abandon_on_kernel_error);
    fmt_share_begin(ctx);
    fmt_labels_prepare(abandon, ctx, dag);
    int labels = fmt_label_count(ctx);
    // Names are gathered for all labels before any box is built.
    for (int n = 1; n <= labels; ++n) fmt_label_names(ctx, fmt_label_dag(ctx, n), n);
    result = static_cast<FmtLines*>(fmt_pool_alloc(&ctx->box_pool, sizeof(FmtLines)));
    result->root_level = level;
    fmt_layout_dag(ctx, dag, PREC_NONE, level, &result->root, 0);
    // Tested after the expression is laid out, since names are noted as assumed during layout.
    bool assumed = ctx->assumption_count > 0 && ctx->assumption_info[0];
    if (labels > 0 || assumed) {
      FmtBox* expression = result->root.box;
      FmtBox* root = fmt_new_box(ctx, FMT_KIND_LABEL_ROOT, level);
      root->dag = dag;
      fmt_set_children(ctx, root, 1 + labels + (assumed ? 1 : 0), 0);
      root->parts[0].box = expression;
      // Definitions come after the main expression because each one forgets a shared entry. Slot n
      // holds label n, whatever the order of filling: with 2 labels and a trailer the parts are
      // expression, label 1, label 2, trailer.
      for (int n = labels; n >= 1; --n) fmt_label_definition(ctx, n, &root->parts[n], level);
      // Names noted in the label rows count too.
      if (!assumed && ctx->assumption_count > 0 && ctx->assumption_info[0]) {
        assumed = true;
        // The slot array has a fixed size, so a trailer first needed by a label row means copying
        // into one that is one longer, for example from 3 parts to 4.
        FmtChild* parts = fmt_new_slots(ctx, root->n_parts + 1);
        for (int i = 0; i < root->n_parts; ++i) parts[i] = root->parts[i];
        root->parts = parts;
        ++root->n_parts;
      }
      if (assumed) fmt_assumptions_trailer(ctx, &root->parts[root->n_parts - 1], level);
      std::int32_t x = 0;
      for (int i = 0; i < root->n_parts; ++i) {
        FmtChild& part = root->parts[i];
        part.x = x;
        // Lines the part's baseline up with the expression's: ascents of 10 and 7 give y = 3.
        part.y = expression->ascent - part.box->ascent;
        x = fmt_extent(x, part.box->width);
      }
      fmt_copy_metrics(root, expression);
      root->width = x;
      // The parts stand side by side only provisionally; the flag obliges the line breaker to
      // separate them.
      root->flags |= FMT_MUST_BREAK;
      result->root.box = root;
    }
    ctx->status = FMT_OK;
  } catch (const FmtAbandon& abandoned) {
    ctx->status = abandoned.status;
    result = nullptr;
  } catch (const KernelUnwind& unwind) {
    if (unwind.code != UNWIND_ERROR) {
      // Unwinds other than errors pass through to the caller, so the hook and share table are
      // restored here; the rethrow skips the common cleanup below.
      fmt_set_alloc_hook(saved_hook);
      fmt_share_end(ctx);
      throw;
    }
    ctx->status = FMT_OUT_OF_MEMORY;
    result = nullptr;
  }
  fmt_set_alloc_hook(saved_hook);
  fmt_share_end(ctx);
  // Null after a failure, so the context does not keep lines from an earlier layout.
  ctx->lines = result;
  return result;
}
