// Tabular displays: matrices, vectors, table and array displays, piecewise, hardware-float arrays.
#include <algorithm>
#include <cstring>

#include "formatter/layout.h"
#include "kernel/core/dag_services.h"

namespace {

// Turns matrices, vectors, table and array displays and piecewise calls into positioned boxes. A
// layout function that can refuse its input checks the shape first and returns false with the box
// untouched; then it reserves slots, lays out the parts, places them and sets kind and precedence.
// For matrices, columns and piecewise the widths are compared with ctx->break_width to choose
// between a stacked block and a form that can be broken into lines. Content is measured before its
// bracket or brace is chosen, because the height decides the glyph and its stretching.
constexpr int FONT_ROMAN = 0;

// Gives -1 for anything without an argument sequence and 0 for an empty one. length() counts one
// more than the operands, so the sequence of f(a, b) has length 3 and the answer is 2.
int argument_count(Dag call) {
  if (call.length() < 3 || call.op(2).type() != EXPSEQ) return -1;
  return static_cast<int>(call.op(2).length()) - 1;
}

// i runs from 1 to argument_count(call) and is not checked here, so that count has to be tested
// first.
Dag argument(Dag call, int i) { return call.op(2).op(static_cast<std::uint32_t>(i)); }

// The elements of a list (its expression sequence), or null for anything else.
Dag list_items(Dag dag) {
  if (dag.type() != LIST || dag.length() < 2) return DAG_NULLREF;
  Dag seq = dag.op(1);
  return seq.type() == EXPSEQ ? seq : DAG_NULLREF;
}

int item_count(Dag seq) { return static_cast<int>(seq.length()) - 1; }

std::int32_t space(FmtContext* ctx, int level) { return fmt_property(ctx, 0, level, FP_SPACE); }

// Big "[" "]" around stacked content of the given height, else the small ones.
void bracket_block(FmtContext* ctx, FmtBox* box, int level, std::int32_t content_width,
                   std::int32_t height) {
  // At or above the device's threshold the big glyphs are used. They are stretched before the
  // positions below are worked out, since those read the brackets' width and ascent.
  bool big = height >= ctx->device->stretch_kind(ctx, G_BIG_LBRACKET, level);
  FmtBox* left = fmt_glyph(ctx, big ? G_BIG_LBRACKET : G_LBRACKET, level);
  FmtBox* right = fmt_glyph(ctx, big ? G_BIG_RBRACKET : G_RBRACKET, level);
  if (big) {
    ctx->device->stretch_size(ctx, left, level, height);
    ctx->device->stretch_size(ctx, right, level, height);
  }
  box->decor = fmt_new_slots(ctx, 2);
  box->n_decor = 2;
  box->decor[0].box = left;
  box->decor[1].box = right;
  // The baseline runs through the middle, rounded up: height 7 gives ascent 4. The y values below
  // then put the brackets' own baselines on it.
  box->ascent = (height + 1) / 2;
  box->height = height;
  box->decor[0].x = 0;
  box->decor[0].y = box->ascent - left->ascent;
  box->decor[1].x = fmt_extent(left->width, content_width);
  box->decor[1].y = box->ascent - right->ascent;
  box->width = fmt_extent(box->decor[1].x, right->width);
  if (big) fmt_pair_delimiters(&box->decor[0], &box->decor[1]);
}

// Rows stacked from y 0 with the row gap between them, each moved right by dx.
std::int32_t stack_rows(FmtContext* ctx, FmtBox* box, std::int32_t dx) {
  // Heights 5 and 7 with a line gap of 2 give y 0 and 7, and the result is 14. The box's own
  // measures are left to the caller.
  std::int32_t y = 0;
  for (int i = 0; i < box->n_parts; ++i) {
    FmtChild& row = box->parts[i];
    if (i > 0) y = fmt_extent(y, ctx->line_gap);
    row.x = dx;
    row.y = y;
    y = fmt_extent(y, row.box->height);
  }
  return y;
}

// Must agree with the result of stack_rows. The matrix needs this height to pick its brackets
// before the rows can be placed beside the left one.
std::int32_t rows_height(FmtContext* ctx, const FmtBox* box) {
  std::int32_t h = 0;
  for (int i = 0; i < box->n_parts; ++i) {
    if (i > 0) h = fmt_extent(h, ctx->line_gap);
    h = fmt_extent(h, box->parts[i].box->height);
  }
  return h;
}

// A row's entries re-placed from x positions in place; the row is measured again.
void remeasure_row(FmtBox* row, std::int32_t width) { fmt_finish_row(row, width); }

// Rewrites a row with commas: a comma after each entry but the last, at entry end + s.
std::int32_t comma_row(FmtContext* ctx, FmtBox* row, int level) {
  int n = row->n_parts;
  // A single entry needs no comma, and fmt_new_slots then returns null. Entry widths 4 and 3, s 1,
  // a comma of width 2 and a blank of 3 put the comma at 5, the second entry at 10 and the row's
  // end at 13.
  row->decor = fmt_new_slots(ctx, std::max(n - 1, 0));
  row->n_decor = std::max(n - 1, 0);
  std::int32_t s = space(ctx, level);
  std::int32_t x = 0;
  for (int j = 0; j < n; ++j) {
    row->parts[j].x = x;
    x = fmt_extent(x, row->parts[j].box->width);
    if (j + 1 == n) break;
    FmtChild* comma = &row->decor[j];
    comma->box = fmt_glyph(ctx, G_COMMA, level);
    comma->x = fmt_extent(x, s);
    x = fmt_extent(fmt_extent(comma->x, comma->box->width), fmt_property(ctx, 0, level, FP_BLANK));
  }
  remeasure_row(row, x);
  return x;
}

// One missing or non-integer entry is enough to answer false. The test reads box kinds, so the
// rows must be laid out already.
bool column_is_integers(const FmtBox* box, int column) {
  for (int i = 0; i < box->n_parts; ++i) {
    const FmtBox* entry = box->parts[i].box->parts[column].box;
    if (!entry || (entry->kind != INTPOS && entry->kind != INTNEG)) return false;
  }
  return true;
}

}  // namespace

// Needs at least one row, the same non-zero number of entries in each row, and entries already
// measured. It tries three forms in turn: a grid with common column widths, comma-separated rows
// spread to one width, and rows bracketed one by one. Entries are moved but not laid out again, so
// a later form can simply overwrite their positions.
void fmt_arrange_matrix(FmtContext* ctx, FmtBox* box, int level) {
  int r = box->n_parts;
  int n = box->parts[0].box->n_parts;
  std::int32_t s = space(ctx, level);
  std::int32_t available = ctx->break_width;
  auto* widths = static_cast<std::int32_t*>(
      fmt_pool_alloc(&ctx->box_pool, sizeof(std::int32_t) * static_cast<std::size_t>(n)));
  std::int32_t total = 0;
  for (int j = 0; j < n; ++j) {
    widths[j] = 0;
    for (int i = 0; i < r; ++i) widths[j] = std::max(widths[j], box->parts[i].box->parts[j].box->width);
    total = fmt_extent(total, widths[j]);
  }
  // The gaps are multiplied in 64 bits and capped before narrowing, so the product cannot wrap
  // before fmt_extent checks the sum.
  total = fmt_extent(total, static_cast<std::int32_t>(std::min<std::int64_t>(
                                4LL * s * (n - 1), FMT_MAX_EXTENT)));
  std::int32_t height = rows_height(ctx, box);
  if (total < available - 4 * s) {
    // A narrow matrix is widened until a column is about as wide as a row is high. With 3 columns,
    // 2 rows and height 20 the target is 30, so a total of 12 gives each cell (30 - 12) / 3 = 6
    // extra. The target is held to the available width so that padding does not undo the fit just
    // tested.
    std::int64_t target = static_cast<std::int64_t>(n) * height / r;
    std::int32_t extra = 0;
    if (total < target) {
      target = std::min<std::int64_t>(target, available - 4 * s);
      extra = static_cast<std::int32_t>(std::max<std::int64_t>(0, (target - total) / n));
    }
    for (int i = 0; i < r; ++i) {
      FmtBox* row = box->parts[i].box;
      std::int32_t x = 0;
      for (int j = 0; j < n; ++j) {
        FmtChild& entry = row->parts[j];
        std::int32_t cell = fmt_extent(extra, widths[j]);
        // An integer column puts all the spare width in front, which lines up the right edges;
        // other columns are centred. An entry of width 4 in a cell of 10 starts 6 or 3 units in.
        std::int32_t spare = cell - entry.box->width;
        entry.x = fmt_extent(x, column_is_integers(box, j) ? spare : spare / 2);
        x = fmt_extent(x, cell);
        if (j + 1 < n) x = fmt_extent(x, 4 * s);
      }
      remeasure_row(row, x);
    }
    // Equals the x at which the rows ended: column widths and gaps, plus the padding of n cells.
    std::int32_t content = fmt_extent(total, static_cast<std::int32_t>(
                                                 std::min<std::int64_t>(1LL * n * extra, FMT_MAX_EXTENT)));
    bracket_block(ctx, box, level, content, height);
    // Has to follow bracket_block, since the rows are indented by the width of the left bracket
    // chosen there.
    stack_rows(ctx, box, box->decor[0].box->width);
    box->flags |= FMT_TWO_D;
    return;
  }
  std::int32_t widest = 0;
  // Here a row uses its own entry widths instead of the column maxima, so this form can fit where
  // the grid did not.
  for (int i = 0; i < r; ++i) widest = std::max(widest, comma_row(ctx, box->parts[i].box, level));
  if (widest < available - 4 * s) {
    for (int i = 0; i < r; ++i) {
      FmtBox* row = box->parts[i].box;
      // Spreads the spare width over the n - 1 gaps so that the rows end together, with one unit
      // more for the first gaps up to the remainder. With 4 entries and 7 spare, the entries move
      // by 0, 3, 5 and 7. A single entry has no gap, and the division would be by zero.
      if (n > 1) {
        std::int32_t spare = widest - row->width;
        std::int32_t each = spare / (n - 1), remainder = spare % (n - 1);
        std::int32_t shift = 0;
        for (int j = 1; j < n; ++j) {
          shift += each + (j - 1 < remainder ? 1 : 0);
          row->parts[j].x = fmt_extent(row->parts[j].x, shift);
          // The comma takes the shift of the entry before it, so it stays beside that entry and
          // the added space opens after it. In the example above the commas move by 0, 3 and 5.
          row->decor[j - 1].x = fmt_extent(row->decor[j - 1].x, shift - each - (j - 1 < remainder ? 1 : 0));
        }
      }
      remeasure_row(row, widest);
    }
    bracket_block(ctx, box, level, widest, height);
    stack_rows(ctx, box, box->decor[0].box->width);
    box->flags |= FMT_TWO_D;
    return;
  }
  // Each row bracketed on its own, side by side; the line breaker gives each a line.
  std::int32_t x = 0;
  for (int i = 0; i < r; ++i) {
    FmtChild& slot = box->parts[i];
    // The brackets go on before the width is read, so the next row starts after the closing one.
    fmt_add_delimiters(ctx, slot.box, level, '[', ']', true, true);
    slot.x = x;
    x = fmt_extent(x, slot.box->width);
  }
  fmt_finish_row(box, x);
  // Set after fmt_finish_row so that the first row's measures are the ones that stand.
  box->height = box->parts[0].box->height;
  box->ascent = box->parts[0].box->ascent;
  box->flags |= FMT_MUST_BREAK;
}

bool fmt_layout_matrix(FmtContext* ctx, FmtBox* box, Dag list, int level, std::int32_t* precedence,
                       bool from_call) {
  Dag rows = list_items(list);
  if (!rows || item_count(rows) < 1) return false;
  // n stays -1 until the first row sets it; later rows must match it, and an empty row is refused.
  int n = -1;
  for (int i = 1; i <= item_count(rows); ++i) {
    Dag row = list_items(rows.op(static_cast<std::uint32_t>(i)));
    if (!row || item_count(row) == 0 || (n >= 0 && item_count(row) != n)) return false;
    n = item_count(row);
  }
  int r = item_count(rows);
  fmt_set_children(ctx, box, r, 0);
  std::int32_t gap = 4 * space(ctx, level);
  for (int i = 0; i < r; ++i) {
    Dag row_dag = rows.op(static_cast<std::uint32_t>(i + 1));
    FmtBox* row = fmt_new_box(ctx, LIST, level);
    row->dag = row_dag;
    row->flags |= FMT_GROUPED;
    fmt_layout_sequence(ctx, row, list_items(row_dag), level, gap);
    FmtChild* slot = &box->parts[i];
    slot->box = row;
    // The path leads from the outer DAG to the row. In a call it passes the argument sequence, the
    // first argument and that list's own sequence, so the second row gets 2, 1, 1, 2. In a bare
    // list the second row gets 1, 2.
    if (from_call) fmt_slot_path4(ctx, slot, 2, 1, 1, i + 1);
    else fmt_slot_path2(ctx, slot, 1, i + 1);
  }
  box->kind = FMT_KIND_MATRIX;
  *precedence = PREC_NONE;
  fmt_arrange_matrix(ctx, box, level);
  return true;
}

bool fmt_matrix_call(FmtContext* ctx, FmtBox* box, Dag call, int level, std::int32_t* precedence,
                     const FmtSpecialEntry&) {
  if (argument_count(call) != 1) return false;
  return fmt_layout_matrix(ctx, box, argument(call, 1), level, precedence, true);
}

void fmt_layout_column(FmtContext* ctx, FmtBox* box, Dag seq, int level) {
  int n = item_count(seq);
  // An empty column still takes one space of width, but no height.
  if (n <= 0) {
    box->width = space(ctx, level);
    box->height = 0;
    box->ascent = 0;
    return;
  }
  fmt_set_children(ctx, box, n, 0);
  std::int32_t widest = 0;
  for (int i = 0; i < n; ++i) {
    fmt_layout_dag(ctx, seq.op(static_cast<std::uint32_t>(i + 1)), PREC_NONE, level, &box->parts[i], i + 1);
    widest = std::max(widest, box->parts[i].box->width);
  }
  // The widths are known only once the entries are laid out. If the widest does not fit, the same
  // box is handed to fmt_layout_sequence, which arranges the entries as a sequence instead.
  if (widest >= ctx->break_width - 4 * space(ctx, level)) {
    fmt_layout_sequence(ctx, box, seq, level, 0);
    return;
  }
  std::int32_t height = stack_rows(ctx, box, 0);
  for (int i = 0; i < n; ++i) box->parts[i].x = (widest - box->parts[i].box->width) / 2;
  box->width = widest;
  box->height = height;
  box->ascent = (height + 1) / 2;
}

bool fmt_layout_vector(FmtContext* ctx, FmtBox* box, Dag dag, int level, std::int32_t* precedence) {
  Dag content;
  if (dag.type() == LIST) {
    content = list_items(dag);
  } else {
    if (argument_count(dag) != 1 || argument(dag, 1).type() != LIST) return false;
    content = argument(dag, 1);
  }
  if (!content) return false;
  // The content gets a box of its own as the single part, so the delimiters are added to the outer
  // box and the inner layout stays as it is.
  fmt_set_children(ctx, box, 1, 0);
  FmtBox* inner = fmt_new_box(ctx, content.type(), level);
  inner->dag = content;
  FmtChild* slot = &box->parts[0];
  slot->box = inner;
  fmt_slot_path1(ctx, slot, dag.type() == LIST ? 1 : 2);
  if (fmt_has_attribute(dag, "column")) fmt_layout_column(ctx, inner, content, level);
  else fmt_layout_sequence(ctx, inner, content, level, 4 * space(ctx, level));
  fmt_propagate_flags(inner);
  // The outer box needs the content's measures before fmt_add_delimiters works on it.
  fmt_copy_metrics(box, inner);
  box->kind = FMT_KIND_VECTOR;
  fmt_add_delimiters(ctx, box, level, '[', ']', true, true);
  *precedence = PREC_NONE;
  return true;
}

bool fmt_vector_call(FmtContext* ctx, FmtBox* box, Dag call, int level, std::int32_t* precedence,
                     const FmtSpecialEntry&) {
  return fmt_layout_vector(ctx, box, call, level, precedence);
}

namespace {

// The head and entries of a table or array display: texts and glyphs at a running x.
struct Display {
  // decor and x advance with the calls, so pieces must be added in reading order. The text and
  // glyph calls together must match the n_decor given to fmt_set_children, because slots are taken
  // here without a check.
  FmtContext* ctx;
  FmtBox* box;
  int level;
  int decor = 0;
  std::int32_t x = 0;

  void text(const char* t) { glyph_box(fmt_text_box(ctx, t, FONT_ROMAN, level, false)); }
  void glyph(std::uint32_t code) { glyph_box(fmt_glyph(ctx, code, level)); }
  void glyph_box(FmtBox* b) {
    FmtChild* slot = &box->decor[decor++];
    slot->box = b;
    slot->x = x;
    x = fmt_extent(x, b->width);
  }
  void gap() { x = fmt_extent(x, fmt_property(ctx, 0, level, FP_BLANK)); }
  // The part index comes from the caller, while the x position is shared with the decor.
  void part(int i, Dag dag, int path) {
    FmtChild* slot = &box->parts[i];
    fmt_layout_dag(ctx, dag, PREC_NONE, level, slot, path);
    slot->x = x;
    x = fmt_extent(x, slot->box->width);
  }
};

// Entries of a list laid out side by side from the part index first.
void display_entries(Display* d, Dag entries, int first) {
  for (int i = 1; i <= item_count(entries); ++i) d->part(first + i - 1, entries.op(static_cast<std::uint32_t>(i)), 0);
}

// The measures of a display come from its head (the texts before "[" and the name).
void finish_display(FmtBox* box, int head_decor, int head_parts) {
  // Entries are aligned to the head but do not add to the measures: with a head ascent of 3, an
  // entry of ascent 5 gets y -2 and so shares the baseline. Slots without a box are skipped, as
  // for part 0 of a display with no name. The width is the caller's to set.
  std::int32_t ascent = 0, descent = 0;
  auto take = [&](const FmtChild& s) {
    if (!s.box) return;
    ascent = std::max(ascent, s.box->ascent);
    descent = std::max(descent, s.box->height - s.box->ascent);
  };
  for (int i = 0; i < head_decor; ++i) take(box->decor[i]);
  for (int i = 0; i < head_parts; ++i) take(box->parts[i]);
  for (int i = 0; i < box->n_parts; ++i)
    if (box->parts[i].box) box->parts[i].y = ascent - box->parts[i].box->ascent;
  for (int i = 0; i < box->n_decor; ++i)
    if (box->decor[i].box) box->decor[i].y = ascent - box->decor[i].box->ascent;
  box->ascent = ascent;
  box->height = fmt_extent(ascent, descent);
  box->flags |= FMT_MUST_BREAK;
}

}  // namespace

bool fmt_layout_table_display(FmtContext* ctx, FmtBox* box, Dag call, int level,
                              std::int32_t* precedence, const FmtSpecialEntry&) {
  // The optional name comes first and the list last, so n is also the index of the list. An empty
  // list is accepted.
  int n = argument_count(call);
  if (n != 1 && n != 2) return false;
  Dag name = n == 2 ? argument(call, 1) : DAG_NULLREF;
  Dag entries = list_items(argument(call, n));
  if (!entries) return false;
  for (int i = 1; i <= item_count(entries); ++i)
    if (entries.op(static_cast<std::uint32_t>(i)).type() != EQUATION) return false;
  int count = item_count(entries);
  // Part 0 is reserved even without a name, which keeps the entries at part 1 onward. The four
  // fixed decor pieces are the opening text, both brackets and the closing parenthesis; a name
  // adds a comma.
  fmt_set_children(ctx, box, 1 + count, name ? 5 : 4);
  Display d{ctx, box, level};
  d.text("table(");
  if (name) {
    d.part(0, name, 0);
    d.glyph(G_COMMA);
    d.gap();
  }
  d.glyph(G_LBRACKET);
  display_entries(&d, entries, 1);
  d.glyph(G_RBRACKET);
  d.glyph(G_RPAREN);
  box->width = d.x;
  finish_display(box, 1, name ? 1 : 0);
  box->kind = FMT_KIND_TABLE_DISPLAY;
  *precedence = PREC_NONE;
  return true;
}

bool fmt_layout_array_display(FmtContext* ctx, FmtBox* box, Dag call, int level,
                              std::int32_t* precedence, const FmtSpecialEntry&) {
  int n = argument_count(call);
  if (n != 2 && n != 3) return false;
  Dag name = n == 3 ? argument(call, 1) : DAG_NULLREF;
  Dag ranges = list_items(argument(call, n - 1));
  Dag entries = list_items(argument(call, n));
  if (!ranges || !entries) return false;
  for (int i = 1; i <= item_count(ranges); ++i) {
    Dag r = ranges.op(static_cast<std::uint32_t>(i));
    if (r.type() != RANGE || r.length() != 3 || !dag_is_integer(r.op(1)) || !dag_is_integer(r.op(2))) return false;
  }
  int nr = item_count(ranges), ne = item_count(entries);
  // Two ranges and four entries make 7 parts: 0 for the name, 1 and 2 for the ranges, 3 to 6 for
  // the entries. Decor has four fixed pieces plus a comma after the name and after each range, so
  // 6 here without a name.
  fmt_set_children(ctx, box, 1 + nr + ne, 4 + (name ? 1 : 0) + nr);
  Display d{ctx, box, level};
  d.text("array(");
  if (name) {
    d.part(0, name, 0);
    d.glyph(G_COMMA);
    d.gap();
  }
  for (int i = 1; i <= nr; ++i) {
    d.part(i, ranges.op(static_cast<std::uint32_t>(i)), 0);
    d.glyph(G_COMMA);
    d.gap();
  }
  d.glyph(G_LBRACKET);
  display_entries(&d, entries, 1 + nr);
  d.glyph(G_RBRACKET);
  d.glyph(G_RPAREN);
  box->width = d.x;
  finish_display(box, 1, name ? 1 : 0);
  box->kind = FMT_KIND_ARRAY_DISPLAY;
  *precedence = PREC_NONE;
  return true;
}

namespace {

// An end of an interval: CLOSED(e) is closed, OPEN(e) or a plain e open.
Dag interval_end(Dag end, bool* closed) {
  *closed = false;
  // A call to some other name, or one without exactly one argument, is an ordinary open end and is
  // returned whole.
  if (end.type() == FUNCTION && end.length() >= 3 && end.op(1).type() == NAME &&
      argument_count(end) == 1) {
    const char* name = names_symbol_text(end.op(1));
    if (std::strcmp(name, "CLOSED") == 0) {
      *closed = true;
      return argument(end, 1);
    }
    if (std::strcmp(name, "OPEN") == 0) return argument(end, 1);
  }
  return end;
}

void layout_condition(FmtContext* ctx, FmtChild* slot, Dag condition, int level) {
  // Only an equation whose right side is a range with two ends becomes a chain of comparisons;
  // other conditions are laid out as they stand. x = OPEN(0)..CLOSED(1) is shown as 0, less than,
  // x, less than or equal to, 1.
  if (condition.type() != EQUATION || condition.op(2).type() != RANGE ||
      condition.op(2).length() != 3) {
    fmt_layout_dag(ctx, condition, PREC_NONE, level, slot, 0);
    return;
  }
  Dag range = condition.op(2);
  bool low_closed, high_closed;
  Dag low = interval_end(range.op(1), &low_closed);
  Dag high = interval_end(range.op(2), &high_closed);
  FmtBox* box = fmt_new_box(ctx, FMT_KIND_CONDITION, fmt_clip_level(ctx, level));
  box->dag = condition;
  fmt_set_children(ctx, box, 3, 2);
  slot->box = box;
  fmt_layout_dag(ctx, low, PREC_NONE, level, &box->parts[0], 0);
  fmt_layout_dag(ctx, condition.op(1), PREC_NONE, level, &box->parts[1], 1);
  fmt_layout_dag(ctx, high, PREC_NONE, level, &box->parts[2], 0);
  // These paths stop at the ends of the range, so for a wrapped end they name the OPEN or CLOSED
  // call and not the argument shown.
  fmt_slot_path2(ctx, &box->parts[0], 2, 1);
  fmt_slot_path2(ctx, &box->parts[2], 2, 2);
  box->decor[0].box = fmt_glyph(ctx, low_closed ? G_LESS_EQUAL : G_LESS, level);
  box->decor[1].box = fmt_glyph(ctx, high_closed ? G_LESS_EQUAL : G_LESS, level);
  // Parts and decor are stored apart but read alternately, so this order sets their x positions.
  FmtChild* order[] = {&box->parts[0], &box->decor[0], &box->parts[1], &box->decor[1], &box->parts[2]};
  std::int32_t x = 0;
  for (FmtChild* c : order) {
    c->x = x;
    x = fmt_extent(x, c->box->width);
  }
  fmt_finish_row(box, x);
}

}  // namespace

bool fmt_layout_piecewise(FmtContext* ctx, FmtBox* box, Dag call, int level,
                          std::int32_t* precedence, const FmtSpecialEntry&) {
  int n = argument_count(call);
  if (n < 1) return false;
  for (int i = 1; i <= n; ++i) {
    Dag pair = list_items(argument(call, i));
    if (!pair || item_count(pair) != 2) return false;
  }
  fmt_set_children(ctx, box, n, 1);
  std::int32_t values = 0, conditions = 0;
  for (int i = 0; i < n; ++i) {
    Dag pair = list_items(argument(call, i + 1));
    FmtBox* row = fmt_new_box(ctx, FMT_KIND_PIECEWISE_ROW, level);
    row->dag = argument(call, i + 1);
    row->flags |= FMT_GROUPED;
    fmt_set_children(ctx, row, 2, 0);
    fmt_layout_dag(ctx, pair.op(1), PREC_NONE, level, &row->parts[0], 0);
    // Paths inside a row start at its two-item list, while the row's own path starts at the call.
    // The value in the second row is reached by 2, 2 and then 1, 1.
    fmt_slot_path2(ctx, &row->parts[0], 1, 1);
    layout_condition(ctx, &row->parts[1], pair.op(2), level);
    fmt_slot_path2(ctx, &row->parts[1], 1, 2);
    box->parts[i].box = row;
    fmt_slot_path2(ctx, &box->parts[i], 2, i + 1);
    values = std::max(values, row->parts[0].box->width);
    conditions = std::max(conditions, row->parts[1].box->width);
  }
  std::int32_t s = space(ctx, level);
  // The stacked rows all take this width: widest value, 8 spaces, widest condition. With 10, s 1
  // and 6 it is 24, and a condition of width 4 starts at 18 + 1 = 19.
  std::int32_t row_width = fmt_extent(fmt_extent(values, 8 * s), conditions);
  bool stacked = row_width <= ctx->break_width;
  std::int32_t height;
  if (stacked) {
    for (int i = 0; i < n; ++i) {
      FmtBox* row = box->parts[i].box;
      FmtChild& v = row->parts[0];
      FmtChild& c = row->parts[1];
      v.x = (values - v.box->width) / 2;
      c.x = fmt_extent(fmt_extent(values, 8 * s), (conditions - c.box->width) / 2);
      fmt_finish_row(row, row_width);
    }
    // Stacked at x 0 for now, because the brace that sets the indent is chosen from this height;
    // the last loop moves the rows.
    height = stack_rows(ctx, box, 0);
    box->flags |= FMT_TWO_D;
  } else {
    std::int32_t x = 0;
    for (int i = 0; i < n; ++i) {
      FmtBox* row = box->parts[i].box;
      // comma_row places value and condition anew and measures the row again, so the row's width
      // is read after it.
      comma_row(ctx, row, level);
      box->parts[i].x = x;
      x = fmt_extent(x, row->width);
    }
    FmtRowMeasures m = fmt_merge_rows(box);
    height = fmt_extent(m.ascent, m.descent);
    box->flags |= FMT_MUST_BREAK;
  }
  box->height = height;
  box->ascent = (height + 1) / 2;
  // Both limits must be reached, so rows no higher than an ordinary line keep the small brace.
  bool big = height >= fmt_extent(fmt_property(ctx, 0, level, FP_LINE_HEIGHT),
                                  fmt_property(ctx, 0, level, FP_TOLERANCE)) &&
             height >= ctx->device->stretch_kind(ctx, G_BIG_LBRACE, level);
  FmtBox* brace = fmt_glyph(ctx, big ? G_BIG_LBRACE : G_LBRACE, level);
  if (big) ctx->device->stretch_size(ctx, brace, level, height);
  box->decor[0].box = brace;
  box->decor[0].x = 0;
  box->decor[0].y = box->ascent - brace->ascent;
  // Worked out after stretching, so that the rows clear the brace in its final width.
  std::int32_t shift = fmt_extent(brace->width, fmt_property(ctx, 0, level, FP_BLANK));
  std::int32_t right = 0;
  for (int i = 0; i < n; ++i) {
    box->parts[i].x = fmt_extent(box->parts[i].x, shift);
    // Taking the furthest right edge serves both stacked rows and rows set side by side.
    right = std::max(right, fmt_extent(box->parts[i].x, box->parts[i].box->width));
  }
  box->width = right;
  box->kind = FMT_KIND_PIECEWISE;
  *precedence = PREC_SUM;
  return true;
}
