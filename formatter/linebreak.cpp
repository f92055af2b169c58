// The line breaker: fills lines in x order, starts a new line before what does not fit, and
// descends into what does not fit even a fresh line.
#include "formatter/linebreak.h"

#include <algorithm>

#include "formatter/device.h"
#include "formatter/layout.h"

namespace {

// Cuts the laid-out box tree under ctx->lines->root into lines, then fixes where the lines stand.
// fmt_break_run puts one FmtLineBuilder in ctx->break_state, which the helpers share.
// fmt_break_box places a box whole if it fits and otherwise picks a routine by its kind, and that
// routine comes back to fmt_break_box for children that do not fit. Coordinates passed down stay
// those of the unbroken layout: a line measures its horizontal extents from an anchor, so code
// that starts a line or breaks a child must anchor again before it goes on. finish runs last and
// stacks and aligns the lines.
[[noreturn]] void abandon(int status) { throw FmtAbandon{status}; }

FmtLineBuilder* builder(FmtContext* ctx) { return ctx->break_state; }

// Works in 64 bits so that a deep level cannot overflow before the clamp. Off screen the indent
// stops at two thirds of the width, which leaves deeply nested code some room: width 80, unit 4
// and level 20 give 80, cut to 53.
std::int32_t indent_for(FmtContext* ctx, std::int32_t level, std::int32_t base) {
  std::int64_t v = static_cast<std::int64_t>(level) * ctx->break_state->indent_unit + base;
  if (ctx->device->kind != FMT_DEVICE_SCREEN) v = std::min<std::int64_t>(v, ctx->width * 2 / 3);
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, FMT_MAX_EXTENT));
}

// Uses up the builder's base_indent: the line takes it and the builder falls back to rest_margin.
// first_margin therefore holds for one line only, unless a caller sets it again as break_root
// does.
void start_line(FmtContext* ctx, FmtLine* line) {
  FmtLineBuilder* b = builder(ctx);
  line->indent_level = b->indent_level;
  line->base_indent = b->base_indent;
  line->x = indent_for(ctx, b->indent_level, b->base_indent);
  // The lines of a procedure or table display are one block: no blank line between them.
  line->joined = b->continuation != 0 || b->nesting > 0;
  line->empty = true;
  b->current_indent = line->x;
  b->room = ctx->width - line->x;
  b->base_indent = ctx->rest_margin;
}

// The new line inherits the anchor, so it has a reference point even before its caller anchors it.
// line_count also serves fmt_break_box, which compares it to learn whether breaking added lines.
FmtLine* append_line(FmtContext* ctx) {
  FmtLineBuilder* b = builder(ctx);
  FmtLine* line = fmt_new_line(ctx);
  if (b->current) {
    b->current->next = line;
    line->anchor = b->current->anchor;
    line->anchor_x = b->current->anchor_x;
    line->anchor_y = b->current->anchor_y;
  } else {
    b->first = line;
  }
  b->current = line;
  ++b->line_count;
  start_line(ctx, line);
  return line;
}

// An unforced request on an empty line reuses that line, so callers can ask for a fresh line
// without leaving blanks, and line_count stays as it was. A forced request appends in any case.
void new_line(FmtContext* ctx, bool forced) {
  FmtLineBuilder* b = builder(ctx);
  FmtLine* line = b->current;
  if (!forced && line->empty) {
    // An empty line is only reset: its indent is computed again.
    std::int32_t base = b->base_indent;
    // The builder's base_indent is already meant for the next line, and start_line would consume
    // it. The line's own base is lent for the call and the saved one put back, so the reset picks
    // up a changed indent_level and nothing else.
    b->base_indent = line->base_indent;
    std::int32_t joined = line->joined;
    start_line(ctx, line);
    line->joined = joined;
    b->base_indent = base;
    return;
  }
  append_line(ctx);
}

// leftmost and rightmost count from anchor_x, so moving the anchor of a line with content must
// shift them to keep the same absolute extent. With anchor_x 10 and leftmost 5, a new x of 4 gives
// dx 6 and leftmost 11, which is still 15 in the layout.
void anchor(FmtContext* ctx, FmtChild* slot, std::int32_t x, std::int32_t y) {
  FmtLine* line = builder(ctx)->current;
  if (!line->empty) {
    std::int32_t dx = line->anchor_x - x;
    line->leftmost = fmt_extent(line->leftmost, dx);
    line->rightmost = fmt_extent(line->rightmost, dx);
  }
  line->anchor = slot;
  line->anchor_x = x;
  line->anchor_y = y;
}

std::int32_t line_width(const FmtLine* line) { return line->empty ? 0 : line->rightmost - line->leftmost; }

// Adds the box to the current line without testing whether it fits; that is the caller's decision.
// Horizontal extents are relative to the anchor, while top and bottom stay in layout coordinates.
void place(FmtContext* ctx, FmtBox* box, std::int32_t x, std::int32_t y) {
  FmtLine* line = builder(ctx)->current;
  std::int32_t left = fmt_extent(x, -line->anchor_x);
  std::int32_t right = fmt_extent(left, box->width);
  std::int32_t bottom = fmt_extent(y, box->height);
  std::int32_t baseline = fmt_extent(y, box->ascent);
  if (line->empty) {
    line->empty = false;
    line->leftmost = left;
    line->rightmost = right;
    line->top = y;
    line->bottom = bottom;
    line->ascent = baseline - y;
  } else {
    // Must be computed before top changes, because ascent counts from top. The line keeps its
    // lowest baseline: top 10 with ascent 5 puts it at 15, and a box at y 8 with ascent 9 reaches
    // 17, so top becomes 8 and ascent 9.
    std::int32_t old_baseline = line->top + line->ascent;
    line->leftmost = std::min(line->leftmost, left);
    line->rightmost = std::max(line->rightmost, right);
    line->top = std::min(line->top, y);
    line->bottom = std::max(line->bottom, bottom);
    line->ascent = std::max(old_baseline, baseline) - line->top;
  }
  line->width = std::min(line->rightmost - line->leftmost, ctx->width);
  line->height = line->bottom - line->top;
}

bool must_break(const FmtBox* box) { return box && (box->flags & FMT_MUST_BREAK); }

// On a line with content this measures from the leftmost edge to the box's right edge, so gaps
// count; on an empty line the position drops out and the width alone decides. Both tests are
// strict: with room 80, a box 10 wide at offset 70 does not fit. An absent box fits, and one that
// must break does not.
bool fits(FmtContext* ctx, const FmtBox* box, std::int32_t x) {
  if (!box) return true;
  if (must_break(box)) return false;
  FmtLineBuilder* b = builder(ctx);
  const FmtLine* line = b->current;
  if (!line->empty)
    return static_cast<std::int64_t>(x) - line->anchor_x + box->width - line->leftmost < b->room;
  return box->width < ctx->width - b->current_indent;
}

bool fits_rest(FmtContext* ctx, std::int32_t width) {
  FmtLineBuilder* b = builder(ctx);
  return width < b->room - line_width(b->current);
}

bool fits_fresh(FmtContext* ctx, std::int32_t width) {
  return width < ctx->width - builder(ctx)->current_indent;
}

// A child taken in x order, decorations before operands at equal x.
struct Placed {
  FmtChild* slot;
  bool decoration;
  int index;
};

// The index settles the remaining ties, because std::sort does not keep equal elements in order
// and the order here decides what goes on which line.
bool before(const Placed& a, const Placed& b) {
  if (a.slot->x != b.slot->x) return a.slot->x < b.slot->x;
  if (a.decoration != b.decoration) return a.decoration;
  return a.index < b.index;
}

// Tries up to three steps per child: place it on the current line, move it whole to a fresh line,
// break it inside. The arguments of a FUNCTION box skip the second step and are broken where they
// stand; only the callee may move whole. Returns true when a child was moved or broken over lines.
bool break_list(FmtContext* ctx, FmtChild* parent, std::int32_t x, std::int32_t y, Placed* list,
                int n) {
  std::sort(list, list + n, before);
  bool broke = false;
  bool is_call = parent->box && parent->box->kind == FUNCTION;
  FmtChild* callee = is_call && parent->box->n_parts > 0 ? &parent->box->parts[0] : nullptr;
  for (int i = 0; i < n; ++i) {
    FmtChild* child = list[i].slot;
    FmtBox* box = child->box;
    if (!box) continue;
    std::int32_t cx = fmt_extent(x, child->x), cy = fmt_extent(y, child->y);
    if (fits(ctx, box, cx)) {
      place(ctx, box, cx, cy);
      continue;
    }
    if (!must_break(box) && fits_fresh(ctx, box->width) && (!is_call || child == callee)) {
      new_line(ctx, false);
      anchor(ctx, parent, x, y);
      broke = true;
      // The fresh line may be indented differently from the one fits_fresh measured, so the fit is
      // tested again. If it fails, the child is broken inside.
      if (fits(ctx, box, cx)) {
        place(ctx, box, cx, cy);
        continue;
      }
    }
    if (fmt_break_box(ctx, child, cx, cy)) {
      // Breaking the child left the line anchored to the child, but the siblings that follow are
      // positioned from the parent.
      anchor(ctx, parent, x, y);
      broke = true;
    }
  }
  return broke;
}

Placed* placed_list(FmtContext* ctx, int n) {
  return static_cast<Placed*>(fmt_pool_alloc(&ctx->line_pool, sizeof(Placed) * static_cast<std::size_t>(std::max(n, 1))));
}

// Splits a leaf's text over as many lines as it needs. place reads box->width, so that field holds
// the width of each piece in turn and gets the full width back at the end.
void break_text(FmtContext* ctx, FmtChild* slot, std::int32_t x, std::int32_t y) {
  FmtLineBuilder* b = builder(ctx);
  FmtBox* box = slot->box;
  const char* text = box->text ? box->text : "";
  std::int32_t saved_width = box->width;
  std::int32_t saved_continuation = b->continuation;
  int font = fmt_box_font(box), level = fmt_box_level(box);
  std::int32_t offset = 0;
  int pos = 0;
  while (text[pos]) {
    FmtLine* line = b->current;
    std::int32_t avail = b->room - line_width(line) - ctx->split_reserve;
    int start = pos;
    std::int32_t width = 0;
    bool newline = false;
    while (text[pos]) {
      unsigned char c = static_cast<unsigned char>(text[pos]);
      std::int32_t cw = ctx->device->char_width(ctx, c, font, level);
      if (c == '\n') {
        width = fmt_extent(width, cw);
        ++pos;
        newline = true;
        break;
      }
      // An empty line takes its first character even if that is too wide; otherwise the loop would
      // open lines without end. With avail 10 and characters 4 wide, two are taken, since 12 is
      // not below 10. On a line with content the piece may be empty, and the text then starts on
      // the next line.
      if (!(width + cw < avail) && !(line->empty && pos == start)) break;
      width = fmt_extent(width, cw);
      ++pos;
    }
    box->width = width;
    place(ctx, box, fmt_extent(x, offset), y);
    if (!line->split.box) line->split = {box, start, pos - start, offset, width};
    offset = fmt_extent(offset, width);
    if (text[pos] || newline) {
      // Set before new_line, because start_line reads it to mark the next line as joined to this
      // one. A newline at the very end of the text opens a line too.
      b->continuation = 1;
      new_line(ctx, true);
      anchor(ctx, slot, x, y);
    }
  }
  box->width = saved_width;
  b->continuation = saved_continuation;
}

// One item of a sum or sequence with its operator or comma: kept together on the current line,
// else moved whole to a fresh line, else broken inside.
void place_group(FmtContext* ctx, FmtChild* slot, std::int32_t x, std::int32_t y, Placed* pieces, int n) {
  // The width is the span between the outermost edges, so gaps between the pieces count. With room
  // 60 and 50 used, a group 12 wide moves to a fresh line if it fits there. A piece that must
  // break sends the group straight to break_list.
  std::int32_t left = pieces[0].slot->x, right = left;
  bool blocked = false;
  for (int k = 0; k < n; ++k) {
    left = std::min(left, pieces[k].slot->x);
    right = std::max(right, fmt_extent(pieces[k].slot->x, pieces[k].slot->box->width));
    blocked = blocked || must_break(pieces[k].slot->box);
  }
  std::int32_t width = right - left;
  if (!blocked && !fits_rest(ctx, width) && fits_fresh(ctx, width)) {
    new_line(ctx, false);
    anchor(ctx, slot, x, y);
  }
  if (!blocked && fits_rest(ctx, width)) {
    for (int k = 0; k < n; ++k)
      place(ctx, pieces[k].slot->box, fmt_extent(x, pieces[k].slot->x), fmt_extent(y, pieces[k].slot->y));
    return;
  }
  if (break_list(ctx, slot, x, y, pieces, n)) anchor(ctx, slot, x, y);
}

// SUM, term by term (sign, coefficient, linear "*", term): a break falls before a sign.
void break_sum(FmtContext* ctx, FmtChild* slot, std::int32_t x, std::int32_t y) {
  FmtBox* sum = slot->box;
  int terms = sum->n_parts / 2;
  // Parts come in pairs, coefficient then term. The signs are the first decorations, and the stars
  // follow them when there are enough decorations for both. In a sum of 3 terms with stars, the
  // second term uses decor[1], parts[2], decor[4] and parts[3].
  bool stars = sum->n_decor >= 2 * terms && terms > 0;
  for (int i = 0; i < terms; ++i) {
    Placed pieces[4];
    int n = 0;
    if (i < sum->n_decor && sum->decor[i].box) pieces[n++] = {&sum->decor[i], true, 0};
    if (sum->parts[2 * i].box) pieces[n++] = {&sum->parts[2 * i], false, 1};
    if (stars && sum->decor[terms + i].box) pieces[n++] = {&sum->decor[terms + i], true, 2};
    if (sum->parts[2 * i + 1].box) pieces[n++] = {&sum->parts[2 * i + 1], false, 3};
    if (n == 0) continue;
    place_group(ctx, slot, x, y, pieces, n);
  }
}

// EXPSEQ with commas, item by item with its comma: a break falls after a comma.
void break_sequence(FmtContext* ctx, FmtChild* slot, std::int32_t x, std::int32_t y) {
  FmtBox* seq = slot->box;
  for (int i = 0; i < seq->n_parts; ++i) {
    Placed pieces[2];
    int n = 0;
    if (seq->parts[i].box) pieces[n++] = {&seq->parts[i], false, 0};
    if (i < seq->n_decor && seq->decor[i].box) pieces[n++] = {&seq->decor[i], true, 1};
    if (n == 0) continue;
    place_group(ctx, slot, x, y, pieces, n);
  }
}

// The root with label rows: every child on lines of its own, three row gaps apart.
void break_root(FmtContext* ctx, FmtChild* slot, std::int32_t x, std::int32_t y) {
  FmtLineBuilder* b = builder(ctx);
  FmtBox* root = slot->box;
  bool single_lines = true;
  for (int i = 0; i < root->n_parts; ++i) {
    FmtChild* child = &root->parts[i];
    if (!child->box) continue;
    if (i > 0) {
      // start_line replaced the first margin with rest_margin, so it is set again for each child
      // before its line is opened.
      b->base_indent = ctx->first_margin;
      new_line(ctx, true);
      // finish adds this to the usual gap: with line_gap 1, the child starts 4 below the bottom of
      // the previous line.
      b->current->y = 3 * ctx->line_gap;
      anchor(ctx, slot, x, y);
    }
    // Taken after the separating line was opened, so only breaks inside the child count. If no
    // child has any, alignment 2 centres the lines.
    int before = b->line_count;
    std::int32_t cx = fmt_extent(x, child->x), cy = fmt_extent(y, child->y);
    if (fits(ctx, child->box, cx)) {
      place(ctx, child->box, cx, cy);
    } else if (fmt_break_box(ctx, child, cx, cy)) {
      anchor(ctx, slot, x, y);
    }
    if (b->line_count != before) single_lines = false;
  }
  if (single_lines) b->alignment = 2;
}

// A child placed at its position, broken inside when it does not fit.
void place_child(FmtContext* ctx, FmtChild* parent, FmtChild* child, std::int32_t x, std::int32_t y) {
  if (!child || !child->box) return;
  std::int32_t cx = fmt_extent(x, child->x), cy = fmt_extent(y, child->y);
  if (fits(ctx, child->box, cx)) {
    place(ctx, child->box, cx, cy);
  } else if (fmt_break_box(ctx, child, cx, cy)) {
    anchor(ctx, parent, x, y);
  }
}

// A child on a line of its own (the current one when it is still empty).
void child_on_new_line(FmtContext* ctx, FmtChild* parent, FmtChild* child, std::int32_t x,
                       std::int32_t y) {
  // An absent child returns before new_line, so an optional part leaves no blank line behind.
  if (!child || !child->box) return;
  new_line(ctx, false);
  anchor(ctx, parent, x, y);
  place_child(ctx, parent, child, x, y);
}

// The new level applies to lines started or reset afterwards, so callers change it before asking
// for the line, and each raise needs its matching drop. Alignment 1 makes finish set the lines
// after the first by their level alone, without the margins.
void indent(FmtContext* ctx, int change) {
  FmtLineBuilder* b = builder(ctx);
  b->indent_level += change;
  b->alignment = 1;
}

void break_proc(FmtContext* ctx, FmtChild* slot, std::int32_t x, std::int32_t y) {
  FmtLineBuilder* b = builder(ctx);
  FmtBox* proc = slot->box;
  // The fixed indices below need 7 parts and 5 decorations; a smaller box is broken as plain
  // children.
  if (proc->n_parts < 7 || proc->n_decor < 5) {
    fmt_break_children(ctx, slot, x, y, proc->n_parts, proc->n_decor, proc->parts, proc->decor);
    return;
  }
  fmt_break_children(ctx, slot, x, y, 1, 3, proc->parts, proc->decor);
  ++b->nesting;
  for (int i = 1; i <= 4; ++i) child_on_new_line(ctx, slot, &proc->parts[i], x, y);
  indent(ctx, 1);
  // When parts[5] holds no box, decor[3] takes its place on the indented line.
  child_on_new_line(ctx, slot, proc->parts[5].box ? &proc->parts[5] : &proc->decor[3], x, y);
  indent(ctx, -1);
  child_on_new_line(ctx, slot, &proc->decor[4], x, y);
  if (FmtBox* remember = proc->parts[6].box) {
    std::int32_t rx = fmt_extent(x, proc->parts[6].x), ry = fmt_extent(y, proc->parts[6].y);
    for (int i = 0; i < remember->n_parts; ++i)
      child_on_new_line(ctx, &proc->parts[6], &remember->parts[i], rx, ry);
  }
  --b->nesting;
}

void break_statements(FmtContext* ctx, FmtChild* slot, std::int32_t x, std::int32_t y) {
  FmtBox* seq = slot->box;
  for (int i = 0; i < seq->n_parts; ++i) {
    FmtChild* statement = &seq->parts[i];
    if (!statement->box) continue;
    // The line is opened before the level goes up, so a statement starts at the outer level and
    // its continuation lines go one deeper. FOR and IF boxes raise the level for their own bodies
    // and are left alone here.
    new_line(ctx, false);
    anchor(ctx, slot, x, y);
    bool nested = statement->box->kind == FOR || statement->box->kind == IF;
    if (!nested) indent(ctx, 1);
    place_child(ctx, slot, statement, x, y);
    if (i < seq->n_decor) place_child(ctx, slot, &seq->decor[i], x, y);
    if (!nested) indent(ctx, -1);
  }
}

void break_if(FmtContext* ctx, FmtChild* slot, std::int32_t x, std::int32_t y) {
  FmtBox* box = slot->box;
  int n = box->n_parts;
  for (int i = 0; i < n; ++i) {
    // Conditions and bodies alternate, and a last part at an even index is the else body. With 5
    // parts, 0 and 2 are conditions, 1 and 3 their bodies, and 4 belongs to the else.
    bool condition = i % 2 == 0 && i < n - 1;
    if (condition) {
      // keyword, condition and "then" on a new line
      child_on_new_line(ctx, slot, &box->decor[i], x, y);
      place_child(ctx, slot, &box->parts[i], x, y);
      place_child(ctx, slot, &box->decor[i + 1], x, y);
      continue;
    }
    if (i % 2 == 0) child_on_new_line(ctx, slot, &box->decor[i], x, y);  // else
    indent(ctx, 1);
    child_on_new_line(ctx, slot, &box->parts[i], x, y);
    indent(ctx, -1);
  }
  child_on_new_line(ctx, slot, &box->decor[box->n_decor - 1], x, y);
}

void break_for(FmtContext* ctx, FmtChild* slot, std::int32_t x, std::int32_t y) {
  FmtBox* box = slot->box;
  // The body is the last operand present; "od" the last decoration present.
  int body = -1, od = -1;
  for (int i = 0; i < box->n_parts; ++i)
    if (box->parts[i].box) body = i;
  for (int i = 0; i < box->n_decor; ++i)
    if (box->decor[i].box) od = i;
  // The header is everything except the body and the last decoration, which are held back so that
  // the level can change around the body.
  Placed* list = placed_list(ctx, box->n_parts + box->n_decor);
  int n = 0;
  for (int i = 0; i < box->n_decor; ++i)
    if (i != od) list[n++] = {&box->decor[i], true, i};
  for (int i = 0; i < box->n_parts; ++i)
    if (i != body) list[n++] = {&box->parts[i], false, box->n_decor + i};
  break_list(ctx, slot, x, y, list, n);
  indent(ctx, 1);
  // The body gets no line of its own here. If it fits it stays beside the header; a statement
  // sequence that does not fit opens its lines in break_statements, at the raised level.
  if (body >= 0) place_child(ctx, slot, &box->parts[body], x, y);
  indent(ctx, -1);
  if (od >= 0) child_on_new_line(ctx, slot, &box->decor[od], x, y);
}

// Table and array displays: the head, each entry on a line of its own, then "])".
void break_display(FmtContext* ctx, FmtChild* slot, std::int32_t x, std::int32_t y) {
  FmtBox* box = slot->box;
  int nd = box->n_decor;
  if (nd < 3) {
    fmt_break_children(ctx, slot, x, y, box->n_parts, nd, box->parts, box->decor);
    return;
  }
  // The last three decorations are the opening mark and two closing ones. Parts left of the
  // opening mark join the head, and parts right of it are entries. With nd 4, decor[0] and
  // decor[1] go to the head while decor[2] and decor[3] close the display.
  std::int32_t open_x = box->decor[nd - 3].x;
  Placed* head = placed_list(ctx, box->n_parts + nd);
  int n = 0;
  for (int i = 0; i < nd - 2; ++i) head[n++] = {&box->decor[i], true, i};
  for (int i = 0; i < box->n_parts; ++i)
    if (box->parts[i].box && box->parts[i].x < open_x) head[n++] = {&box->parts[i], false, nd + i};
  break_list(ctx, slot, x, y, head, n);
  FmtLineBuilder* b = builder(ctx);
  ++b->nesting;
  for (int i = 0; i < box->n_parts; ++i)
    if (box->parts[i].box && box->parts[i].x > open_x) child_on_new_line(ctx, slot, &box->parts[i], x, y);
  child_on_new_line(ctx, slot, &box->decor[nd - 2], x, y);
  place_child(ctx, slot, &box->decor[nd - 1], x, y);
  --b->nesting;
}

void break_rows(FmtContext* ctx, FmtChild* slot, std::int32_t x, std::int32_t y, bool brace) {
  FmtBox* box = slot->box;
  for (int i = 0; i < box->n_parts; ++i) {
    // With a brace, the first row stays beside it; the other rows, and each row of a matrix, ask
    // for a line of their own.
    if (i == 0 && brace && box->n_decor > 0) place_child(ctx, slot, &box->decor[0], x, y);
    if (i == 0 && brace) place_child(ctx, slot, &box->parts[0], x, y);
    else child_on_new_line(ctx, slot, &box->parts[i], x, y);
  }
}

void finish(FmtContext* ctx) {
  FmtLineBuilder* b = builder(ctx);
  FmtLines* result = ctx->lines;
  auto** lines = static_cast<FmtLine**>(
      fmt_pool_alloc(&ctx->line_pool, sizeof(FmtLine*) * static_cast<std::size_t>(b->line_count)));
  int count = 0;
  for (FmtLine* line = b->first; line; line = line->next) lines[count++] = line;
  std::int32_t gap = ctx->line_gap;
  for (int i = 0; i < count; ++i) {
    FmtLine* line = lines[i];
    if (i == 0) {
      line->y = gap;
    } else {
      const FmtLine* previous = lines[i - 1];
      // Until this point a line's y holds only extra space above it, as set by break_root. The
      // loop runs forward because each line needs the final y of the one before.
      line->y = fmt_extent(fmt_extent(fmt_extent(previous->y, previous->height), gap), line->y);
    }
  }
  result->total_height = count > 0 ? fmt_extent(fmt_extent(lines[count - 1]->y, lines[count - 1]->height), gap) : gap;
  result->alignment = b->alignment;
  for (int i = 0; i < count; ++i) {
    FmtLine* line = lines[i];
    std::int32_t centred = std::max(0, (ctx->width - line->width) / 2);
    if (i == 0) {
      if (b->alignment == 2 || (b->alignment == 0 && count == 1)) line->x = centred;
    } else if (b->alignment == 2) {
      line->x = fmt_extent(line->x, centred);
    } else if (b->alignment == 1) {
      line->x = indent_for(ctx, line->indent_level, 0);
    }
  }
  result->lines = lines;
  result->count = count;
}

}  // namespace

bool fmt_break_children(FmtContext* ctx, FmtChild* parent, int x, int y, int n_parts, int n_decor,
                        FmtChild* parts, FmtChild* decor) {
  Placed* list = placed_list(ctx, n_parts + n_decor);
  int n = 0;
  for (int i = 0; i < n_decor; ++i) list[n++] = {&decor[i], true, i};
  for (int i = 0; i < n_parts; ++i) list[n++] = {&parts[i], false, n_decor + i};
  return break_list(ctx, parent, x, y, list, n);
}

// Expects x and y as the box's own layout position, with the slot's offset already added. A true
// result tells the caller that the line may now be anchored to this slot, so it must anchor again
// before placing siblings.
bool fmt_break_box(FmtContext* ctx, FmtChild* slot, int x, int y) {
  FmtBox* box = slot->box;
  if (!box) return false;
  if (fits(ctx, box, x)) {
    place(ctx, box, x, y);
    return false;
  }
  FmtLineBuilder* b = builder(ctx);
  // A two-dimensional box is not cut: it moves whole to a fresh line or, if too wide even for
  // that, is placed where it is and sticks out.
  if (box->flags & FMT_TWO_D) {
    if (fits_fresh(ctx, box->width)) {
      new_line(ctx, false);
      anchor(ctx, slot, x, y);
      place(ctx, box, x, y);
      return true;
    }
    place(ctx, box, x, y);
    return false;
  }
  int lines_before = b->line_count;
  if (fmt_box_is_leaf(box->kind)) {
    break_text(ctx, slot, x, y);
  } else if (fmt_kind_is_glyph(box->kind)) {
    place(ctx, box, x, y);
  } else if (box->kind == SUM) {
    break_sum(ctx, slot, x, y);
  } else if (box->kind == EXPSEQ && box->n_decor > 0) {
    break_sequence(ctx, slot, x, y);
  } else if (box->kind == FMT_KIND_LABEL_ROOT) {
    break_root(ctx, slot, x, y);
  } else if (box->kind == PROC) {
    break_proc(ctx, slot, x, y);
  } else if (box->kind == STATSEQ) {
    break_statements(ctx, slot, x, y);
  } else if (box->kind == IF) {
    break_if(ctx, slot, x, y);
  } else if (box->kind == FOR) {
    break_for(ctx, slot, x, y);
  } else if (box->kind == FMT_KIND_MATRIX) {
    break_rows(ctx, slot, x, y, false);
  } else if (box->kind == FMT_KIND_PIECEWISE) {
    break_rows(ctx, slot, x, y, true);
  } else if (box->kind == FMT_KIND_TABLE_DISPLAY || box->kind == FMT_KIND_ARRAY_DISPLAY) {
    break_display(ctx, slot, x, y);
  } else if (box->n_parts + box->n_decor > 0) {
    // Kinds without a routine of their own end up here, including an EXPSEQ without commas.
    fmt_break_children(ctx, slot, x, y, box->n_parts, box->n_decor, box->parts, box->decor);
  } else {
    place(ctx, box, x, y);
  }
  return b->line_count != lines_before;
}

// Needs ctx->lines with its root already laid out. While it runs, the allocation hook throws, so
// the helpers use pool memory without null checks and the catch below turns a failure into a
// status.
int fmt_break_run(FmtContext* ctx) {
  FmtLines* result = ctx->lines;
  if (!result) return FMT_INTERNAL_ERROR;
  FmtAllocHook saved = fmt_get_alloc_hook();
  fmt_set_alloc_hook(abandon);
  int status = FMT_OK;
  try {
    auto* b = static_cast<FmtLineBuilder*>(fmt_pool_alloc(&ctx->line_pool, sizeof(FmtLineBuilder)));
    // Set before any helper runs, because builder() reads it. Only two fields are filled in, yet
    // append_line tests current and increments line_count, so this relies on the pool handing out
    // zeroed memory.
    ctx->break_state = b;
    b->indent_unit = ctx->indent_amount;
    b->base_indent = ctx->first_margin;
    append_line(ctx);
    anchor(ctx, &result->root, 0, 0);
    fmt_break_box(ctx, &result->root, 0, 0);
    finish(ctx);
  } catch (const FmtAbandon& abandoned) {
    status = abandoned.status;
    ctx->status = status;
    // The line array lives in line_pool, so the result is emptied before the pool is released.
    result->count = 0;
    result->lines = nullptr;
    arena_release(&ctx->line_pool);
  }
  // Both paths reach this, so neither the pointer into the pool nor the throwing hook outlasts the
  // run.
  ctx->break_state = nullptr;
  fmt_set_alloc_hook(saved);
  return status;
}
