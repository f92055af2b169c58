// Selections: mapping them onto boxes, deriving them from caret positions, comparing them,
// the selected subexpression and the name search.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "formatter/layout.h"
#include "formatter/limits.h"
#include "formatter/selection.h"
#include "formatter/storage.h"
#include "kernel/core/dag_services.h"

namespace {

constexpr const char PLACEHOLDER[] = "%?";
constexpr const char OPEN_PLACEHOLDER[] = "%??";

// Folds the nonzero-on-success result of fmt_vector_push into a bool; false means the value was
// not stored.
bool vector_push(FmtIntVector* v, std::int32_t value) { return fmt_vector_push(v, value) != 0; }

// Reuses the storage to already has. On failure to keeps the entries copied so far. The two must
// be different vectors, because resetting to's count first would empty the source as well.
bool vector_assign(FmtIntVector* to, const FmtIntVector* from) {
  to->count = 0;
  for (int i = 0; i < from->count; ++i)
    if (!vector_push(to, from->items[i])) return false;
  return true;
}

// The reset to an empty vector makes a second release harmless, since free accepts null.
void vector_release(FmtIntVector* v) {
  std::free(v->items);
  *v = FmtIntVector{};
}

// The DAG comes from the layout, so it is null until the context has broken lines with a root box.
Dag root_dag(const FmtContext* ctx) {
  if (!ctx->lines || !ctx->lines->root.box) return DAG_NULLREF;
  return ctx->lines->root.box->dag;
}

// Accepts both spellings of "everything": 0..-1, and 1..length-1. A DAG's length counts its header
// word, so length 3 means operands 1 and 2, and last must be 2.
bool is_whole_display(const FmtSelection* s, Dag root) {
  if (s->path.count != 0) return false;
  if (s->first == 0 && s->last == -1) return true;
  return root && s->first == 1 && static_cast<std::uint32_t>(s->last) + 1 == root.length();
}

struct Located {
  const FmtChild* slot = nullptr;
  const FmtBox* container = nullptr;
  std::int32_t x = 0;  // of the slot's box, in the root box's coordinates
  std::int32_t y = 0;
};

// Finds the slot whose accumulated operand path is prefix + [index]. Slots without a path show
// the DAG of their box and are passed through.
bool locate(const FmtBox* box, std::int32_t bx, std::int32_t by, const FmtIntVector* prefix,
            std::int32_t index, int matched, Located* out, int depth) {
  if (!box || depth > FMT_MAX_DEPTH || !fmt_kind_is_composite(box->kind)) return false;
  // A full match needs the prefix plus the final index. For prefix [2,1] and index 3 that is three
  // entries: a slot with path (2,1) brings matched to 2, and a slot with path (3) inside its box
  // completes it.
  const int total = prefix->count + 1;
  auto target = [&](int i) { return i < prefix->count ? prefix->items[i] : index; };
  for (int p = 0; p < box->n_parts; ++p) {
    const FmtChild& part = box->parts[p];
    if (!part.box) continue;
    int n = fmt_path_count(&part);
    if (n == 0) {
      // A slot without a path uses up no entries, so matched is handed on unchanged.
      if (locate(part.box, bx + part.x, by + part.y, prefix, index, matched, out, depth + 1))
        return true;
      continue;
    }
    // A slot whose path would run past the target cannot be equal to it.
    if (matched + n > total) continue;
    bool same = true;
    for (int k = 0; k < n && same; ++k) same = fmt_path_get(&part, k) == target(matched + k);
    if (!same) continue;
    if (matched + n == total) {
      *out = {&part, box, bx + part.x, by + part.y};
      return true;
    }
    // When the descent finds nothing the loop goes on, because a later sibling may carry the same
    // leading path entries.
    if (locate(part.box, bx + part.x, by + part.y, prefix, index, matched + n, out, depth + 1))
      return true;
  }
  return false;
}

// Element 0 tells whether a box is set, and fmt_selection_clear resets only that one. The rest are
// x, y, width and height in root coordinates.
void set_box(FmtContext* ctx, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
  ctx->selection_box[0] = 1;
  ctx->selection_box[1] = x;
  ctx->selection_box[2] = y;
  ctx->selection_box[3] = w;
  ctx->selection_box[4] = h;
}

// The caret's place in root coordinates: x, top and height of the end box.
struct CaretPlace {
  std::int32_t x, y, kind, height;
};

CaretPlace caret_place(FmtContext* ctx, const FmtPosition* chain) {
  CaretPlace c{};
  fmt_position_xy(ctx, chain, -1, &c.x, &c.y, &c.kind, &c.height);
  return c;
}

// True for a product of exactly two base and exponent pairs (length 5) with exponents 1 and -1 in
// either order. An exponent such as -2 counts as 0 here, so a product with it does not qualify.
bool is_quotient(Dag d) {
  if (d.type() != PROD || d.length() != 5) return false;
  auto exponent = [](Dag e) -> int {
    if (!fmt_is_unit_integer(e)) return 0;
    return e.type() == INTPOS ? 1 : -1;
  };
  int a = exponent(d.op(2)), b = exponent(d.op(4));
  return (a == 1 && b == -1) || (a == -1 && b == 1);
}

bool is_integer_minus_one(Dag d) { return d.type() == INTNEG && fmt_is_unit_integer(d); }

// Box kinds inside which two positions make no range.
bool makes_no_range(std::uint32_t kind) {
  switch (kind) {
    case SERIES: case FMT_KIND_MATRIX: case FMT_KIND_SPECIAL_FUNCTION: case FMT_KIND_SUMMATION_SIGN:
    case FMT_KIND_PRODUCT_SIGN: case FMT_KIND_REPEATED_COMPOSITION: case FMT_KIND_PIECEWISE:
    case FMT_KIND_EVAL_BAR:
      return true;
    default:
      return false;
  }
}

// The (term, coefficient) pair a slot of a SUM box shows: parts alternate coefficient and term;
// decorations are the signs, then (linear output) the multiplication stars.
int sum_pair_of(const FmtBox* box, const FmtPosition* node) {
  // With 4 parts there are 2 terms: part 3 belongs to pair 3 / 2 = 1, and decoration 3, the second
  // star, to pair 3 % 2 = 1.
  int terms = box->n_parts / 2;
  if (node->in_parts) return node->index / 2;
  return terms > 0 ? node->index % terms : 0;
}

// Remembers each slot the shared walk entered, so that derive can climb back and remove exactly
// the path entries the slot added.
struct Entered {
  const FmtPosition* node;  // the node whose slot was entered
  int path_entries;         // how many path entries that slot pushed
};

// The walk's nesting is bounded by the layout's own.
constexpr int MAX_ENTERED = FMT_MAX_DEPTH + 1;

// Turns two caret chains into a path and an operand range: follow the slots both share, read the
// range off the slots where they part, then widen it to what makes sense in the DAG. Expects sel
// with an empty path and the range 0..-1, which is also what remains when the allocation fails.
void derive(FmtContext* ctx, const FmtPosition* a, const FmtPosition* b, FmtSelection* sel) {
  Entered* entered = static_cast<Entered*>(std::malloc(sizeof(Entered) * MAX_ENTERED));
  if (!entered) return;
  int depth = 0;
  // Walk both chains while they pass through the same slot.
  while (a && b && !a->at_end && !b->at_end && a->box == b->box && a->index == b->index &&
         a->in_parts == b->in_parts && a->next && b->next && depth < MAX_ENTERED) {
    const FmtChild* slot = fmt_position_slot(a);
    // An atomic box is not entered. Its slot stays the current one, so the box is selected as a
    // unit.
    if (!slot || !slot->box || (slot->box->flags & FMT_ATOMIC)) break;
    int n = fmt_path_count(slot);
    for (int k = 0; k < n; ++k) vector_push(&sel->path, fmt_path_get(slot, k));
    entered[depth++] = {a, n};
    a = a->next;
    b = b->next;
  }
  // A chain that has reached its end node has no slot, so no range is formed. With path [1,2] the
  // closing fallback then turns 0..-1 into operand 2 at path [1], the whole leaf.
  const FmtChild* sa = a && !a->at_end ? fmt_position_slot(a) : nullptr;
  const FmtChild* sb = b && !b->at_end ? fmt_position_slot(b) : nullptr;
  const FmtBox* box = a ? a->box : nullptr;
  const FmtPosition* na = a;
  const FmtPosition* nb = b;
  // Grouped boxes are left upward, to the slot both chains share.
  while (box && (box->flags & FMT_GROUPED) && depth > 0) {
    Entered up = entered[--depth];
    for (int k = 0; k < up.path_entries; ++k) fmt_vector_pop(&sel->path);
    // Both ends collapse onto the slot that holds the group, so the range below covers that slot
    // alone.
    na = nb = up.node;
    sa = sb = fmt_position_slot(up.node);
    box = up.node->box;
  }
  bool range = box && sa && sb && !makes_no_range(box->kind);
  if (range && box->kind == SUM) {
    int pa = sum_pair_of(box, na), pb = sum_pair_of(box, nb);
    if (pa > pb) std::swap(pa, pb);
    // Pair p occupies operands 2p+1 (term) and 2p+2 (coefficient), so pairs 1 to 2 become 3..6.
    sel->first = 2 * pa + 1;
    sel->last = 2 * pb + 2;
  } else if (range) {
    if (sb->x < sa->x) std::swap(sa, sb);
    int ca = fmt_path_count(sa), cb = fmt_path_count(sb);
    if (ca > 0 && cb > 0) {
      int common = 0;
      // One entry is held back on each side to serve as a range end. Paths (2,1) and (2,3) share
      // the 2, which goes onto the path, and leave the range 1..3.
      int limit = std::min(ca, cb) - 1;
      while (common < limit && fmt_path_get(sa, common) == fmt_path_get(sb, common)) ++common;
      for (int k = 0; k < common; ++k) vector_push(&sel->path, fmt_path_get(sa, k));
      sel->first = fmt_path_get(sa, common);
      sel->last = fmt_path_get(sb, common);
    } else {
      sel->first = fmt_slot_operand_index(sa, 0);
      sel->last = fmt_slot_operand_index(sb, 1);
    }
    // A negative index means that a slot stands for no operand. The range is dropped and the
    // fallback at the end chooses instead.
    if (sel->first < 0 || sel->last < 0) {
      sel->first = 0;
      sel->last = -1;
    } else if (sel->first > sel->last) {
      // The slots were sorted by x, and the order on screen need not be the order of the operands.
      std::swap(sel->first, sel->last);
    }
  }
  // Adjustments on the DAG of the box.
  Dag d = fmt_path_walk(&sel->path, root_dag(ctx), 0);
  if (d && sel->first > 0 && sel->last > 0 &&
      static_cast<std::uint32_t>(sel->last) < d.length()) {
    std::int32_t end = static_cast<std::int32_t>(d.length()) - 1;
    if (is_quotient(d)) {
      if (sel->first > sel->last) std::swap(sel->first, sel->last);
      // (i + 1) / 2 numbers the pair of operand i: 1 and 2 give 1, 3 and 4 give 2. A range
      // reaching from one side of a quotient to the other, such as 1..3, takes the whole quotient,
      // 1..4.
      if ((sel->first + 1) / 2 != (sel->last + 1) / 2) {
        sel->first = 1;
        sel->last = end;
      }
    }
    // A range ending on a base (odd index) takes its exponent along, so 1..1 in a product starting
    // with x^2 becomes 1..2. An exponent of -1 is left out, so the denominator b of a/b is
    // selected as b and not as its reciprocal.
    if (d.type() == PROD && sel->last % 2 == 1 && sel->last < end &&
        !is_integer_minus_one(d.op(static_cast<std::uint32_t>(sel->last + 1))))
      ++sel->last;
    // A lone term or coefficient grows to the pair when the coefficient is 1 or -1. Operand 4
    // leads to term 3, and the range becomes 3..4.
    if (d.type() == SUM && sel->first == sel->last) {
      std::int32_t term = sel->first % 2 == 1 ? sel->first : sel->first - 1;
      if (term >= 1 && term + 1 <= end &&
          fmt_is_unit_integer(d.op(static_cast<std::uint32_t>(term + 1)))) {
        sel->first = term;
        sel->last = term + 1;
      }
    }
    // Selecting every operand of a nested DAG means selecting the DAG itself, so 1..4 at path [2]
    // becomes operand 2 one level up. Expression sequences keep their operand range, as does a DAG
    // entered through an ungrouped special function box or through a decoration.
    if (d.type() != EXPSEQ && sel->first == 1 && sel->last == end && sel->path.count > 0 &&
        depth > 0) {
      const FmtPosition* parent = entered[depth - 1].node;
      const FmtChild* parent_slot = fmt_position_slot(parent);
      bool wrapper = parent_slot && parent_slot->box &&
                     parent_slot->box->kind == FMT_KIND_SPECIAL_FUNCTION &&
                     !(parent_slot->box->flags & FMT_GROUPED);
      if (parent->in_parts && !wrapper) fmt_selection_up(sel);
    }
  }
  std::free(entered);
  // No usable range came out: take the operand that holds this DAG or, at the root, all operands
  // of the display.
  if (sel->first <= 0 || sel->last < 0) {
    if (sel->path.count > 0) {
      fmt_selection_up(sel);
    } else {
      Dag root = root_dag(ctx);
      sel->first = 1;
      sel->last = root ? static_cast<std::int32_t>(root.length()) - 1 : 0;
    }
  }
}

// The name search over one DAG's operands, with the path of the DAG kept in path.
struct Search {
  const char* name;
  FmtNameVisit visit;
  void* cookie;
  bool forward;
  // Set when nesting or memory stopped the walk. It lets fmt_name_search tell an incomplete search
  // (-1) from a finished one (0).
  bool cut_off = false;
};

bool enterable(Dag d) {
  switch (d.type()) {
    case TABLEREF: case DCOLON: case CATENATE: case POWER: case PROD: case SERIES: case SUM:
    case FUNCTION: case UNEVAL: case EQUATION: case INEQUAT: case LESSEQ: case LESSTHAN:
    case AND: case NOT: case OR: case EXPSEQ: case LIST: case RANGE: case SET:
      return true;
    default:
      return false;
  }
}

// Fixed operands, and the even operands of sums and products (coefficients and exponents), are
// neither offered nor entered.
bool stepped_over(Dag d, std::int32_t i) {
  if (fmt_operand_is_fixed(d, i)) return true;
  return (d.type() == SUM || d.type() == PROD) && i % 2 == 0;
}

bool is_name_text(Dag d, const char* text) {
  return d && d.type() == NAME && std::strcmp(names_symbol_text(d), text) == 0;
}

// True when the visit ended the search.
bool search_operands(Search* s, Dag d, FmtIntVector* path, std::int32_t from, int depth) {
  if (depth > FMT_MAX_DEPTH) {
    s->cut_off = true;
    return false;
  }
  std::int32_t end = static_cast<std::int32_t>(d.length()) - 1;
  // A start outside 1..end simply gives no iterations, so callers can pass an index plus or minus
  // one without checking it.
  for (std::int32_t i = from; i >= 1 && i <= end; i += s->forward ? 1 : -1) {
    if (stepped_over(d, i)) continue;
    Dag op = d.op(static_cast<std::uint32_t>(i));
    if (!op) continue;
    if (is_name_text(op, s->name)) {
      if (s->visit(s->cookie, path, i)) return true;
      continue;
    }
    if (!enterable(op) || op.length() < 2) continue;
    if (!vector_push(path, i)) {
      s->cut_off = true;
      return false;
    }
    std::int32_t start = s->forward ? 1 : static_cast<std::int32_t>(op.length()) - 1;
    bool done = search_operands(s, op, path, start, depth + 1);
    // The entry is popped even when the visit ended the search. A visitor must therefore copy the
    // path during its call, as take_first does.
    fmt_vector_pop(path);
    if (done || s->cut_off) return done;
  }
  return false;
}

struct Found {
  FmtIntVector* path;
  std::int32_t index;
  bool ok;
};

// Ends the search at the first hit even when the path cannot be copied; ok tells the two cases
// apart.
bool take_first(void* cookie, const FmtIntVector* path, int index) {
  auto* f = static_cast<Found*>(cookie);
  f->ok = vector_assign(f->path, path);
  f->index = index;
  return true;
}

// The operand a selection of one operand (in a SUM or PROD: at most one pair) denotes.
Dag single_operand(const FmtEditState* holder) {
  const FmtSelection& s = holder->selection;
  Dag d = fmt_path_walk(&s.path, holder->expression, 0);
  if (!d || s.first < 1 || s.last < s.first || static_cast<std::uint32_t>(s.last) >= d.length())
    return DAG_NULLREF;
  if (s.first == s.last) return d.op(static_cast<std::uint32_t>(s.first));
  // For a pair such as 3..4 the answer is operand 3; operand 4 is not looked at.
  if ((d.type() == SUM || d.type() == PROD) && s.first % 2 == 1 && s.last == s.first + 1)
    return d.op(static_cast<std::uint32_t>(s.first));
  return DAG_NULLREF;
}

}  // namespace

// Zeroed memory gives an empty path and the range 0..0, which is not the 0..-1 of a whole DAG.
// Null when out of memory; fmt_selection_free releases the result.
FmtSelection* fmt_selection_new() {
  return static_cast<FmtSelection*>(std::calloc(1, sizeof(FmtSelection)));
}

void fmt_selection_release(FmtSelection* selection) {
  if (selection) vector_release(&selection->path);
}

void fmt_selection_free(FmtSelection* selection) {
  if (!selection) return;
  vector_release(&selection->path);
  std::free(selection);
}

// The self-assignment test is needed because vector_assign empties its target before reading the
// source. On failure the range is already copied and the path may be incomplete.
bool fmt_selection_assign(FmtSelection* to, const FmtSelection* from) {
  if (to == from) return true;
  to->is_range = from->is_range;
  to->first = from->first;
  to->last = from->last;
  return vector_assign(&to->path, &from->path);
}

FmtSelection* fmt_selection_copy(const FmtSelection* selection) {
  if (!selection) return nullptr;
  FmtSelection* copy = fmt_selection_new();
  if (!copy) return nullptr;
  if (!fmt_selection_assign(copy, selection)) {
    fmt_selection_free(copy);
    return nullptr;
  }
  return copy;
}

// Path [2,3] with any range becomes path [2] with 3..3, and 3 is returned. With an empty path
// nothing changes and the result is 0.
int fmt_selection_up(FmtSelection* selection) {
  if (selection->path.count == 0) return 0;
  std::int32_t last = selection->path.items[selection->path.count - 1];
  fmt_vector_pop(&selection->path);
  selection->first = last;
  selection->last = last;
  return last;
}

// Orders by position in the expression: -1 for a first, 1 for b first, 0 for equal, -2 for ranges
// that overlap in the same DAG. A container sorts before its contents, so with inside set, 1 means
// a lies in b and -1 means b lies in a.
int fmt_selection_compare(const FmtSelection* a, const FmtSelection* b, bool* inside) {
  if (inside) *inside = false;
  int common = std::min(a->path.count, b->path.count);
  for (int i = 0; i < common; ++i) {
    if (a->path.items[i] != b->path.items[i]) return a->path.items[i] < b->path.items[i] ? -1 : 1;
  }
  if (a->path.count == b->path.count) {
    if (a->first == b->first && a->last == b->last) return 0;
    if (a->last < b->first) return -1;
    if (a->first > b->last) return 1;
    return -2;
  }
  if (a->path.count > b->path.count) {
    // The first path entry beyond the shared part is the operand of b's DAG that contains a, so it
    // can be compared with b's range.
    std::int32_t next = a->path.items[common];
    if (next < b->first) return -1;
    if (inside && next <= b->last) *inside = true;
    return 1;
  }
  std::int32_t next = b->path.items[common];
  if (next > a->last) return -1;
  if (next < a->first) return 1;
  if (inside) *inside = true;
  return -1;
}

void fmt_selection_clear(FmtContext* ctx) { ctx->selection_box[0] = 0; }

// Returns 1 when the box was set or cleared. On 0 the earlier selection_box stays as it was.
int fmt_selection_show(FmtContext* ctx, const FmtSelection* selection) {
  if (!selection) {
    fmt_selection_clear(ctx);
    return 1;
  }
  if (!ctx->lines || !ctx->lines->root.box) return 0;
  const FmtBox* root = ctx->lines->root.box;
  if (is_whole_display(selection, root_dag(ctx))) {
    set_box(ctx, 0, 0, root->width, root->height);
    return 1;
  }
  Located found;
  if (selection->first == 0 && selection->last == -1) {
    // A shallow copy that shares the items; only its count is shortened, and it must not be
    // released. The path cannot be empty here, since is_whole_display has already taken 0..-1 with
    // no path.
    FmtIntVector prefix = selection->path;
    --prefix.count;
    if (!locate(root, 0, 0, &prefix, selection->path.items[prefix.count], 0, &found, 0)) return 0;
    set_box(ctx, found.x, found.y, found.slot->box->width, found.slot->box->height);
    return 1;
  }
  const FmtBox* container = nullptr;
  std::int64_t left = 0, top = 0, right = 0, bottom = 0;
  Located leftmost;
  for (std::int32_t i = selection->first; i <= selection->last; ++i) {
    Located at;
    // An operand without a slot of its own adds nothing to the box; the others still count.
    if (!locate(root, 0, 0, &selection->path, i, 0, &at, 0)) continue;
    // Operands shown in different boxes have no common rectangle to draw, so the call gives up.
    if (container && at.container != container) return 0;
    const FmtBox* b = at.slot->box;
    if (!container) {
      container = at.container;
      left = at.x;
      top = at.y;
      right = at.x + static_cast<std::int64_t>(b->width);
      bottom = at.y + static_cast<std::int64_t>(b->height);
      leftmost = at;
    } else {
      left = std::min<std::int64_t>(left, at.x);
      top = std::min<std::int64_t>(top, at.y);
      right = std::max<std::int64_t>(right, at.x + static_cast<std::int64_t>(b->width));
      bottom = std::max<std::int64_t>(bottom, at.y + static_cast<std::int64_t>(b->height));
      if (at.x < leftmost.x) leftmost = at;
    }
  }
  if (!container) return 0;
  if (container->kind == SUM) {
    // A minus sign in front of the first selected term belongs to the selection.
    std::int32_t origin_x = leftmost.x - leftmost.slot->x;
    const FmtChild* sign = nullptr;
    for (int k = 0; k < container->n_decor; ++k) {
      const FmtChild& dec = container->decor[k];
      if (!dec.box || dec.x > leftmost.slot->x) continue;
      // Keeps the rightmost decoration at or left of the first selected term. With decorations at
      // 0 and 40 and the term at 50, the one at 40 is tested for a minus.
      if (!sign || dec.x > sign->x) sign = &dec;
    }
    if (sign && (sign->box->kind == G_MINUS || sign->box->kind == G_LEADING_MINUS))
      left = std::min<std::int64_t>(left, origin_x + sign->x);
  }
  set_box(ctx, static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
          static_cast<std::int32_t>(right - left), static_cast<std::int32_t>(bottom - top));
  return 1;
}

int fmt_selection_from_positions(FmtContext* ctx, const FmtPosition* start,
                                 const FmtPosition* end, FmtSelection* selection) {
  if (!start || !end) return 0;
  while (start->prev) start = start->prev;
  while (end->prev) end = end->prev;
  CaretPlace p = caret_place(ctx, start), q = caret_place(ctx, end);
  std::int32_t x = std::min(p.x, q.x), y = std::min(p.y, q.y);
  std::int32_t bottom = std::max(p.y + p.height, q.y + q.height);
  // This box spans the two carets and is set before anything is derived, so it is what remains
  // when selection is null or fmt_selection_show fails.
  set_box(ctx, x, y, std::max(p.x, q.x) - x, bottom - y);
  if (!selection) return 1;
  selection->path.count = 0;
  selection->first = 0;
  selection->last = -1;
  selection->is_range =
      (p.x == q.x && p.y == q.y && p.kind == q.kind && p.height == q.height) ? 0 : 1;
  // With a nonzero status nothing is derived: the caret box stays and the selection is left as the
  // whole display, 0..-1 with no path.
  if (ctx->selection_status != 0) {
    selection->is_range = 1;
    return 1;
  }
  derive(ctx, start, end, selection);
  return fmt_selection_show(ctx, selection);
}

Dag fmt_selected_dag(const FmtEditState* holder, const FmtSelection* selection) {
  Dag d = fmt_path_walk(&selection->path, holder->expression, 0);
  if (!d) return DAG_NULLREF;
  std::int32_t first = selection->first, last = selection->last;
  if (first == 0 && last == -1) return d;
  std::int32_t end = static_cast<std::int32_t>(d.length()) - 1;
  if (first < 1 || last < first || last > end) return DAG_NULLREF;
  if (first == last) {
    // A fixed operand cannot be selected by itself.
    if (fmt_operand_is_fixed(d, first)) return DAG_NULLREF;
    return d.op(static_cast<std::uint32_t>(first));
  }
  if (d.type() == PROD || d.type() == SUM) {
    // Widens to complete pairs, so 2..3 in a sum or product becomes 1..4.
    if (first % 2 == 0) --first;
    if (last % 2 == 1 && last < end) ++last;
    // A single pair whose second operand is 1 is just its first operand, so x with coefficient 1
    // gives x and not a one-term sum.
    if (last == first + 1 && fmt_is_integer_one(d.op(static_cast<std::uint32_t>(last))))
      return d.op(static_cast<std::uint32_t>(first));
  }
  return dag_slice(d, static_cast<std::uint32_t>(first),
                   static_cast<std::uint32_t>(last - first + 1));
}

bool fmt_selection_is_name(const FmtEditState* holder, const char* name) {
  // A null name asks for either placeholder. The test reads holder's own selection through
  // single_operand, so a name selected together with its coefficient or exponent matches too.
  Dag op = single_operand(holder);
  if (!op || op.type() != NAME) return false;
  if (name) return is_name_text(op, name);
  return is_name_text(op, PLACEHOLDER) || is_name_text(op, OPEN_PLACEHOLDER);
}

bool fmt_selection_is_placeholder(const FmtEditState* holder) {
  return fmt_selection_is_name(holder, nullptr);
}

bool fmt_selection_is_open_placeholder(const FmtEditState* holder) {
  return fmt_selection_is_name(holder, OPEN_PLACEHOLDER);
}

bool fmt_selection_is_single_placeholder(const FmtEditState* holder) {
  return fmt_selection_is_name(holder, PLACEHOLDER);
}

bool fmt_selection_is_whole(const FmtEditState* holder) {
  const FmtSelection& s = holder->selection;
  // Only the 1..length-1 form counts here; 0..-1 gives false, while fmt_selection_is_complete
  // accepts both.
  return s.path.count == 0 && s.first == 1 && holder->expression &&
         static_cast<std::uint32_t>(s.last) + 1 == holder->expression.length();
}

bool fmt_selection_is_complete(const FmtEditState* holder) {
  const FmtSelection& s = holder->selection;
  Dag d = fmt_path_walk(&s.path, holder->expression, 0);
  if (!d) return false;
  if (s.first == 0 && s.last == -1) return true;
  const std::int32_t end = static_cast<std::int32_t>(d.length()) - 1;
  if (s.first < 1 || s.last < s.first || s.last > end) return false;
  // Comes before the test for fixed operands, so a DAG whose only operand is fixed still counts as
  // complete.
  if (s.first == 1 && s.last == end) return true;
  if (s.first == s.last && fmt_operand_is_fixed(d, s.first)) return false;
  return static_cast<bool>(single_operand(holder));
}

int fmt_name_search(Dag dag, const FmtIntVector* path, int from, int direction, const char* name,
                    FmtNameVisit visit, void* cookie) {
  if (!dag) return 0;
  FmtIntVector work{};
  // The walk pushes and pops on a private copy, so the caller's path is unchanged. A null path
  // starts from an empty one.
  if (path && !vector_assign(&work, path)) return -1;
  Search s{name, visit, cookie, direction == 0};
  bool done = search_operands(&s, dag, &work, from, 0);
  vector_release(&work);
  if (done) return 1;
  return s.cut_off ? -1 : 0;
}

int fmt_find_name(const FmtEditState* holder, FmtEditState* result, const char* name,
                  int direction) {
  const FmtSelection& sel = holder->selection;
  bool forward = direction == 0;
  FmtIntVector path{};
  if (!vector_assign(&path, &sel.path)) return 0;
  Dag d = fmt_path_walk(&path, holder->expression, 0);
  if (!d) {
    vector_release(&path);
    return 0;
  }
  std::int32_t from;
  if (sel.first >= 1) {
    // Starting at the selection itself lets the search look inside it.
    from = sel.first;
    // The selection itself is not found again.
    if (fmt_selection_is_name(holder, name)) from += forward ? 1 : -1;
  } else {
    from = forward ? 1 : static_cast<std::int32_t>(d.length()) - 1;
  }
  FmtIntVector found_path{};
  Found found{&found_path, 0, false};
  int outcome = 0;
  for (;;) {
    outcome = fmt_name_search(d, &path, from, direction, name, take_first, &found);
    // Ends on a hit, on a cut-off search, or once the root's operands are exhausted; the search
    // does not wrap around.
    if (outcome != 0 || path.count == 0) break;
    std::int32_t index = path.items[path.count - 1];
    fmt_vector_pop(&path);
    d = fmt_path_walk(&path, holder->expression, 0);
    // Continues beside the DAG just searched. Forward from path [2], the next round starts at
    // operand 3 of the root.
    from = index + (forward ? 1 : -1);
  }
  vector_release(&path);
  if (outcome != 1 || !found.ok) {
    vector_release(&found_path);
    return 0;
  }
  result->tag = holder->tag;
  result->expression = holder->expression;
  // Frees the path result held before, so result must be initialised. The found path then moves
  // into it and is not released here.
  vector_release(&result->selection.path);
  result->selection.path = found_path;
  result->selection.is_range = 1;
  result->selection.first = found.index;
  result->selection.last = found.index;
  return 1;
}

int fmt_find_placeholder(const FmtEditState* holder, FmtEditState* result) {
  if (fmt_find_name(holder, result, OPEN_PLACEHOLDER, 0)) return 1;
  return fmt_find_name(holder, result, PLACEHOLDER, 0);
}
