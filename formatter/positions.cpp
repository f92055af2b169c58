// Caret positions: chains of nodes from the root box to a leaf, hit testing, stepping.
#include <cstdint>

#include "formatter/device.h"
#include "formatter/limits.h"
#include "formatter/selection.h"
#include "formatter/storage.h"

namespace {

// Builds, measures and moves caret positions, which are doubly linked chains of nodes. A node on
// the way picks a child slot by index, with in_parts telling parts from decorations; a node with
// at_end set uses the same two fields for a character index and a horizontal offset. Hit testing
// shifts a point from line to root box coordinates and descends through the nearest slots, and
// fmt_position_xy adds the same offsets up again. Stepping climbs to an ancestor with another
// usable part and descends from there, on a copy when called through fmt_position_move.
bool is_leaf_or_glyph(const FmtBox* box) {
  return fmt_box_is_leaf(box->kind) || fmt_kind_is_glyph(box->kind);
}

// A slot where the caret may stop: a leaf or glyph, a composite with parts, or a sequence.
bool is_stop(const FmtChild& slot) {
  const FmtBox* box = slot.box;
  if (!box) return false;
  return is_leaf_or_glyph(box) || box->n_parts > 0 || box->kind == EXPSEQ;
}

// During hit testing a composite also counts when it has only decorations.
bool counts_for_hit(const FmtChild& slot) {
  return is_stop(slot) || (slot.box && slot.box->n_decor > 0);
}

// Null in gives null out, so callers test the result and not the chain.
FmtPosition* tail_of(FmtPosition* chain) {
  while (chain && chain->next) chain = chain->next;
  return chain;
}

// Makes the node the tail of its chain. The link is cleared first, so the node does not keep a
// pointer to freed memory.
void free_below(FmtPosition* node) {
  FmtPosition* p = node->next;
  node->next = nullptr;
  while (p) {
    FmtPosition* next = p->next;
    fmt_free(p);
    p = next;
  }
}

struct Nearest {
  // Negative when no slot counted; the distance then means nothing.
  int index = -1;
  std::int64_t distance = 0;
};

// The nearest counting slot of a list: a slot whose box holds the point wins at once, then the
// smallest squared distance from the box's centre (the first of equals).
Nearest nearest_slot(const FmtChild* slots, int n, std::int32_t x, std::int32_t y) {
  Nearest best;
  for (int i = 0; i < n; ++i) {
    const FmtChild& s = slots[i];
    if (!counts_for_hit(s)) continue;
    const FmtBox* b = s.box;
    std::int64_t distance;
    // Left and top edges belong to the box, right and bottom ones do not, so a point on the border
    // of two adjacent boxes falls in the second.
    if (x >= s.x && x < s.x + b->width && y >= s.y && y < s.y + b->height) {
      distance = 0;
    } else {
      // Twice the offsets from the centre keep the arithmetic in integers.
      std::int64_t dx = 2 * static_cast<std::int64_t>(x) - (2 * s.x + b->width);
      std::int64_t dy = 2 * static_cast<std::int64_t>(y) - (2 * s.y + b->height);
      // Four times the true squared distance, which does not change the comparison. Horizontally,
      // a box at 0 of width 10 and x = 13 give dx = 26 - 10 = 16, twice the 8 from the centre.
      distance = dx * dx + dy * dy;
    }
    if (best.index < 0 || distance < best.distance) best = {i, distance};
    if (distance == 0) break;
  }
  return best;
}

// A point outside the chosen slot is moved onto the slot's edge: its first or last unit,
// where the last one is the box's far side, so that a click right of a name can still fall
// right of the middle of its last character.
std::int32_t clamp_into(std::int32_t v, std::int32_t start, std::int32_t size) {
  if (v < start) return start;
  // For start 10 and size 5, 3 becomes 10, 20 becomes 15 and 12 stays. A negative size counts as
  // 0.
  std::int32_t last = start + (size > 0 ? size : 0);
  return v > last ? last : v;
}

// The caret place in a leaf: before the first character whose middle lies right of x.
void place_in_leaf(FmtContext* ctx, const FmtLine* line, FmtPosition* node, std::int32_t x) {
  FmtBox* box = node->box;
  // Set before the text is examined, so a leaf without text still gets a valid end at index 0.
  node->at_end = 1;
  node->index = 0;
  node->in_parts = 0;
  const char* text = box->text;
  if (!text || !*text) return;
  // When this leaf is split across lines, the line's share begins at split.start. The offset is
  // measured from there, while the index still counts from the start of the whole text.
  std::int32_t start = line && line->split.box == box ? line->split.start : 0;
  std::int32_t offset = 0;
  std::int32_t i = start;
  for (; text[i]; ++i) {
    int w = ctx->device->char_width(ctx, static_cast<unsigned char>(text[i]), fmt_box_font(box),
                                    fmt_box_level(box));
    // Both sides are doubled to compare with the middle without halving. With widths of 6 and x =
    // 8, the first character passes (6 > 16 fails) and the second stops the loop (18 > 16), giving
    // index 1 and offset 6.
    if (2 * static_cast<std::int64_t>(offset) + w > 2 * static_cast<std::int64_t>(x)) break;
    offset += w;
  }
  // If no character stopped the loop, this is the index of the terminator, a caret after the last
  // character.
  node->index = i;
  node->in_parts = offset;
}

// Extends the chain from node down to an end. On each round x and y are relative to the box of the
// current node.
void descend(FmtContext* ctx, const FmtLine* line, FmtPosition* node, std::int32_t x,
             std::int32_t y, bool prefer_parts) {
  for (int depth = 0;; ++depth) {
    FmtBox* box = node->box;
    // Bounds the walk: a tree deeper than the limit ends the chain at this box.
    if (depth > FMT_MAX_DEPTH) {
      node->at_end = 1;
      return;
    }
    if (fmt_box_is_leaf(box->kind)) {
      place_in_leaf(ctx, line, node, x);
      return;
    }
    if (fmt_kind_is_glyph(box->kind)) {
      node->at_end = 1;
      // A glyph has two caret places, split at its middle: with width 10, x = 4 goes before it and
      // x = 5 after it.
      bool before = 2 * static_cast<std::int64_t>(x) < box->width;
      node->index = before ? 0 : 1;
      node->in_parts = before ? 0 : box->width;
      return;
    }
    Nearest part = nearest_slot(box->parts, box->n_parts, x, y);
    Nearest decor = nearest_slot(box->decor, box->n_decor, x, y);
    bool take_part;
    // Also taken when there are no usable parts either; the check for a negative part index below
    // then ends the chain at this box.
    if (decor.index < 0) {
      take_part = true;
    } else if (prefer_parts && part.index >= 0 &&
               box->decor[decor.index].box->kind == G_POWER_MARKER) {
      take_part = true;
    } else {
      // On equal distance the part wins over the decoration.
      take_part = part.index >= 0 && !(decor.distance < part.distance);
    }
    if (take_part && part.index < 0) {
      node->at_end = 1;
      node->index = 0;
      node->in_parts = 0;
      return;
    }
    const FmtChild& slot = take_part ? box->parts[part.index] : box->decor[decor.index];
    // Clamping comes before the slot's origin is subtracted, so the child box receives a point
    // within its own bounds and a far-off click lands at the nearest edge.
    x = clamp_into(x, slot.x, slot.box->width);
    y = clamp_into(y, slot.y, slot.box->height);
    node->index = take_part ? part.index : decor.index;
    node->in_parts = take_part ? 1 : 0;
    x -= slot.x;
    y -= slot.y;
    FmtPosition* child = fmt_position_new(ctx, node);
    if (!child) return;
    child->box = slot.box;
    node = child;
  }
}

// Gives null for a missing line table or an index out of range, so callers need just one check.
const FmtLine* line_at(FmtContext* ctx, int line_index) {
  if (!ctx->lines || line_index < 0 || line_index >= ctx->lines->count) return nullptr;
  return ctx->lines->lines[line_index];
}

}  // namespace

// With a parent, the new node becomes its only successor, and anything that hung below the parent
// is freed. Without one it starts a chain, to be released with fmt_position_list_free.
FmtPosition* fmt_position_new(FmtContext*, FmtPosition* parent) {
  auto* node = static_cast<FmtPosition*>(fmt_alloc(sizeof(FmtPosition)));
  if (!node) return nullptr;
  *node = FmtPosition{};
  if (parent) {
    if (parent->next) free_below(parent);
    parent->next = node;
    node->prev = parent;
  }
  return node;
}

// Any node of the chain will do, since the copy starts at the head and the new head is returned.
// The boxes are shared with the original, so the copy is valid only as long as they are.
FmtPosition* fmt_position_copy(const FmtPosition* chain) {
  if (!chain) return nullptr;
  while (chain->prev) chain = chain->prev;
  FmtPosition* head = nullptr;
  FmtPosition* last = nullptr;
  for (const FmtPosition* p = chain; p; p = p->next) {
    auto* node = static_cast<FmtPosition*>(fmt_alloc(sizeof(FmtPosition)));
    if (!node) {
      fmt_position_list_free(head);
      return nullptr;
    }
    *node = *p;
    // The links copied from the original are replaced at once, so on a failed allocation the
    // partial copy can be freed without touching the original.
    node->next = nullptr;
    node->prev = last;
    if (last) last->next = node;
    else head = node;
    last = node;
  }
  return head;
}

// Frees the whole chain, including the nodes before the one passed in.
void fmt_position_list_free(FmtPosition* chain) {
  if (!chain) return;
  while (chain->prev) chain = chain->prev;
  while (chain) {
    FmtPosition* next = chain->next;
    fmt_free(chain);
    chain = next;
  }
}

FmtChild* fmt_position_slot(const FmtPosition* node) {
  // In an ended node the index counts characters or glyph sides, so it must not be used to pick a
  // slot.
  if (!node || !node->box || node->at_end) return nullptr;
  const FmtBox* box = node->box;
  if (node->in_parts) return node->index >= 0 && node->index < box->n_parts ? &box->parts[node->index] : nullptr;
  return node->index >= 0 && node->index < box->n_decor ? &box->decor[node->index] : nullptr;
}

// Returns the first node it added, which is not the head of the chain when a parent is given. Null
// means there was no such line, no root box or no memory.
FmtPosition* fmt_hit_test(FmtContext* ctx, FmtPosition* parent, int line_index, std::int32_t x,
                          std::int32_t y, bool prefer_parts) {
  const FmtLine* line = line_at(ctx, line_index);
  // Checked before a node is made, because making one would discard what the parent already had
  // below it.
  if (!line || !ctx->lines->root.box) return nullptr;
  std::int32_t indent = line->indent_level * ctx->indent_amount;
  if (x < indent) x = indent;
  // The indent maps to the line's left edge in the root box. With indent 8, leftmost 0 and anchor
  // 100, x = 20 becomes 112.
  std::int32_t px = x + line->leftmost + line->anchor_x - indent;
  std::int32_t py = y + line->top;
  FmtPosition* node = fmt_position_new(ctx, parent);
  if (!node) return nullptr;
  node->box = ctx->lines->root.box;
  descend(ctx, line, node, px, py, prefer_parts);
  return node;
}

void fmt_position_xy(FmtContext* ctx, const FmtPosition* chain, int line_index, std::int32_t* x,
                     std::int32_t* y, std::int32_t* kind, std::int32_t* height) {
  const FmtLine* line = line_at(ctx, line_index);
  std::int32_t px = 0, py = 0;
  if (line) {
    // The reverse of the shift in fmt_hit_test: with indent 8, leftmost 0 and anchor 100, 112 in
    // the root box comes back as 20. Without a valid line the result stays in root box
    // coordinates.
    px = line->indent_level * ctx->indent_amount - line->leftmost - line->anchor_x;
    py = -line->top;
  }
  if (chain)
    while (chain->prev) chain = chain->prev;
  std::int32_t k = 0, h = 0;
  for (const FmtPosition* p = chain; p; p = p->next) {
    // A chain may also stop at a box without an end mark; then the box's own corner is reported.
    if (p->at_end || !p->next) {
      if (p->at_end) px += p->in_parts;
      k = 2;
      h = p->box ? p->box->height : 0;
      break;
    }
    const FmtChild* slot = fmt_position_slot(p);
    // A node whose index no longer fits its box stops the sum, and kind and height stay 0.
    if (!slot) break;
    px += slot->x;
    py += slot->y;
  }
  if (x) *x = px;
  if (y) *y = py;
  if (kind) *kind = k;
  if (height) *height = h;
}

// Extends the chain from its tail to the first leaf, or the last when backward, and returns 1 if
// one was reached. On 0 the chain may already have been extended.
int fmt_position_to_end(FmtContext* ctx, FmtPosition* chain, bool backward) {
  FmtPosition* node = tail_of(chain);
  for (int depth = 0; node && depth <= FMT_MAX_DEPTH; ++depth) {
    FmtBox* box = node->box;
    if (!box) return 0;
    // An empty sequence has nothing to descend into but is a valid stop, so it ends the chain like
    // a leaf.
    if (is_leaf_or_glyph(box) || (box->kind == EXPSEQ && box->n_parts == 0)) {
      node->at_end = 1;
      // Direction affects only which branch is taken; within the leaf the caret is put at index 0
      // either way.
      node->index = 0;
      node->in_parts = 0;
      return 1;
    }
    int chosen = -1;
    for (int k = 0; k < box->n_parts; ++k) {
      int i = backward ? box->n_parts - 1 - k : k;
      if (is_stop(box->parts[i])) {
        chosen = i;
        break;
      }
    }
    if (chosen < 0) return 0;
    node->index = chosen;
    node->in_parts = 1;
    node->at_end = 0;
    FmtPosition* child = fmt_position_new(ctx, node);
    if (!child) return 0;
    child->box = box->parts[chosen].box;
    node = child;
  }
  return 0;
}

// Moves from one leaf to a neighbouring one, not from character to character. It changes the chain
// in place, and a step that fails late has already dropped the old branch.
int fmt_position_step(FmtContext* ctx, FmtPosition* chain, int direction) {
  FmtPosition* tail = tail_of(chain);
  if (!tail || !tail->box || !is_leaf_or_glyph(tail->box)) return 0;
  bool forward = direction == 1;
  for (FmtPosition* node = tail->prev; node; node = node->prev) {
    // A decoration is not part of the sequence of stops, so a caret inside one moves on from an
    // ancestor.
    if (!node->in_parts) continue;
    const FmtBox* box = node->box;
    int found = -1;
    if (forward) {
      for (int i = node->index + 1; i < box->n_parts && found < 0; ++i)
        if (is_stop(box->parts[i])) found = i;
    } else {
      for (int i = node->index - 1; i >= 0 && found < 0; --i)
        if (is_stop(box->parts[i])) found = i;
    }
    // No further stop among these siblings, so the search goes on one level up. From the last of
    // three parts, a forward step leaves the box altogether.
    if (found < 0) continue;
    free_below(node);
    node->index = found;
    node->at_end = 0;
    FmtPosition* child = fmt_position_new(ctx, node);
    if (!child) return 0;
    child->box = box->parts[found].box;
    // The new branch is entered from the near side: at its first stop when moving forward, at its
    // last when moving backward.
    return fmt_position_to_end(ctx, child, !forward);
  }
  return 0;
}

// Returns a new chain owned by the caller, or null at either end. The given chain stays as it was,
// because the step works on a copy.
FmtPosition* fmt_position_move(FmtContext* ctx, const FmtPosition* chain, int direction) {
  if (direction != 0 && direction != 1) return nullptr;
  FmtPosition* copy = fmt_position_copy(chain);
  if (!copy) return nullptr;
  if (fmt_position_step(ctx, copy, direction)) return copy;
  fmt_position_list_free(copy);
  return nullptr;
}

int fmt_line_of(FmtContext* ctx, std::int32_t x) {
  if (!ctx->lines) return -1;
  for (int i = 0; i < ctx->lines->count; ++i) {
    const FmtLine* line = ctx->lines->lines[i];
    // Added in 64 bits, so large offsets cannot overflow.
    std::int64_t left = static_cast<std::int64_t>(line->anchor_x) + line->leftmost;
    std::int64_t right = static_cast<std::int64_t>(line->anchor_x) + line->rightmost;
    // The right edge is excluded, so a position where one line ends and the next begins belongs to
    // the next.
    if (x >= left && x < right) return i;
  }
  return -1;
}
