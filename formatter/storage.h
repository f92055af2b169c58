// Formatter storage: allocation and its failure hook, boxes and slots, sharing, paths, DAG tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formatter/records.h"

// The allocation-failure hook: called with a status code; during a layout it abandons the
// layout and does not return. Null outside a layout.
using FmtAllocHook = void (*)(int status);
void fmt_set_alloc_hook(FmtAllocHook hook);
FmtAllocHook fmt_get_alloc_hook();
void fmt_fail(int status);  // calls the hook (when there is one) with the status

void* fmt_alloc(std::size_t bytes);
void fmt_free(void* block);
char* fmt_strdup(const char* text);
void* fmt_pool_alloc(Arena* pool, std::size_t bytes);
char* fmt_pool_strdup(Arena* pool, const char* text);

// A checked sum of two extents: beyond FMT_MAX_EXTENT the layout is abandoned as too large.
std::int32_t fmt_extent(std::int32_t a, std::int32_t b);

FmtBox* fmt_new_box(FmtContext* ctx, std::uint32_t kind, int level);
FmtChild* fmt_new_slots(FmtContext* ctx, int n);
void fmt_set_children(FmtContext* ctx, FmtBox* box, int n_parts, int n_decor);
FmtLine* fmt_new_line(FmtContext* ctx);
FmtBox* fmt_new_cached_glyph(std::uint32_t kind, int level);
void fmt_slot_init(FmtChild* slot);
void fmt_copy_metrics(FmtBox* to, const FmtBox* from);
void fmt_propagate_flags(FmtBox* box);

// Sharing: one record per DAG seen in the current run.
struct FmtShareRecord {
  Dag dag;
  std::int64_t uses;  // -1 once labelled
  FmtBox* box[FMT_SIZE_LEVELS];
  std::int32_t precedence[FMT_SIZE_LEVELS];
  // Working fields of the labelling pass.
  std::int32_t visit;
  std::int32_t size_estimate;
  std::uint32_t size_generation;  // 0: no estimate cached
};

void fmt_share_begin(FmtContext* ctx);
void fmt_share_end(FmtContext* ctx);
FmtShareRecord* fmt_share_find(FmtContext* ctx, Dag dag);
FmtShareRecord* fmt_share_record(FmtContext* ctx, Dag dag);
void fmt_share_forget(FmtContext* ctx, Dag dag);
FmtBox* fmt_share_get(FmtContext* ctx, Dag dag, int level, std::int32_t* precedence);
void fmt_share_put(FmtContext* ctx, Dag dag, int level, FmtBox* box, std::int32_t precedence);

// Operand paths of child slots (stored only while the context tracks paths).
void fmt_slot_new_path(FmtContext* ctx, FmtChild* slot, int n);
void fmt_slot_path1(FmtContext* ctx, FmtChild* slot, int i1);
void fmt_slot_path2(FmtContext* ctx, FmtChild* slot, int i1, int i2);
void fmt_slot_path3(FmtContext* ctx, FmtChild* slot, int i1, int i2, int i3);
void fmt_slot_path4(FmtContext* ctx, FmtChild* slot, int i1, int i2, int i3, int i4);
void fmt_slot_path_from_vector(FmtContext* ctx, FmtChild* slot, const FmtIntVector* vector);
int fmt_path_count(const FmtChild* slot);
int fmt_path_get(const FmtChild* slot, int i);
void fmt_path_put(FmtChild* slot, int i, int value);
int fmt_slot_operand_index(const FmtChild* slot, int direction);

FmtIntVector* fmt_vector_new();
void fmt_vector_free(FmtIntVector* vector);
FmtIntVector* fmt_vector_copy(const FmtIntVector* vector);
void fmt_vector_clear(FmtIntVector* vector);
int fmt_vector_push(FmtIntVector* vector, std::int32_t value);
void fmt_vector_pop(FmtIntVector* vector);
std::int32_t fmt_vector_get(const FmtIntVector* vector, int i);
void fmt_vector_set(FmtIntVector* vector, int i, std::int32_t value);
Dag fmt_path_walk(const FmtIntVector* vector, Dag dag, int keep);

// DAG tests shared by layout, selection and editing.
bool fmt_is_nonnegative_number(Dag dag);
bool fmt_is_order_one(Dag dag);
bool fmt_seq_has_name(Dag seq, const char* name);
bool fmt_seq_has_prefix(Dag seq, const char* text, std::size_t length);
bool fmt_has_attribute(Dag dag, const char* name);
bool fmt_operand_is_fixed(Dag dag, int index);
