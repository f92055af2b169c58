// Visible-region output: boundary chains joined into one outline, cleaned, sent in the face's
// colour.
#include <cmath>
#include <cstdlib>

#include "plot/driver_main.h"
#include "plot/limits.h"
#include "plot/sweep_internal.h"

namespace {

// Joins a region's left and right boundary chains into one polygon and passes it to the sweep's
// output in the face's colour. chain_push grows a chain from a shared arena; region_out empties
// two chains into the outline arrays, which are reused from region to region, then cleans the
// outline and drops slivers. boundary_init must run before any of this, and boundary_free ends the
// life of chains and outline together.
Arena chain_arena;  // "boundary"

struct Outline {
  double* xs;
  double* ys;
  std::int32_t capacity;
  std::int32_t count;
};
Outline outline;

// Doubles until n points fit, so a capacity of 4 asked for 9 goes 4, 8, 16. This needs the nonzero
// start that boundary_init sets. The arrays may move, so pointers into them must not be held
// across a call.
void outline_reserve(std::int64_t n) {
  if (n <= outline.capacity) return;
  std::int64_t capacity = outline.capacity;
  while (capacity < n) {
    if (capacity > INT32_MAX / 2) plot_fatal(PLOT_GRAPHICS_OUT_OF_MEMORY);
    capacity *= 2;
  }
  std::size_t bytes = static_cast<std::size_t>(capacity) * sizeof(double);
  auto* xs = static_cast<double*>(std::realloc(outline.xs, bytes));
  if (xs == nullptr) plot_fatal(PLOT_GRAPHICS_OUT_OF_MEMORY);
  // Stored at once, since a successful realloc has already given up the old block.
  outline.xs = xs;
  auto* ys = static_cast<double*>(std::realloc(outline.ys, bytes));
  if (ys == nullptr) plot_fatal(PLOT_GRAPHICS_OUT_OF_MEMORY);
  outline.ys = ys;
  outline.capacity = static_cast<std::int32_t>(capacity);
}

void outline_add(double x, double y) {
  outline_reserve(std::int64_t{outline.count} + 1);
  outline.xs[outline.count] = x;
  outline.ys[outline.count] = y;
  ++outline.count;
}

bool coincide(std::int32_t i, std::int32_t j) {
  return std::fabs(outline.xs[i] - outline.xs[j]) < 100 * sweep_tol.x &&
         std::fabs(outline.ys[i] - outline.ys[j]) < 100 * sweep_tol.y;
}

// Drops repeated and collinear points until a pass removes none; false when fewer than three
// points remain.
bool clean_outline() {
  double* xs = outline.xs;
  double* ys = outline.ys;
  for (;;) {
    std::int32_t n = outline.count;
    if (n < 3) return false;
    // The outline closes from its last point to its first without a stored repeat, so a tail that
    // lands on point 0 is trimmed.
    while (coincide(n - 1, 0)) {
      outline.count = --n;
      if (n < 3) return false;
    }
    std::int32_t kept = 1;
    for (std::int32_t i = 1; i < n; ++i) {
      xs[kept] = xs[i];
      ys[kept] = ys[i];
      if (coincide(kept, kept - 1)) continue;
      if (kept >= 2) {
        double h = xs[kept - 1] - xs[kept - 2];
        double g = ys[kept - 1] - ys[kept - 2];
        double dx = xs[kept] - xs[kept - 1];
        double dy = ys[kept] - ys[kept - 1];
        // The cross product is twice the area of the triangle of the last three points. For (0,0),
        // (1,0), (2,0) it is 1*0 - 0*1 = 0, so the newest point overwrites the middle one.
        if (std::fabs(h * dy - g * dx) < sweep_tol.area) {
          xs[kept - 1] = xs[kept];
          ys[kept - 1] = ys[kept];
          // A spike such as (0,0), (1,0), (0,0) folds onto its own start, and the duplicate this
          // leaves goes too.
          if (coincide(kept - 1, kept - 2)) --kept;
          continue;
        }
      }
      ++kept;
    }
    outline.count = kept;
    if (kept == n) return n >= 3;
  }
}

// Twice the signed area: a unit square gives 2 or -2 depending on its direction.
double shoelace() {
  double sum = 0;
  std::int32_t n = outline.count;
  for (std::int32_t i = 0; i < n; ++i) {
    std::int32_t j = i + 1 < n ? i + 1 : 0;
    sum += outline.xs[i] * outline.ys[j] - outline.xs[j] * outline.ys[i];
  }
  return sum;
}

}  // namespace

void boundary_init() {
  outline.xs = static_cast<double*>(std::malloc(PLOT_BOUNDARY_INITIAL * sizeof(double)));
  outline.ys = static_cast<double*>(std::malloc(PLOT_BOUNDARY_INITIAL * sizeof(double)));
  if (outline.xs == nullptr || outline.ys == nullptr) {
    std::free(outline.xs);
    std::free(outline.ys);
    outline = {};
    plot_fatal(PLOT_GRAPHICS_OUT_OF_MEMORY);
  }
  outline.capacity = PLOT_BOUNDARY_INITIAL;
  outline.count = 0;
  arena_init(&chain_arena, PLOT_ARENA_SCRATCH, "boundary");
  arena_set_record_words(&chain_arena, (sizeof(ChainPoint) + 3) / 4);
}

void boundary_free() {
  std::free(outline.xs);
  std::free(outline.ys);
  outline = {};
  arena_release(&chain_arena);
}

// The new point becomes the head, so a chain runs from newest to oldest; a null chain starts one.
ChainPoint* chain_push(double x, double y, ChainPoint* chain) {
  auto* point = plot_alloc_array<ChainPoint>(&chain_arena, 1);
  if (point == nullptr) plot_fatal(PLOT_GRAPHICS_OUT_OF_MEMORY);
  *point = {x, y, chain};
  return point;
}

void sweep_chain_discard(ChainPoint* chain) {
  while (chain != nullptr) {
    ChainPoint* next = chain->next;
    arena_recycle(&chain_arena, chain);
    chain = next;
  }
}

// Both chains are recycled on every path, drawn or not, so the caller must not use them
// afterwards.
void region_out(double x, double y, ChainPoint* left, ChainPoint* right, Face* face) {
  if (face == nullptr || (face->colour & PLOT_NO_COLOUR) != 0) {
    sweep_chain_discard(left);
    sweep_chain_discard(right);
    return;
  }
  outline.count = 0;
  outline_add(x, y);
  for (ChainPoint* p = left; p != nullptr;) {
    outline_add(p->x, p->y);
    ChainPoint* next = p->next;
    arena_recycle(&chain_arena, p);
    p = next;
  }
  // The right chain goes oldest first: count it, then fill from the far end.
  std::int64_t n = 0;
  for (ChainPoint* p = right; p != nullptr; p = p->next) ++n;
  outline_reserve(outline.count + n);
  // With 2 points present and 3 on the right chain, end is 5 and the slots fill as 4, 3, 2.
  std::int32_t end = outline.count + static_cast<std::int32_t>(n);
  std::int32_t i = end;
  for (ChainPoint* p = right; p != nullptr;) {
    --i;
    outline.xs[i] = p->x;
    outline.ys[i] = p->y;
    ChainPoint* next = p->next;
    arena_recycle(&chain_arena, p);
    p = next;
  }
  outline.count = end;
  if (!clean_outline()) return;
  if (std::fabs(shoelace()) > 100 * sweep_tol.area) {
    sweep_polygon_out(outline.count, outline.xs, outline.ys, face->colour);
  }
}
