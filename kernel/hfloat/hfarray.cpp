// HFARRAY: element storage, indexing, the built-in hfarray and the conversions to nested lists
// and to table-based arrays.
#include "kernel/hfloat/hfarray.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "kernel/core/dag_common.h"
#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/core/roots.h"
#include "kernel/core/storage.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/hfloat/hfloat.h"
#include "kernel/hfloat/messages.h"
#include "kernel/numbers/ieee.h"
#include "kernel/numbers/integer.h"
#include "kernel/simpl/simplify.h"
#include "kernel/struct/limits.h"

// Deep copies build an array's block of its own up to the size the collector takes as one.
static_assert(HFARRAY_DAG_STORAGE_MAX == HFARRAY_BLOCK_ELEMENTS_MAX);

using namespace hfloat_messages;

namespace {

// ---- Large storage ----
// Page runs taken from the top of the reserved region downwards; the heap grows below the lowest
// one (storage_state.heap_ceiling). A run is committed while in use and given back to the system
// when freed. Each run records the HFARRAY that owns it, so a stray second free is harmless.

struct LargeRun {
  // Length in 4-byte words, a whole number of pages: large_alloc and large_realloc round up before
  // storing it.
  std::uint64_t words;
  Word owner;
};
// Used and free runs together tile the region from large_floor up to region_top(). large_release
// merges neighbours, so no two free runs touch.
std::map<std::uint64_t, LargeRun> large_used;       // start -> run
std::map<std::uint64_t, std::uint64_t> large_free;  // start -> words, below the region's top
std::uint64_t large_floor = 0;                      // lowest start handed out; 0: none

std::uint64_t page_words() {
  static const std::uint64_t words = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) / 4;
  return words;
}

// Runs are handed out downwards from here, and mprotect and mmap work on whole pages, so a partial
// page at the end is left out. With 1024-word pages, 10000 reserved words give a top of 9216.
std::uint64_t region_top() { return storage_state.reserved_words / page_words() * page_words(); }

bool commit(std::uint64_t start, std::uint64_t words) {
  return mprotect(dag_base + start, words * 4, PROT_READ | PROT_WRITE) == 0;
}

// Back to reserved address space: the pages go to the system, the addresses stay ours.
void decommit(std::uint64_t start, std::uint64_t words) {
  // MAP_FIXED replaces the old pages in one step, so the range is never unmapped and no other
  // mapping can land in it. The contents are lost; a later commit of the range sees zeros.
  mmap(dag_base + start, words * 4, PROT_NONE, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
       -1, 0);
}

// The free run at the floor rejoins the heap's side of the region.
void lift_floor() {
  for (auto at = large_free.find(large_floor); at != large_free.end(); at = large_free.find(large_floor)) {
    large_floor += at->second;
    large_free.erase(at);
  }
  // With no run left the floor returns to 0, and heap_ceiling takes the same 0. The next
  // large_alloc then starts from region_top() again.
  if (large_floor >= region_top()) large_floor = 0;
  storage_state.heap_ceiling = large_floor;
}

// Joins the freed range with the free runs touching it on either side. With free runs at 8192
// (1024 words) and 10240 (2048 words), releasing 1024 words at 9216 leaves one run at 8192 of 4096
// words.
void large_release(std::uint64_t start, std::uint64_t words) {
  decommit(start, words);
  auto next = large_free.find(start + words);
  if (next != large_free.end()) {
    words += next->second;
    large_free.erase(next);
  }
  // lower_bound finds the first free run at or after start, so the entry before it is the only one
  // that can end exactly at start.
  auto previous = large_free.lower_bound(start);
  if (previous != large_free.begin() && std::prev(previous)->first + std::prev(previous)->second == start) {
    --previous;
    previous->second += words;
  } else {
    large_free[start] = words;
  }
  lift_floor();
}

// A committed run for count doubles, or 0 when the region or the system cannot supply it.
std::uint64_t large_alloc(std::uint64_t count, Word owner) {
  // A double takes two words, and the sum is rounded up to pages: with 1024-word pages, 1500
  // doubles need 3000 words and get 3072.
  std::uint64_t words = (2 * count + page_words() - 1) / page_words() * page_words();
  // First fit, lowest address first. A failed commit returns before the maps are touched, so the
  // free run stays listed.
  for (auto& [start, size] : large_free) {
    if (size < words) continue;
    // start and size refer into the map node that the erase below destroys, so the start and the
    // remainder are copied out first.
    std::uint64_t at = start;
    if (!commit(at, words)) return 0;
    std::uint64_t rest = size - words;
    large_free.erase(at);
    if (rest > 0) large_free[at + words] = rest;
    large_used[at] = {words, owner};
    return at;
  }
  // No free run fits, so the new one goes just below the floor. It must stay clear of both the
  // heap's end and the words already committed for it. Testing words > floor first keeps the
  // unsigned subtraction from wrapping.
  std::uint64_t floor = large_floor != 0 ? large_floor : region_top();
  std::uint64_t heap_top = std::max(storage_state.heap_end, storage_state.committed_words);
  if (words > floor || floor - words < heap_top) return 0;
  std::uint64_t at = floor - words;
  if (!commit(at, words)) return 0;
  large_floor = at;
  storage_state.heap_ceiling = at;
  large_used[at] = {words, owner};
  return at;
}

void large_free_run(Word start, Word owner) {
  auto run = large_used.find(start);
  if (run == large_used.end() || run->second.owner != owner) return;
  std::uint64_t words = run->second.words;
  large_used.erase(run);
  large_release(start, words);
}

// Shrinks a run in place, or moves it into a larger one; the new start, or 0 (run unchanged).
std::uint64_t large_realloc(Word start, std::uint64_t old_count, std::uint64_t count, Word owner) {
  auto run = large_used.find(start);
  if (run == large_used.end()) return 0;
  std::uint64_t words = (2 * count + page_words() - 1) / page_words() * page_words();
  // Compares whole pages, so modest growth also stays in place: a run of 3072 words holds up to
  // 1536 doubles, and going from 1500 to 1530 moves nothing. Only surplus whole pages are
  // released.
  if (words <= run->second.words) {
    std::uint64_t tail = run->second.words - words;
    run->second.words = words;
    if (tail > 0) large_release(start + words, tail);
    return start;
  }
  // The old run is kept until the copy is done, so a failure leaves the array intact; the region
  // must hold both runs for a moment.
  std::uint64_t moved = large_alloc(count, owner);
  if (moved == 0) return 0;
  std::memcpy(dag_base + moved, dag_base + start, 2 * std::min(old_count, count) * sizeof(Word));
  large_free_run(start, owner);
  return moved;
}

// ---- Storage of either kind ----

// Raw storage for count elements: the word index of element 0; words 1 and 2 untouched.
Word storage_for(Dag h, std::uint32_t count) {
  if (count > HFARRAY_DAG_STORAGE_MAX) {
    std::uint64_t at = large_alloc(count, h.ref);
    if (at == 0) kernel_error(hfarray_no_memory);
    return static_cast<Word>(at);
  }
  // The extra word is the block's header, and the index returned lies just past it. A count of 0
  // still gets a one-word block, so the index is nonzero and the array counts as having storage.
  return new_dag_zeroed(2 * count + 1, TAG_INTPOS).ref + 1;
}

// count must be the one the storage was allocated with: it decides between page run and block, and
// gives the block's length.
void free_storage(Dag h, Word data, std::uint32_t count) {
  if (data == 0) return;
  if (count > HFARRAY_DAG_STORAGE_MAX)
    large_free_run(data, h.ref);
  else
    dag_free(Dag(data - 1), static_cast<std::int32_t>(2 * count + 1));
}

// ---- Indices ----

std::int32_t checked_index(Dag h, std::uint32_t d, Dag x) {
  if (!dag_is_integer(x)) kernel_error(hfarray_integer_indices);
  std::int32_t i = integer_to_int(x);
  if (i < hfarray_lower(h, d) || i > hfarray_upper(h, d)) kernel_error(hfarray_index_range);
  return i;
}

// The row-major offset of the leading k indices, over the first k dimensions.
std::uint64_t leading_offset(Dag h, Dag indices, std::uint32_t k) {
  // Horner's scheme over the sizes. For bounds 1..3, 0..4 and indices 2, 3: dimension 0 gives 1,
  // then 1 * 5 + 3 = 8. The subtraction is done in 64 bits because index minus lower bound can
  // exceed 32.
  std::uint64_t a = 0;
  for (std::uint32_t d = 0; d < k; ++d) {
    std::int32_t i = checked_index(h, d, indices.op(d + 1));
    a = a * static_cast<std::uint64_t>(hfarray_size(h, d)) + static_cast<std::uint64_t>(std::int64_t{i} - hfarray_lower(h, d));
  }
  return a;
}

// Number of elements under one choice of the first from indices; 1 when from equals the rank.
std::uint64_t trailing_count(Dag h, std::uint32_t from) {
  std::uint64_t n = 1;
  for (std::uint32_t d = from; d < hfarray_rank(h); ++d) n *= static_cast<std::uint64_t>(hfarray_size(h, d));
  return n;
}

// Wraps a lone index so that callers can read every index as an operand of an EXPSEQ.
Dag as_indices(Dag indices) {
  return indices.type() == EXPSEQ ? indices : new_dag2(TAG_EXPSEQ, indices.ref);
}

// ---- The built-in ----

std::uint32_t list_count(Dag list) { return list.op(1).length() - 1; }
// j counts from 0, while the operands of the EXPSEQ inside the LIST count from 1.
Dag list_element(Dag list, std::uint32_t j) { return list.op(1).op(j + 1); }

// Fills the subarray of dimension d onwards from the list (or with undefined) at the cursor.
void init_from_list(Dag h, std::uint64_t* cursor, std::uint32_t d, Dag list) {
  if (list && list.type() != LIST) {
    hfarray_free(h);
    kernel_error(hfarray_list_expected);
  }
  std::uint64_t size = static_cast<std::uint64_t>(hfarray_size(h, d));
  std::uint32_t given = list ? list_count(list) : 0;
  bool last = d + 1 == hfarray_rank(h);
  for (std::uint64_t j = 0; j < size; ++j) {
    // Short lists are padded and surplus entries ignored. Bounds 1..2, 1..3 with [[1, 2], [3]]
    // store 1, 2, undefined, 3, undefined, undefined. A missing row still recurses with a null
    // list, which keeps the cursor in step.
    Dag element = j < given ? list_element(list, static_cast<std::uint32_t>(j)) : DAG_NULLREF;
    if (!last) {
      init_from_list(h, cursor, d + 1, element);
      continue;
    }
    double v = element ? evalhf_double(element) : QuietNaN;
    hfarray_put(hfarray_data(h), (*cursor)++, v);
  }
}

// The product of the sizes as an element count, refusing one beyond 32 bits.
std::uint32_t checked_count(const std::vector<std::int64_t>& sizes) {
  // Starting from 1 gives an array without dimensions its single element. The limit is 2147483647:
  // 46340 by 46340 passes, 46341 by 46341 is refused.
  std::int64_t n = 1;
  for (std::int64_t s : sizes)
    if (__builtin_mul_overflow(n, s, &n) || n > INT32_MAX) kernel_error(hfarray_too_large);
  return static_cast<std::uint32_t>(n);
}

Dag filled_array(const std::vector<std::int32_t>& lowers, const std::vector<std::int64_t>& sizes, Dag list) {
  std::uint32_t count = checked_count(sizes);
  // Rooted because filling from the list evaluates expressions while the array is not yet
  // reachable from anywhere else.
  GcRoot h(hfarray_new(count, static_cast<std::uint32_t>(sizes.size())));
  for (std::uint32_t d = 0; d < sizes.size(); ++d)
    hfarray_set_bounds(h, d, lowers[d], static_cast<std::int32_t>(lowers[d] + sizes[d] - 1));
  // Rank 0, as from hfarray() without arguments: one undefined element, and no dimension for
  // init_from_list to read.
  if (sizes.empty()) {
    hfarray_put(hfarray_data(h), 0, QuietNaN);
  } else {
    std::uint64_t cursor = 0;
    init_from_list(h, &cursor, 0, list);
  }
  return h;
}

// The shape comes from the first element at each level, with all lower bounds 1. [[1, 2], [3, 4,
// 5]] becomes 2 by 2 and the 5 is dropped, while [[1, 2], 3] is refused when the fill meets the 3.
Dag from_nested_list(Dag list) {
  std::vector<std::int32_t> lowers;
  std::vector<std::int64_t> sizes;
  for (Dag level = list;;) {
    if (sizes.size() == HFARRAY_RANK_MAX) kernel_error(hfarray_rank_limit);
    lowers.push_back(1);
    sizes.push_back(list_count(level));
    // The count is tested first because an empty list has no first element to look at; [] gives
    // the bounds 1..0.
    if (list_count(level) == 0 || list_element(level, 0).type() != LIST) break;
    level = list_element(level, 0);
  }
  return filled_array(lowers, sizes, list);
}

// ---- Conversions ----

Dag listlist_level(Dag h, std::uint32_t d, std::uint64_t* cursor) {
  // Needs rank >= 1, as the bounds of dimension d are read before the rank is looked at. The
  // shared cursor advances once per innermost item, which matches the row-major storage.
  std::uint64_t size = static_cast<std::uint64_t>(hfarray_size(h, d));
  GcRoot items(new_dag_zeroed(dag_checked_length(size + 1), TAG_EXPSEQ));
  for (std::uint64_t j = 0; j < size; ++j) {
    Dag item = d + 1 < hfarray_rank(h) ? listlist_level(h, d + 1, cursor)
                                       : hfloat_to_dag(hfarray_get(hfarray_data(h), (*cursor)++));
    items.get()[static_cast<std::uint32_t>(j) + 1] = item.ref;
  }
  return new_dag2(TAG_LIST, items.get().ref);
}

void to_array_level(Dag table, Dag h, std::uint32_t d, std::vector<Word>& index, std::uint64_t* cursor) {
  std::uint32_t rank = hfarray_rank(h);
  // The counter is 64 bits wide so that the loop ends even when the upper bound is 2147483647.
  for (std::int64_t i = hfarray_lower(h, d); i <= hfarray_upper(h, d); ++i) {
    index[d] = make_integer(static_cast<std::int32_t>(i)).ref;
    if (d + 1 < rank) {
      to_array_level(table, h, d + 1, index, cursor);
      continue;
    }
    // A one-dimensional array is keyed by the bare integer, higher ranks by an EXPSEQ of all the
    // indices.
    Dag key(index[0]);
    if (rank > 1) {
      key = new_dag_zeroed(rank + 1, TAG_EXPSEQ);
      for (std::uint32_t k = 0; k < rank; ++k) key[k + 1] = index[k];
    }
    key = simpl_simplify(key);
    Dag value = simpl_simplify(hfloat_to_dag(hfarray_get(hfarray_data(h), (*cursor)++)));
    hashtab_set(key.ref, value.ref, table.op(3));
  }
}

}  // namespace

Dag builtin_hfarray(BuiltinCall& call) { return hfarray_builtin(call.args); }

// Overwrites the storage words without freeing what they named, so an array that already has
// storage must go through hfarray_resize_data or hfarray_free_data first.
Word* hfarray_alloc_data(Dag h, std::uint32_t count) {
  h[HFARRAY_DATA] = storage_for(h, count);
  h[HFARRAY_COUNT] = count;
  return dag_base + h[HFARRAY_DATA];
}

Dag hfarray_alloc_dag(std::uint32_t rank) {
  if (rank > HFARRAY_RANK_MAX) kernel_error(hfarray_rank_limit);
  // Zeroed, so word 1 says "no storage" until hfarray_alloc_data runs, and hfarray_data answers
  // null meanwhile.
  return new_dag_zeroed(2 * rank + HFARRAY_BOUNDS, TAG_HFARRAY);
}

// The storage may move, so element addresses taken before the call must not be used after it.
Word* hfarray_resize_data(Dag h, std::uint32_t n) {
  Word data = h[HFARRAY_DATA];
  std::uint32_t c = h[HFARRAY_COUNT];
  if (data == 0) return hfarray_alloc_data(h, n);
  std::uint32_t kept = std::min(c, n);
  // A small block is cut down in place, lengths counted with the header word. Two large sizes go
  // to large_realloc. The last branch takes the rest: small growth, an unchanged small size, and
  // crossing the limit in either direction.
  if (c <= HFARRAY_DAG_STORAGE_MAX && n < c) {
    dag_shrink(Dag(data - 1), 2 * c + 1, 2 * n + 1);
  } else if (c > HFARRAY_DAG_STORAGE_MAX && n > HFARRAY_DAG_STORAGE_MAX) {
    std::uint64_t moved = large_realloc(data, c, n, h.ref);
    if (moved == 0) kernel_error(hfarray_no_memory_resize);
    h[HFARRAY_DATA] = static_cast<Word>(moved);
  } else {
    Word fresh = storage_for(h, n);
    std::memcpy(dag_base + fresh, dag_base + data, 2 * std::uint64_t{kept} * sizeof(Word));
    // Freed with the old count c, which still describes the old storage; the count word is changed
    // only at the end.
    free_storage(h, data, c);
    h[HFARRAY_DATA] = fresh;
  }
  h[HFARRAY_COUNT] = n;
  // Growing from 3 to 5 elements answers the address of element 3, counted from 0, which is the
  // first new one. After shrinking it is the address just past the last element.
  return dag_base + h[HFARRAY_DATA] + 2 * std::uint64_t{kept};
}

// The bounds are still zero here, so each dimension reads as 0..0 until the caller sets it.
Dag hfarray_new(std::uint32_t count, std::uint32_t rank) {
  Dag h = hfarray_alloc_dag(rank);
  hfarray_alloc_data(h, count);
  return h;
}

void hfarray_free_data(Dag h) {
  free_storage(h, h[HFARRAY_DATA], h[HFARRAY_COUNT]);
  // With word 1 cleared, a second call finds no storage and does nothing.
  h[HFARRAY_DATA] = 0;
  h[HFARRAY_COUNT] = 0;
}

void hfarray_free(Dag h) {
  // The storage goes first, since its place and size are recorded in the words of h.
  hfarray_free_data(h);
  dag_free(h, static_cast<std::int32_t>(h.length()));
}

void hfarray_copy_into(Dag destination, Dag source) {
  // Starts at the bounds: words 1 and 2 must keep naming the destination's own storage, which has
  // to hold the source's count already.
  for (std::uint32_t i = HFARRAY_BOUNDS; i < source.length(); ++i) destination[i] = source[i];
  std::uint64_t words = 2 * std::uint64_t{hfarray_count(source)};
  if (words > 0) std::memcpy(hfarray_data(destination), hfarray_data(source), words * sizeof(Word));
}

Dag hfarray_copy(Dag h) {
  Dag copy = hfarray_new(hfarray_count(h), hfarray_rank(h));
  hfarray_copy_into(copy, h);
  return copy;
}

Dag hfarray_select(Dag h, Dag indices) {
  indices = as_indices(indices);
  std::uint32_t k = eval_seq_count(indices), rank = hfarray_rank(h);
  if (k > rank) kernel_error(hfarray_too_many_indices);
  std::uint64_t offset = leading_offset(h, indices, k);
  if (k == rank) return hfloat_to_dag(hfarray_get(hfarray_data(h), offset));
  // The offset counts whole subarrays of n elements. For bounds 1..2, 1..3 and the index 2, the
  // offset is 1 and n is 3, so elements 3 to 5 are copied. The result keeps the remaining bounds
  // and has storage of its own.
  std::uint64_t n = trailing_count(h, k);
  Dag sub = hfarray_new(static_cast<std::uint32_t>(n), rank - k);
  for (std::uint32_t d = k; d < rank; ++d) hfarray_set_bounds(sub, d - k, hfarray_lower(h, d), hfarray_upper(h, d));
  if (n > 0) std::memcpy(hfarray_data(sub), hfarray_data(h) + 2 * offset * n, 2 * n * sizeof(Word));
  return sub;
}

Word* hfarray_element_ptr(Dag h, Dag indices) {
  if (!indices) return hfarray_data(h);
  indices = as_indices(indices);
  if (eval_seq_count(indices) != hfarray_rank(h)) kernel_error(hfarray_index_count);
  return hfarray_data(h) + 2 * leading_offset(h, indices, hfarray_rank(h));
}

Dag hfarray_assign(Dag h, Dag indices, Dag value) {
  GcRoot keep(h);
  hfarray_element_ptr(h, indices);  // the indices are checked before the value is computed
  double v = evalhf_double(value);
  // Looked up again because evaluating the value can run procedures, and an address taken before
  // that may no longer hold.
  Word* element = hfarray_element_ptr(h, indices);
  std::memcpy(element, &v, sizeof v);
  return value;
}

Dag hfarray_builtin(Dag args) {
  std::uint32_t n = eval_seq_count(args);
  // An array reaches a built-in as its name (last-name evaluation).
  Dag only = n == 1 && args.op(1).type() == NAME ? name_value(args.op(1), false, nullptr) : Dag();
  // A copy, so that later assignments to the result leave the argument unchanged.
  if (only && only.type() == HFARRAY) return hfarray_copy(only);
  if (n == 1 && args.op(1).type() == HFARRAY) return hfarray_copy(args.op(1));
  if (n == 1 && args.op(1).type() == LIST) return from_nested_list(args.op(1));
  std::vector<std::int32_t> lowers;
  std::vector<std::int64_t> sizes;
  // Arguments are any number of leading ranges, then at most one list in last place; whatever is
  // left over is refused.
  std::uint32_t i = 1;
  for (; i <= n && args.op(i).type() == RANGE; ++i) {
    Dag range = args.op(i);
    if (!dag_is_integer(range.op(1)) || !dag_is_integer(range.op(2))) kernel_error(hfarray_integer_dimensions);
    std::int32_t lo = integer_to_int(range.op(1));
    std::int32_t hi = integer_to_int(range.op(2));
    // Computed in 64 bits, since the full 32-bit range has 2^32 values. 1..0 has size 0 and is
    // allowed; 5..3 gives -1 and is refused.
    std::int64_t size = std::int64_t{hi} - lo + 1;
    if (size < 0) kernel_error(hfarray_negative_size);
    lowers.push_back(lo);
    sizes.push_back(size);
  }
  Dag list;
  if (i == n && args.op(i).type() == LIST) list = args.op(i++);
  if (i <= n) kernel_error(hfarray_arguments);
  if (sizes.size() > HFARRAY_RANK_MAX) kernel_error(hfarray_rank_limit);
  return filled_array(lowers, sizes, list);
}

Dag hfarray_bounds(Dag h) {
  std::uint32_t rank = hfarray_rank(h);
  GcRoot bounds(new_dag_zeroed(rank + 1, TAG_EXPSEQ));
  for (std::uint32_t d = 0; d < rank; ++d) {
    Dag range = new_dag3(TAG_RANGE, make_integer(hfarray_lower(h, d)).ref, make_integer(hfarray_upper(h, d)).ref);
    bounds.get()[d + 1] = range.ref;
  }
  return simpl_simplify(bounds);
}

Dag hfarray_to_listlist(Dag h) {
  std::uint64_t cursor = 0;
  return simpl_simplify(listlist_level(h, 0, &cursor));
}

Dag hfarray_to_array(Dag table, Dag h) {
  std::uint32_t rank = hfarray_rank(h);
  GcRoot keep(h);
  GcRoot result(table);
  // A table passed in keeps its own bounds and entries; elements are stored over them by index.
  if (!table) {
    // Buckets enough for the elements, so a large conversion does not walk long chains.
    std::uint32_t buckets = TABLE_BUCKETS;
    while (buckets < TABLE_BUCKETS_MAX && buckets < hfarray_count(h)) buckets *= 2;
    GcRoot bounds(hfarray_bounds(h));
    result = new_dag4(TAG_TABLE, NULL_DAG.ref, bounds.get().ref, hashtab_new(buckets).ref);
  }
  // to_array_level reads dimension 0 and index[0], so rank 0 must not reach it. With no elements,
  // the outer loops would only build index integers for nothing.
  if (rank == 0 || hfarray_count(h) == 0) return result;
  std::vector<Word> index(rank);
  std::uint64_t cursor = 0;
  to_array_level(result, h, 0, index, &cursor);
  return result;
}

