// Formatter storage: foreign blocks, pools, boxes and slots, the share table, paths and vectors.
#include "formatter/storage.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "kernel/core/dag_services.h"

namespace {

// Provides the memory behind a layout: native blocks freed one by one, and pool blocks that last
// as long as their pool. Boxes, child slots, paths and share records are built on the pools.
// Failed allocations and oversized extents go to fmt_fail; if that returns, callers receive null
// or a clamped value. Sharing runs from fmt_share_begin to fmt_share_end, with the table in the
// context and the records in one common area. Integer vectors stand apart: they use the C heap and
// report failure by return value alone.
FmtAllocHook alloc_hook = nullptr;
// Common to all contexts, so two contexts must not have sharing runs that overlap: ending one
// releases the records of both.
Arena share_area{};
bool share_area_ready = false;

// Foreign blocks hold native pointers, so their data starts on an 8-byte boundary; the word
// before the data holds how far the data lies from the block's start.
void* foreign_block(std::size_t words) {
  // Two extra words cover both cases. With 4-byte words, a block at address 16 gets skip 2 and one
  // at 20 gets skip 1; the data starts at 24 in both, with the word before it free to hold skip.
  Word* block = foreign_alloc(words + 2);
  if (!block) return nullptr;
  Word skip = reinterpret_cast<std::uintptr_t>(block) % 8 == 0 ? 2 : 1;
  Word* data = block + skip;
  data[-1] = skip;
  return data;
}

void foreign_release(void* data) {
  Word* words = static_cast<Word*>(data);
  foreign_free(words - words[-1]);
}

// Rounds up and leaves at least one spare byte: 7 bytes give 2 words, 8 bytes give 3.
std::size_t words_for(std::size_t bytes) { return (bytes + 4) / 4; }

}  // namespace

void fmt_set_alloc_hook(FmtAllocHook hook) { alloc_hook = hook; }
FmtAllocHook fmt_get_alloc_hook() { return alloc_hook; }

// This returns when no hook is set or the hook itself returns, so code after a call must still
// cope with the failure.
void fmt_fail(int status) {
  if (alloc_hook) alloc_hook(status);
}

// A zero size is reported as an internal error, not as lack of memory. The result points past the
// start of the underlying block, so it must go back through fmt_free, not std::free.
void* fmt_alloc(std::size_t bytes) {
  if (bytes == 0) {
    fmt_fail(FMT_INTERNAL_ERROR);
    return nullptr;
  }
  void* block = foreign_block(words_for(bytes));
  if (!block) fmt_fail(FMT_OUT_OF_MEMORY);
  return block;
}

void fmt_free(void* block) {
  if (block) foreign_release(block);
}

char* fmt_strdup(const char* text) {
  std::size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(fmt_alloc(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

// These blocks carry no skip word and must not be passed to fmt_free. Unlike in fmt_alloc, a size
// of 0 is accepted and takes one word.
void* fmt_pool_alloc(Arena* pool, std::size_t bytes) {
  void* block = arena_alloc(pool, words_for(bytes));
  if (!block) fmt_fail(FMT_OUT_OF_MEMORY);
  return block;
}

char* fmt_pool_strdup(Arena* pool, const char* text) {
  std::size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(fmt_pool_alloc(pool, n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

std::int32_t fmt_extent(std::int32_t a, std::int32_t b) {
  std::int32_t sum = 0;
  // The builtin catches wrap-around of the 32-bit sum; the comparisons catch sums that fit but
  // pass the limit on either side. If the hook returns, the caller goes on with FMT_MAX_EXTENT.
  if (__builtin_add_overflow(a, b, &sum) || sum > FMT_MAX_EXTENT || sum < -FMT_MAX_EXTENT) {
    fmt_fail(FMT_TOO_LARGE);
    return FMT_MAX_EXTENT;
  }
  return sum;
}

FmtBox* fmt_new_box(FmtContext* ctx, std::uint32_t kind, int level) {
  auto* box = static_cast<FmtBox*>(fmt_pool_alloc(&ctx->box_pool, sizeof(FmtBox)));
  if (!box) return nullptr;
  box->kind = kind;
  // The mask keeps an out-of-range level from spilling into the other flag bits, which start
  // clear.
  box->flags = static_cast<std::uint8_t>(level & FMT_LEVEL_MASK);
  box->width = -1;
  box->height = -1;
  box->hint_parts = 0;
  box->hint_decor = 0;
  return box;
}

FmtChild* fmt_new_slots(FmtContext* ctx, int n) {
  if (n <= 0) return nullptr;
  return static_cast<FmtChild*>(
      fmt_pool_alloc(&ctx->box_pool, sizeof(FmtChild) * static_cast<std::size_t>(n)));
}

// A count of 0 leaves a null array, so loops must be bounded by n_parts and n_decor. Former arrays
// are dropped, not freed, as they belong to the box pool.
void fmt_set_children(FmtContext* ctx, FmtBox* box, int n_parts, int n_decor) {
  box->n_parts = n_parts;
  box->n_decor = n_decor;
  box->parts = n_parts > 0 ? fmt_new_slots(ctx, n_parts) : nullptr;
  box->decor = n_decor > 0 ? fmt_new_slots(ctx, n_decor) : nullptr;
}

FmtLine* fmt_new_line(FmtContext* ctx) {
  return static_cast<FmtLine*>(fmt_pool_alloc(&ctx->line_pool, sizeof(FmtLine)));
}

// Uses native memory instead of a context's pool, so the glyph survives the release of any pool
// and is freed with fmt_free.
FmtBox* fmt_new_cached_glyph(std::uint32_t kind, int level) {
  auto* box = static_cast<FmtBox*>(fmt_alloc(sizeof(FmtBox)));
  if (!box) return nullptr;
  box->kind = kind;
  box->flags = static_cast<std::uint8_t>(level & FMT_LEVEL_MASK);
  box->width = -1;
  box->height = -1;
  box->hint_parts = 0;
  box->hint_decor = 0;
  return box;
}

void fmt_slot_init(FmtChild* slot) {
  slot->x = 0;
  slot->y = 0;
  slot->box = nullptr;
}

void fmt_copy_metrics(FmtBox* to, const FmtBox* from) {
  to->width = from->width;
  to->height = from->height;
  to->ascent = from->ascent;
}

void fmt_propagate_flags(FmtBox* box) {
  constexpr std::uint8_t both = FMT_MUST_BREAK | FMT_MUST_BREAK_UP;
  // Only parts pass their break flags up; decor is not consulted. Once both bits are set no later
  // part can change the result.
  for (int i = 0; i < box->n_parts; ++i) {
    if ((box->flags & both) == both) return;
    if (box->parts[i].box) box->flags |= box->parts[i].box->flags & both;
  }
}

// ---- Sharing ----

void fmt_share_begin(FmtContext* ctx) {
  // Set up on first use and kept for later runs: fmt_share_end releases the area but leaves
  // share_area_ready true.
  if (!share_area_ready) {
    arena_init(&share_area, ARENA_ALIGN8, "FmtTabArea");
    share_area_ready = true;
  }
  ctx->share_table = htable_create(int_key_hash, int_key_equal, FMT_SHARE_BUCKETS, "FmtShare");
  if (!ctx->share_table) fmt_fail(FMT_OUT_OF_MEMORY);
}

void fmt_share_end(FmtContext* ctx) {
  // The records live in the area, not in the table, so both must go. Record pointers from this run
  // are dead afterwards, and the null table makes later lookups answer null.
  if (ctx->share_table) htable_destroy(ctx->share_table);
  ctx->share_table = nullptr;
  if (share_area_ready) arena_release(&share_area);
}

FmtShareRecord* fmt_share_find(FmtContext* ctx, Dag dag) {
  HKey value = 0;
  if (!ctx->share_table || !htable_find(ctx->share_table, dag.ref, &value)) return nullptr;
  return reinterpret_cast<FmtShareRecord*>(value);
}

// Null means that no run is active or memory ran out. Only dag is filled in, so the empty box
// entries tested by fmt_share_get and fmt_share_put rest on the pool giving zeroed memory.
FmtShareRecord* fmt_share_record(FmtContext* ctx, Dag dag) {
  if (FmtShareRecord* found = fmt_share_find(ctx, dag)) return found;
  if (!ctx->share_table) return nullptr;
  auto* record = static_cast<FmtShareRecord*>(fmt_pool_alloc(&share_area, sizeof(FmtShareRecord)));
  if (!record) return nullptr;
  record->dag = dag;
  htable_insert(ctx->share_table, dag.ref, reinterpret_cast<HKey>(record));
  return record;
}

// Drops the table entry while the record stays in the area. A later fmt_share_record for the same
// DAG starts a fresh one.
void fmt_share_forget(FmtContext* ctx, Dag dag) {
  if (ctx->share_table) htable_remove(ctx->share_table, dag.ref);
}

// On a miss, *precedence is left as it was.
FmtBox* fmt_share_get(FmtContext* ctx, Dag dag, int level, std::int32_t* precedence) {
  FmtShareRecord* record = fmt_share_find(ctx, dag);
  if (!record || level < 0 || level >= FMT_SIZE_LEVELS || !record->box[level]) return nullptr;
  if (precedence) *precedence = record->precedence[level];
  return record->box[level];
}

void fmt_share_put(FmtContext* ctx, Dag dag, int level, FmtBox* box, std::int32_t precedence) {
  if (level < 0 || level >= FMT_SIZE_LEVELS) return;
  FmtShareRecord* record = fmt_share_record(ctx, dag);
  // The first box stored for a level wins; a later one changes neither box nor precedence.
  if (!record || record->box[level]) return;
  record->box[level] = box;
  record->precedence[level] = precedence;
}

// ---- Paths ----

void fmt_slot_new_path(FmtContext* ctx, FmtChild* slot, int n) {
  // With tracking off the slot is left alone. Otherwise the array holds the length and then the
  // indices, so the path 2, 1 is stored as {2, 2, 1}; the caller fills in the indices.
  if (!ctx->track_paths) return;
  if (n <= 0) {
    slot->path = nullptr;
    return;
  }
  auto* path = static_cast<std::int32_t*>(
      fmt_pool_alloc(&ctx->box_pool, sizeof(std::int32_t) * (static_cast<std::size_t>(n) + 1)));
  if (!path) return;
  path[0] = n;
  slot->path = path;
}

static void set_path(FmtContext* ctx, FmtChild* slot, std::initializer_list<int> indices) {
  if (!ctx->track_paths) return;
  fmt_slot_new_path(ctx, slot, static_cast<int>(indices.size()));
  if (!slot->path) return;
  int i = 1;
  for (int index : indices) slot->path[i++] = index;
}

void fmt_slot_path1(FmtContext* ctx, FmtChild* slot, int i1) { set_path(ctx, slot, {i1}); }
void fmt_slot_path2(FmtContext* ctx, FmtChild* slot, int i1, int i2) {
  set_path(ctx, slot, {i1, i2});
}
void fmt_slot_path3(FmtContext* ctx, FmtChild* slot, int i1, int i2, int i3) {
  set_path(ctx, slot, {i1, i2, i3});
}
void fmt_slot_path4(FmtContext* ctx, FmtChild* slot, int i1, int i2, int i3, int i4) {
  set_path(ctx, slot, {i1, i2, i3, i4});
}

// An empty vector keeps the slot's present path, whereas fmt_slot_new_path with n 0 clears it.
void fmt_slot_path_from_vector(FmtContext* ctx, FmtChild* slot, const FmtIntVector* vector) {
  if (!ctx->track_paths || !vector || vector->count == 0) return;
  fmt_slot_new_path(ctx, slot, vector->count);
  if (!slot->path) return;
  for (int i = 0; i < vector->count; ++i) slot->path[i + 1] = vector->items[i];
}

int fmt_path_count(const FmtChild* slot) { return slot->path ? slot->path[0] : 0; }

int fmt_path_get(const FmtChild* slot, int i) {
  if (!slot->path || i < 0 || i >= slot->path[0]) return -1;
  return slot->path[i + 1];
}

void fmt_path_put(FmtChild* slot, int i, int value) {
  if (slot->path && i >= 0 && i < slot->path[0]) slot->path[i + 1] = value;
}

int fmt_slot_operand_index(const FmtChild* slot, int direction) {
  // The last step of the slot's own path decides: {3, 2, 1, 5} gives 5.
  if (slot->path && slot->path[0] > 0) return slot->path[slot->path[0]];
  const FmtBox* box = slot->box;
  if (!box || !fmt_kind_is_composite(box->kind)) return -1;
  int best = -1;
  // Without its own path, a composite box is judged by its parts with one-step paths; longer paths
  // are passed over. For indices 2, 3 and 4, a direction of 0 or less gives 2 and a positive one
  // gives 4.
  for (int i = 0; i < box->n_parts; ++i) {
    const FmtChild& part = box->parts[i];
    if (!part.path || part.path[0] != 1) continue;
    int index = part.path[1];
    if (best == -1 || (direction <= 0 ? index < best : index > best)) best = index;
  }
  return best;
}

// ---- Integer vectors ----

FmtIntVector* fmt_vector_new() {
  return static_cast<FmtIntVector*>(std::calloc(1, sizeof(FmtIntVector)));
}

void fmt_vector_free(FmtIntVector* vector) {
  if (!vector) return;
  std::free(vector->items);
  std::free(vector);
}

// A null or empty source gives a new empty vector, so a null result means that memory ran out.
FmtIntVector* fmt_vector_copy(const FmtIntVector* vector) {
  FmtIntVector* copy = fmt_vector_new();
  if (!copy || !vector || vector->count == 0) return copy;
  copy->items = static_cast<std::int32_t*>(
      std::malloc(sizeof(std::int32_t) * static_cast<std::size_t>(vector->count)));
  if (!copy->items) {
    std::free(copy);
    return nullptr;
  }
  std::memcpy(copy->items, vector->items, sizeof(std::int32_t) * static_cast<std::size_t>(vector->count));
  copy->capacity = vector->count;
  copy->count = vector->count;
  return copy;
}

void fmt_vector_clear(FmtIntVector* vector) {
  if (vector) vector->count = 0;
}

int fmt_vector_push(FmtIntVector* vector, std::int32_t value) {
  if (!vector) return 0;
  if (vector->count >= vector->capacity) {
    std::int32_t capacity = vector->count + FMT_VECTOR_STEP;
    // The result is held apart so that on failure the old items and count stay valid.
    void* items = std::realloc(vector->items, sizeof(std::int32_t) * static_cast<std::size_t>(capacity));
    if (!items) return 0;
    vector->items = static_cast<std::int32_t*>(items);
    vector->capacity = capacity;
  }
  vector->items[vector->count++] = value;
  return 1;
}

void fmt_vector_pop(FmtIntVector* vector) {
  if (vector && vector->count > 0) --vector->count;
}

std::int32_t fmt_vector_get(const FmtIntVector* vector, int i) {
  if (!vector || i < 0 || i >= vector->count) return -1;
  return vector->items[i];
}

void fmt_vector_set(FmtIntVector* vector, int i, std::int32_t value) {
  if (vector && i >= 0 && i < vector->count) vector->items[i] = value;
}

Dag fmt_path_walk(const FmtIntVector* vector, Dag dag, int keep) {
  if (!vector) return dag;
  // Follows all but the last keep indices: {2, 1, 3} with keep 1 leads to dag.op(2).op(1). A keep
  // of count or more returns dag itself.
  int steps = vector->count - keep;
  for (int i = 0; i < steps && dag; ++i) {
    std::int32_t index = vector->items[i];
    // Operands are numbered from 1 to length() - 1, so an index outside that range has no operand
    // to follow.
    if (index < 1 || static_cast<std::uint32_t>(index) >= dag.length()) return DAG_NULLREF;
    dag = dag.op(static_cast<std::uint32_t>(index));
  }
  return dag;
}

// ---- DAG tests ----

bool fmt_is_nonnegative_number(Dag dag) {
  // Rationals and floats take their sign from the first operand. Types not listed, names and sums
  // included, answer true, so the caller must already know that dag is a number.
  switch (dag.type()) {
    case INTNEG: return false;
    case RATIONAL:
    case FLOAT: return dag.op(1).type() == INTPOS;
    default: return true;
  }
}

bool fmt_is_order_one(Dag dag) {
  if (dag.type() != FUNCTION || dag.length() < 3) return false;
  Dag callee = dag.op(1);
  Dag args = dag.op(2);
  if (callee.type() != NAME || std::strcmp(names_symbol_text(callee), "O") != 0) return false;
  if (args.type() != EXPSEQ || args.length() != 2) return false;
  Dag arg = args.op(1);
  return arg.shape() == SHAPE_ONE_WORD_INTPOS && arg[1] == 1;
}

bool fmt_seq_has_name(Dag seq, const char* name) {
  if (seq.type() != EXPSEQ) return false;
  for (std::uint32_t i = 1; i < seq.length(); ++i) {
    Dag item = seq.op(i);
    if (item.type() == NAME && std::strcmp(names_symbol_text(item), name) == 0) return true;
  }
  return false;
}

bool fmt_seq_has_prefix(Dag seq, const char* text, std::size_t length) {
  if (seq.type() != EXPSEQ) return false;
  for (std::uint32_t i = 1; i < seq.length(); ++i) {
    Dag item = seq.op(i);
    // With length 3, "col" matches "column"; length 0 matches any name.
    if (item.type() == NAME && std::strncmp(names_symbol_text(item), text, length) == 0) return true;
  }
  return false;
}

bool fmt_has_attribute(Dag dag, const char* name) {
  Dag attributes = attributes_builtin(dag);
  if (!attributes) return false;
  // A lone attribute may be a bare name, for which the sequence test would answer false.
  if (attributes.type() == NAME) return std::strcmp(names_symbol_text(attributes), name) == 0;
  return fmt_seq_has_name(attributes, name);
}

bool fmt_operand_is_fixed(Dag dag, int index) {
  switch (dag.type()) {
    // True for operands 3, 5, 7 and so on.
    case SERIES: return index > 2 && index % 2 == 1;
    case LOCAL: case PARAM: case LEXICAL: return true;
    default: return false;
  }
}
