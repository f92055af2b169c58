// Formatting runs and the labelling pass.
#include "formatter/run.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "formatter/layout.h"
#include "formatter/linebreak.h"
#include "kernel/core/dag_services.h"

namespace {

// The label table of the current run: label n stands for entry n - 1.
Dag* label_table = nullptr;
// Counts allocated entries, not used ones; the labels in use are 1 to next_label - 1. The table is
// shared by the whole process, so starting a new run discards the labels of the one before,
// whatever its context.
int label_capacity = 0;
int next_label = 1;

void empty_label_table() {
  std::free(label_table);
  label_table = nullptr;
  label_capacity = 0;
  next_label = 1;
}

}  // namespace

// A null device selects the character-cell device. The caller owns the result and releases it with
// fmt_context_free.
FmtContext* fmt_context_new(const FmtDeviceClass* device) {
  auto* ctx = static_cast<FmtContext*>(fmt_alloc(sizeof(FmtContext)));
  if (!ctx) return nullptr;
  ctx->device = device ? device : &char_cell_device;
  arena_init(&ctx->box_pool, ARENA_ALIGN8, "fmt");
  arena_init(&ctx->line_pool, ARENA_ALIGN8, "lb");
  return ctx;
}

// The arenas are members of the context, so they are released before its memory. The next pointer
// is not followed; fmt_expr_free walks the chain.
void fmt_context_free(FmtContext* ctx) {
  if (!ctx) return;
  arena_release(&ctx->line_pool);
  arena_release(&ctx->box_pool);
  fmt_free(ctx);
}

// Starts by dropping everything the previous layout allocated, so boxes and lines obtained earlier
// from this context become invalid. The pointers are nulled for the same reason. It leaves the
// lines unbroken: fmt_break_lines must follow.
int fmt_layout(FmtContext* ctx, Dag dag, const FmtSettings* settings) {
  arena_release(&ctx->line_pool);
  arena_release(&ctx->box_pool);
  ctx->lines = nullptr;
  ctx->assumption_info = nullptr;
  ctx->assumption_count = 0;
  // The device takes the settings in here, so track_paths and labelling are read only afterwards.
  int status = ctx->device->open(ctx, settings);
  if (status != FMT_OK) {
    ctx->status = status;
    return status;
  }
  // Path tracking overrides labelling; this has to be decided before the root is laid out.
  if (ctx->track_paths) ctx->labelling = 0;
  if (!fmt_layout_root(ctx, dag)) return FMT_INTERNAL_ERROR;
  // Selection mapping starts afresh: with paths an empty path stack, otherwise none.
  ctx->selection_status = ctx->track_paths ? 0 : 1;
  return FMT_OK;
}

// Releases only the lines, so the laid-out boxes survive and breaking can be repeated without a
// new layout.
int fmt_break_lines(FmtContext* ctx) {
  arena_release(&ctx->line_pool);
  return fmt_break_run(ctx);
}

namespace {

Word* words_from_arena(void* arena, std::uint32_t words) {
  return static_cast<Word*>(arena_alloc(static_cast<Arena*>(arena), words));
}

}  // namespace

// Copies the expression into an arena owned by the holder. A failed copy and a null result are
// treated alike: everything is released and null is returned.
FmtExpr* fmt_expr_new(Dag dag) {
  auto* holder = static_cast<FmtExpr*>(fmt_alloc(sizeof(FmtExpr)));
  if (!holder) return nullptr;
  arena_init(&holder->dag_pool, 0, "dag");
  holder->copy = dag_deep_copy(dag, words_from_arena, &holder->dag_pool);
  if (holder->copy == DEEP_COPY_FAILED || !holder->copy) {
    arena_release(&holder->dag_pool);
    fmt_free(holder);
    return nullptr;
  }
  return holder;
}

void fmt_expr_free(FmtExpr* holder) {
  if (!holder) return;
  for (FmtContext* ctx = holder->contexts; ctx;) {
    // Read before the context is freed, since the link lives inside it.
    FmtContext* next = ctx->next;
    fmt_context_free(ctx);
    ctx = next;
  }
  arena_release(&holder->dag_pool);
  fmt_free(holder);
}

// ---- Labelling ----

namespace {

// None stops the walk at a DAG; Uncounted lets it pass through to the children without counting or
// labelling the DAG itself; Counted does both.
enum class Walk { None, Uncounted, Counted };

Walk walk_kind(Dag dag) {
  std::uint32_t type = dag.type();
  // Relies on the numeric order of the type codes: whatever lies outside TABLEREF to HASHTAB is
  // not walked, and the switch removes some from within that range.
  if (type < TABLEREF || type > HASHTAB) return Walk::None;
  switch (type) {
    case LOCAL: case PARAM: case LEXICAL: case PROC: case HFARRAY: case FOR: case IF:
    case READ: case SAVE: case STATSEQ: case STOP:
      return Walk::None;
    case HASH: case HASHTAB:
      return Walk::Uncounted;
    default:
      return Walk::Counted;
  }
}

// Calls visit(child) for each child in the counting walk's order.
template <typename Visit>
void for_each_walked_child(Dag dag, Visit&& visit) {
  // The length includes the header word, so operands run from 1 to n - 1.
  std::uint32_t n = dag.length();
  switch (dag.type()) {
    case PROD: case SUM: case EXPSEQ: case LIST: case SET:
      for (std::uint32_t i = n - 1; i >= 1; --i) visit(dag.op(i));
      break;
    case SERIES:
      // Visits every second operand, starting with the second; the size estimate for SERIES does
      // the same.
      for (std::uint32_t i = 2; i < n; i += 2) visit(dag.op(i));
      break;
    case UNEVAL: case NOT:
      if (n > 1) visit(dag.op(1));
      break;
    case TABLE:
      if (n > 3) visit(dag.op(3));
      break;
    case HASH:
      // Entries come in pairs, of which the second is visited. The first zero entry ends the scan,
      // whereas HASHTAB below skips zeros and goes on.
      for (std::uint32_t i = 1; i + 1 < n && dag[i] != 0; i += 2) visit(dag.op(i + 1));
      break;
    case HASHTAB:
      for (std::uint32_t i = 1; i < n; ++i)
        if (dag[i] != 0) visit(dag.op(i));
      break;
    default:
      if (n > 1) visit(dag.op(1));
      if (n > 2) visit(dag.op(2));
      break;
  }
}

constexpr std::int64_t OCCURRENCE_CAP = std::int64_t{1} << 62;

// Works in two passes over the share records: count_uses must run first, because size decides on
// labels from its counts. The order array is released by fmt_labels_prepare, not here.
struct Labeller {
  FmtContext* ctx;
  FmtAllocHook hook;
  // Records in depth-first post-order of the walk graph.
  FmtShareRecord** order = nullptr;
  std::size_t order_count = 0;
  std::size_t order_capacity = 0;
  std::uint32_t generation = 1;

  // Null means that the DAG is absent, is of a kind not walked, or has no record; callers treat
  // all three as nothing to count.
  FmtShareRecord* entered(Dag dag) {
    if (!dag || walk_kind(dag) == Walk::None) return nullptr;
    return fmt_share_find(ctx, dag);
  }

  void push_order(FmtShareRecord* record) {
    if (order_count == order_capacity) {
      std::size_t capacity = order_capacity ? 2 * order_capacity : 64;
      // The result goes to a separate pointer so that the old array stays owned, and can be freed,
      // if growing fails.
      void* grown = std::realloc(order, capacity * sizeof *order);
      if (!grown) {
        hook(FMT_OUT_OF_MEMORY);
        return;
      }
      order = static_cast<FmtShareRecord**>(grown);
      order_capacity = capacity;
    }
    order[order_count++] = record;
  }

  // Visits each DAG of the walk once, recording a post-order.
  int depth = 0;

  // Nesting beyond the layout's limit ends the run as too large before the walks recurse deeper.
  void enter() {
    // The counter is shared by discover and size, and each call is paired with a decrement after
    // the recursion.
    if (++depth > FMT_MAX_DEPTH) hook(FMT_TOO_LARGE);
  }

  void discover(Dag dag) {
    if (!dag || walk_kind(dag) == Walk::None) return;
    FmtShareRecord* record = fmt_share_record(ctx, dag);
    // A nonzero visit covers both a DAG in progress and a finished one, so shared subexpressions
    // are expanded only once.
    if (!record || record->visit != 0) return;
    record->visit = 1;
    enter();
    for_each_walked_child(dag, [&](Dag child) { discover(child); });
    --depth;
    record->visit = 2;
    // Recorded after the children, so reading the array backwards meets parents before their
    // children.
    push_order(record);
  }

  // The use count of a DAG is the number of its occurrences in the tree that the DAG unfolds
  // to, got here by passing occurrence counts down in topological order instead of walking
  // every occurrence.
  void count_uses(Dag root) {
    discover(root);
    FmtShareRecord* top = entered(root);
    if (!top) return;
    // Occurrences pass through the HASH and HASHTAB records, which do not count them as uses.
    top->uses = 1;
    // Going backwards, a record has received the counts from all its parents before it passes its
    // own on. If the root refers twice to A, and A twice to B, then A gets 2 and B gets 4.
    for (std::size_t k = order_count; k-- > 0;) {
      FmtShareRecord* record = order[k];
      std::int64_t here = record->uses;
      if (here == 0) continue;
      for_each_walked_child(record->dag, [&](Dag child) {
        if (FmtShareRecord* c = entered(child)) c->uses = std::min(OCCURRENCE_CAP, c->uses + here);
      });
    }
    // Cleared only after the pass, since these records had to carry the counts to their children.
    for (std::size_t k = 0; k < order_count; ++k)
      if (walk_kind(order[k]->dag) != Walk::Counted) order[k]->uses = 0;
  }

  // Enters the DAG in the table under the next number and sets uses to -1, the mark that size
  // tests to treat it as a label.
  void make_label(FmtShareRecord* record) {
    if (next_label > label_capacity) {
      int capacity = label_capacity + FMT_LABEL_TABLE_STEP;
      void* grown = std::realloc(label_table, sizeof(Dag) * static_cast<std::size_t>(capacity));
      if (!grown) {
        hook(FMT_OUT_OF_MEMORY);
        return;
      }
      label_table = static_cast<Dag*>(grown);
      label_capacity = capacity;
    }
    label_table[next_label - 1] = record->dag;
    ++next_label;
    record->uses = -1;
    ++generation;  // estimates cached before this label may have changed
  }

  // Saturates at INT32_MAX; estimates are not negative, so overflow can only be upwards.
  static std::int32_t add(std::int32_t a, std::int32_t b) {
    std::int32_t sum;
    return __builtin_add_overflow(a, b, &sum) ? INT32_MAX : sum;
  }

  // Returns an estimated width and, as a side effect, makes labels. Children are sized before the
  // DAG itself is judged, so a label made inside it already shrinks its estimate. A labelled DAG
  // counts as 2.
  std::int32_t size(Dag dag, Dag parent) {
    if (!dag) return 0;
    FmtShareRecord* record = entered(dag);
    if (record && record->uses == -1) return 2;
    std::uint32_t type = dag.type();
    switch (type) {
      case INTPOS: case INTNEG: return static_cast<std::int32_t>(integer_ndigits(dag));
      case RATIONAL: return std::max({size(dag.op(1), dag), size(dag.op(2), dag), 4});
      case FLOAT: return size(dag.op(1), dag);
      case STRING: case NAME: return static_cast<std::int32_t>(std::strlen(names_symbol_text(dag)));
      case HASH: case HASHTAB:
        // The children get the outer parent, so they are compared with the DAG holding the table.
        // They are sized only for the labels this may make; the table itself adds 0.
        for_each_walked_child(dag, [&](Dag child) { size(child, parent); });
        return 0;
      default: break;
    }
    if (!record) return 0;
    std::int32_t d;
    // Even a cached estimate goes through the label test below, because the parent may differ this
    // time.
    if (record->size_generation == generation) {
      d = record->size_estimate;
    } else {
      enter();
      d = estimate(dag);
      --depth;
      if (record->uses == -1) return 2;  // labelled inside its own estimate
      record->size_estimate = d;
      record->size_generation = generation;
    }
    if (walk_kind(dag) != Walk::Counted) return d;
    FmtShareRecord* up = entered(parent);
    std::int64_t u = record->uses;
    std::int32_t w = ctx->label_width;
    // With a label width of 20, a DAG used four times needs an estimate of at least 21, and one
    // used three times at least 41.
    bool large = (u >= 4 && d > w) || (u >= 3 && static_cast<std::int64_t>(d) > 2 * static_cast<std::int64_t>(w));
    // The parent must occur less often than the DAG; with equal counts the repetition belongs to
    // the parent. The root has no parent and so gets no label here.
    if (up && up->uses < u && large) {
      make_label(record);
      return 2;
    }
    return d;
  }

  std::int32_t estimate(Dag dag) {
    std::uint32_t n = dag.length();
    switch (dag.type()) {
      case TABLEREF: case DCOLON: case CATENATE: case POWER: case EQUATION: case INEQUAT:
      case LESSEQ: case LESSTHAN: case AND: case OR: case RANGE: case ASSIGN: {
        std::int32_t a = n > 1 ? size(dag.op(1), dag) : 0;
        std::int32_t b = n > 2 ? size(dag.op(2), dag) : 0;
        return add(add(a, b), 3);
      }
      case PROD: {
        std::int32_t num = 0, den = 0;
        // Operands are factor and exponent pairs, taken from the end: with n = 5 the factors are
        // at 3 and 1.
        for (std::uint32_t i = n - 2; i >= 1 && i + 1 < n; i -= 2) {
          Dag exponent = dag.op(i + 1);
          std::int32_t e = fmt_is_unit_integer(exponent) ? 0 : size(exponent, dag);
          std::int32_t term = add(add(size(dag.op(i), dag), e), 1);
          // Factors with a negative or non-numeric exponent count towards the denominator; the
          // product is as wide as the wider of the two sides.
          if (fmt_is_nonnegative_number(exponent)) num = add(num, term);
          else den = add(den, term);
          // Needed because i is unsigned: 1 minus 2 wraps round to the largest value, whose i + 1
          // is 0, and the loop condition would hold again.
          if (i < 2) break;
        }
        return std::max(num, den);
      }
      case SERIES: {
        std::int32_t total = 0;
        for (std::uint32_t i = 2; i < n; i += 2) total = add(total, add(size(dag.op(i), dag), 5));
        return total;
      }
      case SUM: {
        std::int32_t total = 0;
        for (std::uint32_t i = n - 1; i >= 1; --i) {
          Dag operand = dag.op(i);
          if (!fmt_is_unit_integer(operand)) total = add(total, add(size(operand, dag), 2));
        }
        return total;
      }
      case FUNCTION: return estimate_call(dag);
      case UNEVAL: case LIST: case SET: return add(n > 1 ? size(dag.op(1), dag) : 0, 2);
      case NOT: return add(n > 1 ? size(dag.op(1), dag) : 0, 4);
      case EXPSEQ: {
        std::int32_t total = 0;
        for (std::uint32_t i = n - 1; i >= 1; --i) total = add(total, add(size(dag.op(i), dag), 2));
        return total;
      }
      case TABLE:
        // Sized only for the labels inside it; the table's own estimate is a fixed 80.
        if (n > 3) size(dag.op(3), dag);
        return 80;
      default:
        return 0;
    }
  }

  // Sums, products and matrices get their own estimates; other calls add up the callee, the
  // arguments and 3.
  std::int32_t estimate_call(Dag call) {
    if (call.length() < 3) return 0;
    Dag callee = call.op(1);
    Dag args = call.op(2);
    if (args.type() != EXPSEQ) return add(size(callee, call), 3);
    std::uint32_t argc = args.length() - 1;
    const char* name = callee.type() == NAME ? names_symbol_text(callee) : "";
    bool is_sum = std::strcmp(name, "Sum") == 0 || std::strcmp(name, "sum") == 0;
    bool is_product = std::strcmp(name, "Product") == 0 || std::strcmp(name, "product") == 0;
    if ((is_sum || is_product) && argc == 2 && args.op(2).type() == EQUATION) {
      Dag equation = args.op(2);
      Dag right = equation.op(2);
      std::int32_t r = size(right, equation);
      std::int32_t l = size(equation.op(1), equation);
      FmtShareRecord* rr = entered(right);
      // Labels the right side regardless of its use count. For a sum with r = 14 and l = 1 the
      // total reaches 15, so r becomes 2 and the call is estimated at 2 + 1 + 5 = 8.
      if (add(r, l) >= (is_sum ? 15 : 19) && right.type() != RANGE && rr && rr->uses != -1 &&
          walk_kind(right) == Walk::Counted) {
        make_label(rr);
        r = 2;
      }
      return add(add(r, l), is_sum ? 5 : 10);
    }
    if (std::strcmp(name, "MATRIX") == 0 && argc == 1 && args.op(1).type() == LIST) {
      Dag rows = args.op(1).op(1);
      if (rows.type() == EXPSEQ && rows.length() > 1 && rows.op(1).type() == LIST) {
        std::int32_t widest = 0;
        for (std::uint32_t i = 1; i < rows.length(); ++i) {
          Dag row = rows.op(i);
          if (row.type() != LIST) continue;
          Dag entries = row.op(1);
          // A row starts at 3 and each entry adds its size plus 3, so entries of 1 and 2 give 12.
          // The widest row decides.
          std::int32_t total = 3;
          for (std::uint32_t j = 1; entries.type() == EXPSEQ && j < entries.length(); ++j)
            total = add(total, add(size(entries.op(j), call), 3));
          widest = std::max(widest, total);
        }
        return widest;
      }
    }
    std::int32_t total = add(size(callee, call), 3);
    // The call, not the argument sequence, is passed as parent, so an argument's use count is
    // compared with that of the call.
    for (std::uint32_t i = argc; i >= 1; --i) total = add(total, size(args.op(i), call));
    return total;
  }
};

}  // namespace

// Empties the table even when labelling is off, so labels from an earlier run do not show up in
// this one.
void fmt_labels_prepare(FmtAllocHook hook, FmtContext* ctx, Dag dag) {
  empty_label_table();
  if (ctx->labelling) {
    Labeller labeller{ctx, hook};
    try {
      labeller.count_uses(dag);
      labeller.size(dag, DAG_NULLREF);
    } catch (...) {
      // The order array is plain C memory with no destructor to free it, so it is released here
      // before an exception from the hook travels on.
      std::free(labeller.order);
      throw;
    }
    std::free(labeller.order);
  }
  FmtLabelList* sink = ctx->label_sink;
  if (!sink) return;
  int count = next_label - 1;
  sink->any = count > 0 ? 1 : 0;
  // Without labels only any is updated; count and items still describe an earlier run, so a caller
  // must check any first.
  if (count == 0) return;
  std::free(sink->items);
  // The list gets its own copy, because the next run frees the table. If the allocation fails,
  // count is 0 although any is 1.
  sink->items = static_cast<Dag*>(std::malloc(sizeof(Dag) * static_cast<std::size_t>(count)));
  sink->count = sink->items ? count : 0;
  if (sink->items) std::memcpy(sink->items, label_table, sizeof(Dag) * static_cast<std::size_t>(count));
}

int fmt_label_count(FmtContext*) { return next_label - 1; }

Dag fmt_label_dag(FmtContext*, int n) {
  // Rejects numbers outside 1 to next_label - 1, which also covers an empty table.
  if (n < 1 || n >= next_label) return DAG_NULLREF;
  return label_table[n - 1];
}

// Returns either a context ready for drawing, which the caller must free, or null with the reason
// in status.
FmtContext* fmt_laid_out(const FmtDeviceClass* device, Dag dag, const FmtSettings* settings,
                         int* status) {
  FmtContext* ctx = fmt_context_new(device);
  if (!ctx) {
    *status = FMT_OUT_OF_MEMORY;
    return nullptr;
  }
  *status = fmt_layout(ctx, dag, settings);
  if (*status == FMT_OK) *status = fmt_break_lines(ctx);
  // The code stored in the context is preferred over the returned one; if none was stored, the
  // failure is reported as an internal error. It must be read before the context is freed.
  if (*status != FMT_OK) {
    *status = ctx->status != FMT_OK ? ctx->status : FMT_INTERNAL_ERROR;
    fmt_context_free(ctx);
    return nullptr;
  }
  return ctx;
}
