// HFARRAY: rectangular arrays of machine doubles with integer index ranges, up to 64 dimensions.
//
// Layout (2 * rank + 3 words): word 1 the word index of element 0 in the heap region, word 2 the
// element count, then (lower, upper) per dimension as signed 32-bit integers. Elements are in
// row-major order. Up to HFARRAY_DAG_STORAGE_MAX elements live in an INTPOS block of their own
// (2 * count + 1 words, word 1 just past its header); more live in page runs at the top of the
// reserved region, outside the free lists. The HFARRAY owns its storage. Elements are read and
// written with hfarray_get/hfarray_put: small storage is only word-aligned.
#pragma once

#include <cstdint>
#include <cstring>

#include "kernel/core/dag.h"
#include "kernel/core/dag_services.h"
#include "kernel/gc/limits.h"
#include "kernel/io/limits.h"

// The limits are the ones the collector and the .m format rely on.
constexpr std::uint32_t HFARRAY_RANK_MAX = HFARRAY_MAX_RANK;
constexpr std::uint32_t HFARRAY_DAG_STORAGE_MAX = GC_HFARRAY_OWN_STORAGE;
constexpr std::uint32_t HFARRAY_DATA = 1;
constexpr std::uint32_t HFARRAY_COUNT = 2;
constexpr std::uint32_t HFARRAY_BOUNDS = 3;

inline std::uint32_t hfarray_rank(Dag h) { return (h.length() - HFARRAY_BOUNDS) / 2; }
inline std::int32_t hfarray_lower(Dag h, std::uint32_t d) {
  return static_cast<std::int32_t>(h[HFARRAY_BOUNDS + 2 * d]);
}
inline std::int32_t hfarray_upper(Dag h, std::uint32_t d) {
  return static_cast<std::int32_t>(h[HFARRAY_BOUNDS + 2 * d + 1]);
}
inline std::int64_t hfarray_size(Dag h, std::uint32_t d) {
  return std::int64_t{hfarray_upper(h, d)} - hfarray_lower(h, d) + 1;
}
inline void hfarray_set_bounds(Dag h, std::uint32_t d, std::int32_t lower, std::int32_t upper) {
  h[HFARRAY_BOUNDS + 2 * d] = static_cast<Word>(lower);
  h[HFARRAY_BOUNDS + 2 * d + 1] = static_cast<Word>(upper);
}
inline std::uint32_t hfarray_count(Dag h) { return h[HFARRAY_COUNT]; }
// Element 0, or null when the array has no storage.
inline Word* hfarray_data(Dag h) { return h[HFARRAY_DATA] ? dag_base + h[HFARRAY_DATA] : nullptr; }
inline double hfarray_get(const Word* data, std::uint64_t i) {
  double v;
  std::memcpy(&v, data + 2 * i, sizeof v);
  return v;
}
inline void hfarray_put(Word* data, std::uint64_t i, double v) { std::memcpy(data + 2 * i, &v, sizeof v); }

// ---- Storage ----
// (hfarray_alloc_data is a DAG service: the .m reader calls it over either storage.)
Dag hfarray_alloc_dag(std::uint32_t rank);  // "hfarrays are limited to 64 dimensions"
// Resizes keeping the first min(old, new) elements; the address of element min(old, new).
Word* hfarray_resize_data(Dag h, std::uint32_t count);
Dag hfarray_new(std::uint32_t count, std::uint32_t rank);
void hfarray_free_data(Dag h);
void hfarray_free(Dag h);
void hfarray_copy_into(Dag destination, Dag source);  // the same shape
Dag hfarray_copy(Dag h);

// ---- Indexing ----
// A DAG number for a full index, a sub-HFARRAY for leading indices.
Dag hfarray_select(Dag h, Dag indices);
// One element's address: the index count must equal the rank; null indices give element 0.
Word* hfarray_element_ptr(Dag h, Dag indices);
// The element becomes evalhf of value; answers value.
Dag hfarray_assign(Dag h, Dag indices, Dag value);

// ---- The built-in and conversions ----
Dag hfarray_builtin(Dag args);
Dag hfarray_to_listlist(Dag h);  // rank >= 1
Dag hfarray_bounds(Dag h);       // an EXPSEQ of the integer ranges lo..hi, simplified
// Every element stored into the array table (a new one with the array's bounds when null).
Dag hfarray_to_array(Dag table, Dag h);
