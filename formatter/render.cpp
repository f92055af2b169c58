// Drawing lines through the device, the character grid and fmt_print_chars.
#include "formatter/render.h"

#include <cstring>

#include "formatter/run.h"
#include "formatter/storage.h"

namespace {

// The two functions read x differently. draw_full expects a position on the output line, with
// state->shift already subtracted; draw_clipped expects the unshifted position, the one that left
// and right are compared with.
void draw_full(FmtRenderState* state, FmtBox* box, int x, int y, int inert);
void draw_clipped(FmtRenderState* state, FmtBox* box, int x, int y, int inert);

bool is_glyph(const FmtBox* box) { return box->kind >= G_EMPTY; }

const FmtDeviceClass* device(FmtRenderState* state) { return state->ctx->device; }

// Takes x with the shift already subtracted, so the power marker adds it back before comparing
// with state->right. The marker is drawn just past its own box, at x + width, and only if that
// edge is exactly the line's right limit.
void draw_glyph(FmtRenderState* state, FmtBox* box, int x, int y, int inert) {
  if (box->kind == G_POWER_MARKER) {
    // Shown only where a line ends right after the base of a power.
    if (static_cast<std::int64_t>(x) + state->shift + box->width == state->right)
      device(state)->draw_big_glyph(state, box, x + box->width, y, inert);
    return;
  }
  device(state)->draw_big_glyph(state, box, x, y, inert);
}

// Both limits are inclusive: with left 10 and right 20, a box at 10 of width 10 is inside. The
// 64-bit x keeps the sum from overflowing.
bool inside(const FmtRenderState* state, std::int64_t x, const FmtBox* box) {
  return x >= state->left && x + box->width <= state->right;
}

// Draws a box that the line may show only in part. Children that fit whole go to draw_full with a
// shifted x; the others recurse with the unshifted x until a leaf or glyph is reached.
void draw_clipped(FmtRenderState* state, FmtBox* box, int x, int y, int inert) {
  if (box->flags & FMT_INERT) inert = 1;
  if (fmt_box_is_leaf(box->kind)) {
    device(state)->draw_text_run(state, box, x, y, inert);
    // Cleared after use, so the line's split piece serves at most one text run.
    state->split.box = nullptr;
    return;
  }
  if (is_glyph(box)) {
    draw_glyph(state, box, x - state->shift, y, inert);
    return;
  }
  // The hints hold only for the same box position and a left limit no further left than the
  // recorded one. Otherwise both scans start again at 0.
  bool resume = box->hint_x == x && box->hint_left <= state->left;
  int first_part = resume ? box->hint_parts : 0;
  int first_decor = resume ? box->hint_decor : 0;
  // Parts wholly left of this line, and decorations starting left of it, stay left of every
  // later line.
  int skipped_parts = first_part;
  // Just the unbroken run of hidden parts at the front may be skipped later. Once a part is shown,
  // hidden parts after it no longer move the hint.
  bool leading = true;
  for (int i = first_part; i < box->n_parts; ++i) {
    FmtChild* part = &box->parts[i];
    std::int64_t d = static_cast<std::int64_t>(x) + part->x;
    // Stopping here relies on the parts being ordered by x. A part starting exactly at the right
    // limit belongs to a later line.
    if (d >= state->right) break;
    // With left 15, a part at 10 of width 5 ends at 15 and is skipped; with width 6 it is drawn.
    if (!part->box || d + part->box->width <= state->left) {
      if (leading) skipped_parts = i + 1;
      continue;
    }
    leading = false;
    if (inside(state, d, part->box))
      draw_full(state, part->box, static_cast<int>(d - state->shift), y + part->y, inert);
    else
      draw_clipped(state, part->box, static_cast<int>(d), y + part->y, inert);
  }
  int skipped_decor = first_decor;
  for (int i = first_decor; i < box->n_decor; ++i) {
    FmtChild* decoration = &box->decor[i];
    std::int64_t d = static_cast<std::int64_t>(x) + decoration->x;
    // Uses > where the parts use >=, because a zero-width decoration exactly at the right limit
    // still passes inside().
    if (d > state->right) break;
    if (skipped_decor == i && (!decoration->box || d < state->left)) skipped_decor = i + 1;
    // Decorations are drawn whole or not at all; there is no clipped form for them.
    if (decoration->box && inside(state, d, decoration->box))
      draw_glyph(state, decoration->box, static_cast<int>(d - state->shift), y + decoration->y, inert);
  }
  box->hint_x = x;
  box->hint_left = state->left;
  box->hint_parts = skipped_parts;
  box->hint_decor = skipped_decor;
}

// Draws a whole subtree without testing the line limits, so callers check inside() first. The
// inert flag, once set on a box, is passed down to everything below it.
void draw_full(FmtRenderState* state, FmtBox* box, int x, int y, int inert) {
  if (box->flags & FMT_INERT) inert = 1;
  if (fmt_box_is_leaf(box->kind)) {
    // This leaf goes through draw_text_run, which draw_clipped calls with an unshifted x, so the
    // shift is added back here.
    if (box->flags & FMT_MUST_BREAK) {
      device(state)->draw_text_run(state, box, x + state->shift, y, inert);
      state->split.box = nullptr;
    } else {
      device(state)->draw_string(state, box, x, y, inert);
    }
    return;
  }
  if (is_glyph(box)) {
    draw_glyph(state, box, x, y, inert);
    return;
  }
  for (int i = 0; i < box->n_decor; ++i)
    if (box->decor[i].box) draw_glyph(state, box->decor[i].box, x + box->decor[i].x, y + box->decor[i].y, inert);
  for (int i = 0; i < box->n_parts; ++i)
    if (box->parts[i].box) draw_full(state, box->parts[i].box, x + box->parts[i].x, y + box->parts[i].y, inert);
  // A two-dimensional box reaching past the context's width is reported to the device after its
  // contents are drawn. With width 79, a box at 70 of width 12 reaches 82 and is reported.
  if ((box->flags & FMT_TWO_D) && static_cast<std::int64_t>(x) + box->width > state->ctx->width)
    device(state)->end(state, y, 3, box->height);
}

}  // namespace

// The entry point takes x unshifted and subtracts the shift only on the draw_full path. An empty
// slot draws nothing.
void fmt_render_slot(FmtRenderState* state, FmtChild* slot, int x, int y) {
  FmtBox* box = slot->box;
  if (!box) return;
  if (inside(state, x, box))
    draw_full(state, box, x - state->shift, y, 0);
  else
    draw_clipped(state, box, x, y, 0);
}

// ---- The character grid ----

namespace {

// Zeroes the pointers and counters as well, so the grid can be grown again or freed twice.
void free_rows(FmtCharGrid* grid) {
  for (int i = 0; i < grid->allocated_rows; ++i) {
    fmt_free(grid->rows[i]);
    if (grid->attributes) fmt_free(grid->attributes[i]);
  }
  fmt_free(grid->rows);
  fmt_free(grid->attributes);
  grid->rows = nullptr;
  grid->attributes = nullptr;
  grid->allocated_rows = 0;
  grid->allocated_length = 0;
  grid->used_rows = 0;
  grid->used_length = 0;
}

}  // namespace

// Rows are reused when long enough; a longer request discards them all, contents included. A grid
// of 3 rows of 80 asked for 5 rows of 60 keeps its three and adds two more of 80. Failure is not
// returned: callers must look at allocated_rows.
void fmt_grid_grow(FmtCharGrid* grid, int length, int rows) {
  if (length < 1) length = 1;
  if (grid->allocated_length < length) free_rows(grid);
  if (grid->allocated_rows == 0) grid->allocated_length = length;
  if (rows <= grid->allocated_rows) return;
  auto** row_array = static_cast<char**>(fmt_alloc(sizeof(char*) * static_cast<std::size_t>(rows)));
  std::uint8_t** attribute_array = nullptr;
  if (grid->keep_attributes)
    attribute_array = static_cast<std::uint8_t**>(fmt_alloc(sizeof(std::uint8_t*) * static_cast<std::size_t>(rows)));
  // The row arrays are replaced only once the new ones exist, so on failure the grid still owns
  // whatever it held.
  if (!row_array || (grid->keep_attributes && !attribute_array)) {
    fmt_free(row_array);
    fmt_free(attribute_array);
    return;
  }
  int kept = grid->allocated_rows;
  for (int i = 0; i < kept; ++i) {
    row_array[i] = grid->rows[i];
    if (attribute_array) attribute_array[i] = grid->attributes[i];
  }
  fmt_free(grid->rows);
  fmt_free(grid->attributes);
  grid->rows = row_array;
  grid->attributes = attribute_array;
  // One byte beyond the row length holds the terminating null.
  std::size_t bytes = static_cast<std::size_t>(grid->allocated_length) + 1;
  for (int i = kept; i < rows; ++i) {
    char* row = static_cast<char*>(fmt_alloc(bytes));
    std::uint8_t* attributes = attribute_array ? static_cast<std::uint8_t*>(fmt_alloc(bytes)) : nullptr;
    if (!row || (attribute_array && !attributes)) {
      fmt_free(row);
      fmt_free(attributes);
      break;
    }
    grid->rows[i] = row;
    if (attribute_array) grid->attributes[i] = attributes;
    // Counted only when the row and its attributes both exist, so after a failure midway the grid
    // still describes complete rows.
    grid->allocated_rows = i + 1;
  }
}

void fmt_grid_reset(FmtCharGrid* grid, int length, int rows) {
  if (length < 1) length = 1;
  if (rows < 0) rows = 0;
  fmt_grid_grow(grid, length, rows);
  // May be fewer rows than asked for if memory ran out; writes to the missing ones are then
  // dropped by fmt_grid_put.
  grid->used_rows = rows < grid->allocated_rows ? rows : grid->allocated_rows;
  grid->used_length = grid->allocated_length >= length ? length : 0;
  for (int i = 0; i < grid->used_rows; ++i) {
    std::memset(grid->rows[i], ' ', static_cast<std::size_t>(grid->used_length));
    grid->rows[i][grid->used_length] = '\0';
    if (grid->attributes) std::memset(grid->attributes[i], 0, static_cast<std::size_t>(grid->used_length) + 1);
  }
}

void fmt_grid_put(FmtCharGrid* grid, int column, int row, const char* characters, int count,
                  int attribute) {
  if (!grid || count <= 0 || column < 0 || row < 0 || row >= grid->used_rows) return;
  // Text that does not fit is dropped whole, not cut. The last column stays free: with used_length
  // 10, five characters at column 4 fit, six do not.
  if (static_cast<std::int64_t>(column) + count >= grid->used_length) return;
  std::memcpy(grid->rows[row] + column, characters, static_cast<std::size_t>(count));
  if (grid->attributes && attribute != 0)
    std::memset(grid->attributes[row] + column, attribute, static_cast<std::size_t>(count));
}

// Shortens rows by moving the terminator only; used_length and the attributes stay as they were.
void fmt_grid_trim(FmtCharGrid* grid) {
  for (int i = 0; i < grid->used_rows; ++i) {
    char* row = grid->rows[i];
    int end = grid->used_length;
    while (end > 0 && (row[end - 1] == ' ' || row[end - 1] == '\0')) --end;
    row[end] = '\0';
  }
}

void fmt_grid_free(FmtCharGrid* grid) { free_rows(grid); }

void fmt_render_line(FmtContext* ctx, FmtCharGrid* grid, FmtLines* lines, int index) {
  FmtLine* line = lines->lines[index];
  if (line->width != 0 && line->height != 0) {
    // The two extra columns leave room for the one fmt_grid_put keeps free.
    fmt_grid_reset(grid, line->x + line->width + 2, line->height);
    ctx->device_state = grid;
    // The shift moves the line's leftmost point to its indent: with leftmost 40 and x 4 it is 36,
    // so position 40 lands in column 4. Subtracting top likewise puts the highest piece in row 0.
    FmtRenderState state{ctx, line->rightmost, line->leftmost, line->x,
                         line->leftmost - line->x, line->split};
    fmt_render_slot(&state, line->anchor, 0, line->anchor_y - line->top);
    ctx->device_state = nullptr;
  } else {
    // An empty line still gets one row, trimmed to nothing, so that it is emitted as a newline.
    fmt_grid_reset(grid, 1, 1);
  }
  fmt_grid_trim(grid);
}

// Stops with 1 at the first nonzero callback result. An attribute is sent only when it changes,
// ahead of its character, and each row ends by resetting it to 0, which is why last starts at 0
// per row.
int fmt_emit_rows(FmtCharGrid* grid, bool blank_line_first, FmtPutChar put_char,
                  FmtPutAttribute put_attribute, void* cookie) {
  if (blank_line_first && put_char(cookie, '\n')) return 1;
  bool attributes = grid->keep_attributes && grid->attributes && put_attribute;
  for (int i = 0; i < grid->used_rows; ++i) {
    const char* row = grid->rows[i];
    int last = 0;
    for (int column = 0; row[column]; ++column) {
      if (attributes) {
        int attribute = grid->attributes[i][column];
        if (attribute != last) {
          if (put_attribute(cookie, attribute)) return 1;
          last = attribute;
        }
      }
      // Without the cast, bytes above 127 could reach the callback as negative numbers.
      if (put_char(cookie, static_cast<unsigned char>(row[column]))) return 1;
    }
    if (attributes && put_attribute(cookie, 0)) return 1;
    if (put_char(cookie, '\n')) return 1;
  }
  return 0;
}

// Lays out the expression, then renders and emits line by line through a single grid that is
// reused. Output already sent stays sent when a callback interrupts the run.
int fmt_print_chars(Dag dag, const FmtSettings* settings, FmtPutChar put_char,
                    FmtPutAttribute put_attribute, int attributes_wanted, void* cookie) {
  if (!put_char) return FMT_INVALID_ARGUMENTS;
  int status = FMT_OK;
  FmtContext* ctx = fmt_laid_out(&char_cell_device, dag, settings, &status);
  if (!ctx) return status;
  FmtCharGrid grid{};
  grid.keep_attributes = attributes_wanted && put_attribute ? 1 : 0;
  FmtLines* lines = ctx->lines;
  for (int i = 0; i < lines->count; ++i) {
    fmt_render_line(ctx, &grid, lines, i);
    bool blank = i > 0 && !lines->lines[i]->joined;
    if (fmt_emit_rows(&grid, blank, put_char, put_attribute, cookie)) {
      status = FMT_INTERRUPTED;
      break;
    }
  }
  // An interrupted loop also comes through here, so the grid and context are released on both
  // outcomes.
  fmt_grid_free(&grid);
  fmt_context_free(ctx);
  return status;
}
