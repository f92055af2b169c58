// The storage manager: one reserved region of 32-bit words, free lists, heap growth, constructors.
#include "kernel/core/storage.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "kernel/core/dag_services.h"
#include "kernel/core/errors.h"
#include "kernel/core/messages.h"
#include "kernel/core/roots.h"

Word* dag_base = nullptr;
Dag NULL_DAG;
StorageState storage_state;

namespace {

StorageState& S = storage_state;

constexpr char MSG_BAD_BLOCK[] = "invalid storage block";
constexpr char MSG_BAD_RANGE[] = "invalid operand range";

// Indices are 32 bits, so the region holds at most 2^32 words; the last index stays unused so
// that one-past-the-end still fits a Word.
constexpr std::uint64_t REGION_MAX_WORDS = 1ull << 32;
constexpr std::uint64_t REGION_MIN_WORDS = 1ull << 22;

std::uint64_t page_words() {
  static const std::uint64_t words = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) / 4;
  return words;
}

// Commits the region up to word index `end`; false when the system refuses.
bool commit_to(std::uint64_t end) {
  if (end <= S.committed_words) return true;
  std::uint64_t page = page_words();
  std::uint64_t target = (end + page - 1) / page * page;
  if (target > S.reserved_words) return false;
  void* start = dag_base + S.committed_words;
  if (mprotect(start, (target - S.committed_words) * 4, PROT_READ | PROT_WRITE) != 0) return false;
  S.committed_words = target;
  return true;
}

void reserve_region() {
  for (std::uint64_t words = REGION_MAX_WORDS; words >= REGION_MIN_WORDS; words /= 2) {
    void* p = mmap(nullptr, words * 4, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                   -1, 0);
    if (p != MAP_FAILED) {
      dag_base = static_cast<Word*>(p);
      S.reserved_words = words;
      return;
    }
  }
}

// An index over each size-class list, so that first fit need not walk the blocks too small for
// a request. A class list changes only at its front: dag_free puts a block first or second, and
// when the first block goes the second moves up. So the list is its first block, then "the rest",
// which only ever grows at its front. The rest's blocks get increasing slot numbers as they join
// it (list order is falling slot order), and a tree over the slots keeps the largest size of each
// range; each size also keeps the stack of its slots. The first fit of n is then the first block,
// or the highest slot holding n or at least n + 3: exactly the block the walk would reach first.
struct ClassIndex {
  std::vector<Word> largest;  // the tree: node i covers 2i and 2i+1; slot s is leaf capacity + s
  std::vector<Word> blocks;   // the block in each slot, 0 once it has left the list
  std::unordered_map<Word, std::vector<std::uint32_t>> slots_of_size;  // ascending; some gone
  std::vector<std::vector<std::uint32_t>*> sizes_in_use;  // the stacks not empty: cleared apart
  std::uint32_t capacity = 0;
  std::uint32_t used = 0;     // slots handed out
  std::uint32_t built = 0;    // slots below this are counted in the tree's inner nodes
};
ClassIndex class_index[FREE_LIST_HEADS + 1];

constexpr std::uint32_t CLASS_INDEX_FIRST_CAPACITY = 64;
constexpr std::int64_t NO_SLOT = -1;

inline Word block_size(Word block) { return dag_base[block + 1]; }

// The free marks of a block going onto a list, and coming off one.
inline void mark_free(Word b, std::uint32_t n) {
  std::uint64_t bit = std::uint64_t{1} << (b & 63);
  S.free_starts[b >> 6] |= bit;
  if (n == 1) S.free_singles[b >> 6] |= bit;
}
inline void mark_taken(Word b, std::uint32_t n) {
  std::uint64_t bit = std::uint64_t{1} << (b & 63);
  S.free_starts[b >> 6] &= ~bit;
  if (n == 1) S.free_singles[b >> 6] &= ~bit;
}
inline bool fits(Word size, std::uint32_t n) { return size == n || size >= n + 3; }

// Every collection empties the index: only the slots handed out and the tree nodes above them
// are cleared, and the stacks of sizes stay allocated for the refill.
void index_clear(ClassIndex& x) {
  if (x.used > 0) {
    std::uint32_t lo = x.capacity, hi = x.capacity + x.used - 1;
    for (; lo >= 1; lo >>= 1, hi >>= 1)
      std::fill(x.largest.begin() + lo, x.largest.begin() + hi + 1, 0);
    std::fill(x.blocks.begin(), x.blocks.begin() + x.used, 0);
  }
  for (std::vector<std::uint32_t>* slots : x.sizes_in_use) slots->clear();
  x.sizes_in_use.clear();
  x.used = x.built = 0;
}

// Counts the slots handed out since the last search in the inner nodes above them.
void index_build(ClassIndex& x) {
  if (x.built == x.used) return;
  std::uint32_t lo = (x.capacity + x.built) >> 1, hi = (x.capacity + x.used - 1) >> 1;
  for (; lo >= 1; lo >>= 1, hi >>= 1)
    for (std::uint32_t i = lo; i <= hi; ++i) x.largest[i] = std::max(x.largest[2 * i], x.largest[2 * i + 1]);
  x.built = x.used;
}

// Puts a block in the next slot (there is room).
void index_push_slot(ClassIndex& x, Word block) {
  std::uint32_t s = x.used++;
  x.blocks[s] = block;
  x.largest[x.capacity + s] = block_size(block);
  std::vector<std::uint32_t>& slots = x.slots_of_size[block_size(block)];
  if (slots.empty()) x.sizes_in_use.push_back(&slots);
  slots.push_back(s);
}

// Renumbers the slots still in use from 0, in the same order, with room for as many again.
void index_compact(ClassIndex& x) {
  std::vector<Word> kept;
  for (std::uint32_t s = 0; s < x.used; ++s)
    if (x.blocks[s] != 0) kept.push_back(x.blocks[s]);
  std::uint32_t capacity = std::max(x.capacity, CLASS_INDEX_FIRST_CAPACITY);
  while (kept.size() * 2 > capacity) capacity *= 2;
  x.capacity = capacity;
  x.largest.assign(2 * static_cast<std::size_t>(capacity), 0);
  x.blocks.assign(capacity, 0);
  x.slots_of_size.clear();
  x.sizes_in_use.clear();
  x.used = x.built = 0;
  for (Word b : kept) index_push_slot(x, b);
}

// A block joins the front of the rest of its list.
void index_push(ClassIndex& x, Word block) {
  if (x.used == x.capacity) index_compact(x);
  index_push_slot(x, block);
}

void index_remove(ClassIndex& x, std::uint32_t s) {
  x.blocks[s] = 0;
  std::uint32_t i = x.capacity + s;
  x.largest[i] = 0;
  for (i >>= 1; i >= 1; i >>= 1) x.largest[i] = std::max(x.largest[2 * i], x.largest[2 * i + 1]);
}

// The highest slot holding a block of at least `size` words (the tree is built).
std::int64_t index_last_at_least(const ClassIndex& x, Word size) {
  if (x.capacity == 0 || x.largest[1] < size) return NO_SLOT;
  std::uint32_t i = 1;
  while (i < x.capacity) i = x.largest[2 * i + 1] >= size ? 2 * i + 1 : 2 * i;
  return i - x.capacity;
}

// The lowest slot above s still in use: the block before slot s in the list (the tree is built).
std::int64_t index_next_above(const ClassIndex& x, std::uint32_t s) {
  for (std::uint32_t i = x.capacity + s; i > 1; i >>= 1) {
    if ((i & 1) == 0 && x.largest[i + 1] != 0) {
      i += 1;
      while (i < x.capacity) i = x.largest[2 * i] != 0 ? 2 * i : 2 * i + 1;
      return i - x.capacity;
    }
  }
  return NO_SLOT;
}

// The highest slot of a block of exactly `size` words.
std::int64_t index_last_of_size(ClassIndex& x, Word size) {
  auto found = x.slots_of_size.find(size);
  if (found == x.slots_of_size.end()) return NO_SLOT;
  std::vector<std::uint32_t>& slots = found->second;
  while (!slots.empty() && x.blocks[slots.back()] == 0) slots.pop_back();
  return slots.empty() ? NO_SLOT : slots.back();
}

// Takes the first block of class list `head` that fits n, in list order, off the list; 0 if
// none does.
Word class_take_first_fit(std::uint32_t head, std::uint32_t n) {
  Word first = S.free_lists[head];
  if (first == 0) return 0;
  ClassIndex& x = class_index[head];
  index_build(x);
  if (fits(block_size(first), n)) {
    S.free_words -= block_size(first);
    mark_taken(first, block_size(first));
    S.free_lists[head] = dag_base[first];
    // The rest's front block becomes the first.
    if (S.free_lists[head] != 0) index_remove(x, static_cast<std::uint32_t>(index_last_at_least(x, 1)));
    return first;
  }
  std::int64_t s = std::max(index_last_at_least(x, n + 3), index_last_of_size(x, n));
  if (s == NO_SLOT) return 0;
  std::uint32_t slot = static_cast<std::uint32_t>(s);
  std::int64_t before = index_next_above(x, slot);
  Word previous = before == NO_SLOT ? first : x.blocks[before];
  Word block = x.blocks[slot];
  dag_base[previous] = dag_base[block];
  index_remove(x, slot);
  S.free_words -= block_size(block);
  mark_taken(block, block_size(block));
  return block;
}

void reset_heap_state() {
  std::fill(std::begin(S.free_lists), std::end(S.free_lists), 0);
  S.free_words = 0;
  for (ClassIndex& x : class_index) index_clear(x);
  S.newest_segment = 0;
  S.heap_low = S.heap_high = 0;
  S.words_allocated = 0;
  S.heap_words = 0;
  S.current_generation = 1u << 24;
  for (std::uint32_t g = 0; g < GENERATION_COUNT; ++g)
    S.lowest_depth[g] = (g >= 1 && g <= 253) ? GENERATION_FRESH_DEPTH : 0;
  S.soft = false;
  storage_append_cache_clear();
  S.heap_end = HEAP_FIRST_INDEX;
  S.free_starts.assign(S.heap_end / 64 + 1, 0);
  S.free_singles.assign(S.heap_end / 64 + 1, 0);
  S.free_lists_released = false;
}

[[noreturn]] void storage_fault(const char* message) { system_error(message); }

inline Word make_header(Word tag, std::uint32_t n) { return tag | n | S.current_generation; }

inline Word segment_size(Word seg) { return dag_base[seg + 1]; }

// Cuts n words off the front of a free block of s words; the rest goes back to the free lists.
Dag dag_carve(Word block, std::uint64_t s, std::uint32_t n) {
  if (n >= 2 && n <= EXACT_FREE_LISTS && s >= 2ull * n + 3) {
    std::uint64_t k = std::min<std::uint64_t>(CARVE_MAX_PRESPLIT, (s - n - 3) / n);
    // Link the pre-split run in address order in front of the exact list.
    Word next = S.free_lists[n];
    for (std::uint64_t i = k; i >= 1; --i) {
      Word piece = block + static_cast<Word>(i * n);
      dag_base[piece] = next;
      dag_base[piece + 1] = n;
      mark_free(piece, n);
      next = piece;
    }
    S.free_lists[n] = next;
    S.free_words += k * n;
    Word rest = block + static_cast<Word>((k + 1) * n);
    dag_free(Dag(rest), static_cast<std::int32_t>(s - (k + 1) * n));
  } else if (s > n) {
    dag_free(Dag(block + n), static_cast<std::int32_t>(s - n));
  }
  return Dag(block);
}

Dag grow_heap(std::uint32_t n) {
  std::uint64_t m = (static_cast<std::uint64_t>(n) + HEAP_GROWTH_UNIT + 1) / HEAP_GROWTH_UNIT *
                    HEAP_GROWTH_UNIT;
  std::uint64_t start = S.heap_end;
  std::uint64_t limit = S.heap_ceiling != 0 ? S.heap_ceiling : REGION_MAX_WORDS - 1;
  bool refused = start + m > limit || (S.heap_limit != 0 && S.heap_words + m > S.heap_limit) ||
                 !commit_to(start + m);
  if (refused) {
    if (S.soft) return DAG_NULLREF;
    system_error(core_messages::out_of_heap);
  }
  Word first = static_cast<Word>(start);
  if (S.heap_low == 0 || first < S.heap_low) S.heap_low = first;
  if (start + m > S.heap_high) S.heap_high = static_cast<Word>(start + m);
  S.heap_words += m;
  S.heap_end = start + m;
  if (S.free_starts.size() < S.heap_end / 64 + 1) {
    std::size_t words = std::max<std::size_t>(S.heap_end / 64 + 1, S.free_starts.size() * 3 / 2);
    S.free_starts.resize(words, 0);
    S.free_singles.resize(words, 0);
  }
  Word seg = S.newest_segment;
  if (seg != 0 && static_cast<std::uint64_t>(seg) + segment_size(seg) == start) {
    dag_base[seg + 1] += static_cast<Word>(m);
    return dag_carve(first, m, n);
  }
  dag_base[first] = seg;
  dag_base[first + 1] = static_cast<Word>(m);
  S.newest_segment = first;
  return dag_carve(first + SEGMENT_HEADER_WORDS, m - SEGMENT_HEADER_WORDS, n);
}

// Append cache: a position, or -1.
int cache_position(Dag d) {
  for (std::uint32_t i = 0; i < APPEND_CACHE_SIZE; ++i)
    if (S.append_cache[i] == d) return static_cast<int>(i);
  return -1;
}

void cache_move_to_front(Dag d) {
  int pos = cache_position(d);
  std::uint32_t from = pos < 0 ? APPEND_CACHE_SIZE - 1 : static_cast<std::uint32_t>(pos);
  for (std::uint32_t i = from; i > 0; --i) S.append_cache[i] = S.append_cache[i - 1];
  S.append_cache[0] = d;
}

void copy_operands(Dag to, std::uint32_t to_pos, Dag from, std::uint32_t from_pos,
                   std::uint32_t count) {
  if (count) std::memmove(to.words() + to_pos, from.words() + from_pos, count * sizeof(Word));
}

void zero_operands(Dag d, std::uint32_t pos, std::uint32_t count) {
  if (count) std::memset(d.words() + pos, 0, count * sizeof(Word));
}

Dag append_words(Dag p, const Word* words, std::uint32_t count) {
  std::uint32_t len = p.length();
  int pos = cache_position(p);
  if (pos < 0 && len <= 6) {
    Dag grown = dag_extend(p, count);
    for (std::uint32_t i = 0; i < count; ++i) grown[len + i] = words[i];
    return grown;
  }
  std::uint32_t slack = 0;
  if (pos >= 0) {
    Word after = p[len];
    std::uint32_t s = after & HDR_LENGTH_MASK;
    if ((after & HDR_TYPE_MASK) == TAG_GARBAGE && 2 * s < len) slack = s;
  }
  if (slack < count) {
    std::uint32_t g = (len / 5) * 2 + 2;
    // Near the length limit, slack must not make a legal append fail.
    if (len + g > DAG_MAX_LENGTH && len + count <= DAG_MAX_LENGTH) g = DAG_MAX_LENGTH - len;
    p = dag_extend(p, g);
    slack = g;
  }
  for (std::uint32_t i = 0; i < count; ++i) p[len + i] = words[i];
  p.header() = (p.header() & ~HDR_LENGTH_MASK) | (len + count);
  dag_write_barrier(p);
  if (slack == count) {
    storage_append_cache_forget(p);
  } else {
    cache_move_to_front(p);
    p[len + count] = TAG_GARBAGE | (slack - count);
  }
  return p;
}

constexpr const char* TYPE_NAMES[] = {
    nullptr,   "INTNEG",  "INTPOS",  "RATIONAL", "FLOAT",    "STRING",  "NAME",    "TABLEREF",
    "DCOLON",  "CATENATE", "POWER",  "PROD",     "SERIES",   "SUM",     "FUNCTION", "UNEVAL",
    "EQUATION", "INEQUAT", "LESSEQ", "LESSTHAN", "AND",      "NOT",     "OR",      "EXPSEQ",
    "LIST",    "LOCAL",   "PARAM",   "LEXICAL",  "PROC",     "RANGE",   "SET",     "TABLE",
    "HFARRAY", "ASSIGN",  "FOR",     "IF",       "READ",     "SAVE",    "STATSEQ", "STOP",
    "HASH",    "HASHTAB", "GARBAGE", "FOREIGN",  "CONTROL",  "PROMPT",  "DEBUG",
};
constexpr std::uint32_t TYPE_COUNT = 46;
static_assert(sizeof(TYPE_NAMES) / sizeof(TYPE_NAMES[0]) == TYPE_COUNT + 1);

// Covers words with GARBAGE headers, splitting where one header cannot count them all.
void cover_with_garbage(Word block, std::uint64_t words) {
  while (words > 0) {
    std::uint32_t piece = static_cast<std::uint32_t>(std::min<std::uint64_t>(words, DAG_MAX_LENGTH));
    dag_base[block] = TAG_GARBAGE | piece;
    block += piece;
    words -= piece;
  }
}

}  // namespace

std::uint32_t storage_free_list_head_of(std::uint32_t n) {
  if (n <= EXACT_FREE_LISTS) return n;
  if (n <= 17) return 10;
  if (n <= 33) return 11;
  if (n <= 139) return 12;
  return 13;
}

void storage_init() {
  if (dag_base != nullptr) return;
  reserve_region();
  reset_heap_state();
}

void storage_reset_empty() {
  storage_init();
  reset_heap_state();
  S.heap_limit = 0;
  NULL_DAG = DAG_NULLREF;
}

void storage_set_heap_limit(std::uint64_t words) { S.heap_limit = words; }

namespace {

Dag alloc_from_classes(std::uint32_t n);

// dag_alloc for n >= 1. The exact free lists serve nearly every request, so that much is inline
// in the constructors; the rest is out of line.
inline Dag alloc_block(std::uint32_t n) {
  S.words_allocated += n;
  std::uint32_t generation = S.current_generation >> 24;
  std::int32_t depth = error_current_frame->depth;
  if (depth < S.lowest_depth[generation]) S.lowest_depth[generation] = depth;
  if (n <= EXACT_FREE_LISTS) {
    Word block = S.free_lists[n];
    if (block != 0) {
      S.free_lists[n] = dag_base[block];
      S.free_words -= n;
      mark_taken(block, n);
      return Dag(block);
    }
  }
  return alloc_from_classes(n);
}

[[gnu::noinline]] Dag alloc_from_classes(std::uint32_t n) {
  if (n > DAG_MAX_LENGTH) {
    if (S.soft) return DAG_NULLREF;
    kernel_error(core_messages::object_too_large);
  }
  // Blocks one or two words too large are passed over: their remainder could not hold a
  // free block's link and size.
  for (std::uint32_t head = std::max(storage_free_list_head_of(n), EXACT_FREE_LISTS + 1);
       head <= FREE_LIST_HEADS; ++head) {
    if (Word block = class_take_first_fit(head, n)) {
      Word size = block_size(block);
      return size == n ? Dag(block) : dag_carve(block, size, n);
    }
  }
  return grow_heap(n);
}

}  // namespace

Dag dag_alloc(std::uint32_t n) { return alloc_block(n == 0 ? 1 : n); }

void dag_free(Dag block, std::int32_t n) {
  if (n < 1) return;
  Word b = block.ref;
  if (b < HEAP_FIRST_INDEX || static_cast<std::uint64_t>(b) + static_cast<std::uint32_t>(n) > S.heap_end)
    storage_fault(MSG_BAD_BLOCK);
  storage_append_cache_forget(block);
  // A remembered old DAG that is given back must not be traced as one by the next collection.
  if ((dag_base[b] >> 24) == S.old_generation) S.freed_old_dags.push_back(b);
  std::uint32_t size = static_cast<std::uint32_t>(n);
  S.free_words += size;
  mark_free(b, size);
  if (size <= EXACT_FREE_LISTS) {
    dag_base[b] = S.free_lists[size];
    if (size > 1) dag_base[b + 1] = size;  // for walks over the heap; the list needs no size
    S.free_lists[size] = b;
    return;
  }
  dag_base[b + 1] = size;
  std::uint32_t head = storage_free_list_head_of(size);
  Word first = S.free_lists[head];
  if (first != 0 && dag_base[first + 1] < size) {
    dag_base[b] = dag_base[first];
    dag_base[first] = b;
    index_push(class_index[head], b);
  } else {
    dag_base[b] = first;
    S.free_lists[head] = b;
    if (first != 0) index_push(class_index[head], first);
  }
}

Dag dag_alloc_raw(std::uint32_t n) {
  Dag d = alloc_block(n == 0 ? 1 : n);
  d.header() = S.current_generation;
  return d;
}

Dag new_dag1(Word tag) {
  Dag d = alloc_block(1);
  d[0] = make_header(tag, 1);
  return d;
}

Dag new_dag2(Word tag, Word a1) {
  Dag d = alloc_block(2);
  d[0] = make_header(tag, 2);
  d[1] = a1;
  return d;
}

Dag new_dag3(Word tag, Word a1, Word a2) {
  Dag d = alloc_block(3);
  d[0] = make_header(tag, 3);
  d[1] = a1;
  d[2] = a2;
  return d;
}

Dag new_dag4(Word tag, Word a1, Word a2, Word a3) {
  Dag d = alloc_block(4);
  d[0] = make_header(tag, 4);
  d[1] = a1;
  d[2] = a2;
  d[3] = a3;
  return d;
}

Dag new_dag5(Word tag, Word a1, Word a2, Word a3, Word a4) {
  Dag d = alloc_block(5);
  d[0] = make_header(tag, 5);
  d[1] = a1;
  d[2] = a2;
  d[3] = a3;
  d[4] = a4;
  return d;
}

Dag new_dag6(Word tag, Word a1, Word a2, Word a3, Word a4, Word a5) {
  Dag d = alloc_block(6);
  d[0] = make_header(tag, 6);
  d[1] = a1;
  d[2] = a2;
  d[3] = a3;
  d[4] = a4;
  d[5] = a5;
  return d;
}

Dag new_dag7(Word tag, Word a1, Word a2, Word a3, Word a4, Word a5, Word a6) {
  Dag d = alloc_block(7);
  d[0] = make_header(tag, 7);
  d[1] = a1;
  d[2] = a2;
  d[3] = a3;
  d[4] = a4;
  d[5] = a5;
  d[6] = a6;
  return d;
}

Dag new_dag8(Word tag, Word a1, Word a2, Word a3, Word a4, Word a5, Word a6, Word a7) {
  Dag d = alloc_block(8);
  d[0] = make_header(tag, 8);
  d[1] = a1;
  d[2] = a2;
  d[3] = a3;
  d[4] = a4;
  d[5] = a5;
  d[6] = a6;
  d[7] = a7;
  return d;
}

Dag new_dag9(Word tag, Word a1, Word a2, Word a3, Word a4, Word a5, Word a6, Word a7, Word a8) {
  Dag d = alloc_block(9);
  d[0] = make_header(tag, 9);
  d[1] = a1;
  d[2] = a2;
  d[3] = a3;
  d[4] = a4;
  d[5] = a5;
  d[6] = a6;
  d[7] = a7;
  d[8] = a8;
  return d;
}

Dag new_dag_untyped(std::uint32_t n) {
  if (n == 0) n = 1;
  Dag d = dag_alloc(n);
  d[0] = make_header(0, n);
  zero_operands(d, 1, n - 1);
  return d;
}

Dag new_dag_zeroed(std::uint32_t n, Word tag) {
  if (n == 0) n = 1;
  Dag d;
  if (tag == TAG_FOREIGN) {
    S.soft = true;
    d = dag_alloc(n);  // soft: never raises
    S.soft = false;
    if (!d) return DAG_NULLREF;
  } else {
    d = dag_alloc(n);
  }
  d[0] = make_header(tag, n);
  zero_operands(d, 1, n - 1);
  return d;
}

Dag new_dag_in_block(std::uint32_t n, Word tag, std::uint32_t block_words) {
  if (n == 0) n = 1;
  if (block_words <= n) return new_dag_zeroed(n, tag);
  Dag d = dag_alloc(block_words);
  d[0] = make_header(tag, n);
  zero_operands(d, 1, n - 1);
  Dag rest(d.ref + n);
  rest[0] = make_header(TAG_FOREIGN, block_words - n);
  return d;
}

Dag new_dag_first2(std::uint32_t n, Word tag, Word a1, Word a2) {
  if (n < 3) storage_fault(MSG_BAD_RANGE);
  Dag d = new_dag_zeroed(n, tag);
  d[1] = a1;
  d[2] = a2;
  return d;
}

Dag new_dag_first4(std::uint32_t n, Word tag, Word a1, Word a2, Word a3, Word a4) {
  if (n < 5) storage_fault(MSG_BAD_RANGE);
  Dag d = new_dag_zeroed(n, tag);
  d[1] = a1;
  d[2] = a2;
  d[3] = a3;
  d[4] = a4;
  return d;
}

Dag dag_copy(Dag d) {
  std::uint32_t len = d.length();
  Dag copy = dag_alloc(len);
  copy[0] = make_header(d.tag(), len);
  copy_operands(copy, 1, d, 1, len - 1);
  return copy;
}

void dag_overwrite(Dag dest, Dag src) {
  std::uint32_t len = src.length();
  if (dest.length() < len) storage_fault(MSG_BAD_RANGE);
  storage_append_cache_forget(dest);
  copy_operands(dest, 1, src, 1, len - 1);
  dest.header() = (dest.header() & (HDR_SIMPLIFIED | HDR_GENERATION_MASK)) | src.shape();
  dag_write_barrier(dest);
}

Dag dag_extend(Dag d, std::uint32_t k) {
  if (k == 0) return d;
  std::uint32_t len = d.length();
  std::uint32_t new_len = dag_checked_length(static_cast<std::uint64_t>(len) + k);
  Dag copy = dag_alloc(new_len);
  copy[0] = make_header(d.tag(), new_len);
  copy_operands(copy, 1, d, 1, len - 1);
  zero_operands(copy, len, k);
  dag_free(d, static_cast<std::int32_t>(len));
  gc_root_moved(d, copy);  // a collector root on the old copy follows it
  return copy;
}

Dag dag_insert_gap(Dag d, std::uint32_t k, std::uint32_t n) {
  std::uint32_t len = d.length();
  if (k >= len) storage_fault(MSG_BAD_RANGE);
  std::uint32_t new_len = dag_checked_length(static_cast<std::uint64_t>(len) + n);
  Dag copy = dag_alloc(new_len);
  copy[0] = make_header(d.tag(), new_len);
  copy_operands(copy, 1, d, 1, k);
  zero_operands(copy, k + 1, n);
  copy_operands(copy, k + 1 + n, d, k + 1, len - 1 - k);
  return copy;
}

Dag dag_copy_without(Dag d, std::uint32_t k, std::uint32_t n) {
  std::uint32_t len = d.length();
  if (k < 1 || k > len || n > len - k) storage_fault(MSG_BAD_RANGE);
  std::uint32_t new_len = len - n;
  Dag copy = dag_alloc(new_len);
  copy[0] = make_header(d.tag(), new_len);
  copy_operands(copy, 1, d, 1, k - 1);
  copy_operands(copy, k, d, k + n, len - k - n);
  return copy;
}

Dag dag_slice(Dag d, std::uint32_t k, std::uint32_t n) {
  std::uint32_t len = d.length();
  if (k < 1 || k > len || n > len - k) storage_fault(MSG_BAD_RANGE);
  Dag copy = dag_alloc(n + 1);
  copy[0] = make_header(d.tag(), n + 1);
  copy_operands(copy, 1, d, k, n);
  return copy;
}

void dag_delete_words(Dag d, std::uint32_t k, std::uint32_t n) {
  std::uint32_t len = d.length();
  if (k < 1 || k > len || n > len - k) storage_fault(MSG_BAD_RANGE);
  if (n == 0) return;
  storage_append_cache_forget(d);
  copy_operands(d, k, d, k + n, len - k - n);
  std::uint32_t new_len = len - n;
  d.header() = make_header(d.tag(), new_len);
  dag_free(Dag(d.ref + new_len), static_cast<std::int32_t>(n));
}

void dag_delete_word(Dag d, std::uint32_t k) { dag_delete_words(d, k, 1); }
void dag_delete_pair(Dag d, std::uint32_t k) { dag_delete_words(d, k, 2); }

void dag_shrink(Dag d, std::uint32_t old_length, std::uint32_t new_length) {
  if (new_length < 1 || new_length > old_length || old_length > DAG_MAX_LENGTH)
    storage_fault(MSG_BAD_RANGE);
  storage_append_cache_forget(d);
  d.header() = (d.header() & ~HDR_LENGTH_MASK) | new_length;
  dag_free(Dag(d.ref + new_length), static_cast<std::int32_t>(old_length - new_length));
}

Dag dag_append(Dag d, Word w) { return append_words(d, &w, 1); }

Dag dag_append2(Dag d, Word w1, Word w2) {
  Word words[2] = {w1, w2};
  return append_words(d, words, 2);
}

namespace {

constexpr std::size_t REMEMBERED_RECENT = 4;

// A loop that stores into the same old DAGs without allocating would grow the lists without end:
// duplicates go once a list has doubled and has outgrown twice the words allocated since the
// last collection (below that, the next collection comes before the list matters).
template <std::size_t Width>
void drop_duplicates(std::vector<Word>& list, std::size_t& kept) {
  if (list.size() < REMEMBERED_DEDUP_MIN || list.size() < 2 * kept) return;
  std::uint64_t since = S.words_allocated > S.words_allocated_at_collection
                            ? S.words_allocated - S.words_allocated_at_collection
                            : 0;
  if (list.size() < 2 * since) return;
  std::vector<std::array<Word, Width>> items(list.size() / Width);
  std::memcpy(items.data(), list.data(), items.size() * Width * sizeof(Word));
  std::sort(items.begin(), items.end());
  items.erase(std::unique(items.begin(), items.end()), items.end());
  list.assign(items.size() * Width, 0);
  std::memcpy(list.data(), items.data(), list.size() * sizeof(Word));
  kept = list.size();
}

}  // namespace

void storage_remember(Dag d) {
  // A loop stores into the same few old DAGs at every step: those just noted are not noted again.
  const std::vector<Word>& list = S.remembered_dags;
  for (std::size_t i = list.size(), seen = 0; i > 0 && seen < REMEMBERED_RECENT; --i, ++seen)
    if (list[i - 1] == d.ref) return;
  S.remembered_dags.push_back(d.ref);
  drop_duplicates<1>(S.remembered_dags, S.remembered_dags_kept);
}

void storage_remember_bucket(Dag table, std::uint32_t bucket, std::uint32_t offset) {
  S.remembered_buckets.push_back(table.ref);
  S.remembered_buckets.push_back(bucket);
  S.remembered_buckets.push_back(offset);
  drop_duplicates<3>(S.remembered_buckets, S.remembered_buckets_kept);
}

void storage_append_cache_clear() {
  std::fill(std::begin(S.append_cache), std::end(S.append_cache), DAG_NULLREF);
}

void storage_append_cache_forget(Dag d) {
  int pos = cache_position(d);
  if (pos < 0) return;
  for (std::uint32_t i = static_cast<std::uint32_t>(pos); i + 1 < APPEND_CACHE_SIZE; ++i)
    S.append_cache[i] = S.append_cache[i + 1];
  S.append_cache[APPEND_CACHE_SIZE - 1] = DAG_NULLREF;
}

const char* dag_type_name(Word type_or_tag) {
  Word id = type_or_tag > DAG_MAX_LENGTH ? type_or_tag >> 17 : type_or_tag;
  return id >= 1 && id <= TYPE_COUNT ? TYPE_NAMES[id] : nullptr;
}

std::uint32_t type_id_of_name(const char* text) {
  if (text != nullptr)
    for (std::uint32_t id = 1; id <= TYPE_COUNT; ++id)
      if (std::strcmp(TYPE_NAMES[id], text) == 0) return id;
  kernel_error("unknown data structure label");
}

Word dag_fresh_header(Word tag, std::uint32_t length) { return make_header(tag, length); }

Word* foreign_alloc(std::size_t n) {
  if (n >= DAG_MAX_LENGTH) return nullptr;
  Dag d = new_dag_zeroed(static_cast<std::uint32_t>(n + 1), TAG_FOREIGN);
  return d ? d.words() + 1 : nullptr;
}

void foreign_free(Word* block) {
  if (block == nullptr) return;
  std::ptrdiff_t index = block - dag_base - 1;
  if (index < HEAP_FIRST_INDEX || static_cast<std::uint64_t>(index) >= S.heap_end)
    storage_fault(MSG_BAD_BLOCK);
  Dag d(static_cast<Word>(index));
  if (d.tag() != TAG_FOREIGN) storage_fault(MSG_BAD_BLOCK);
  dag_free(d, static_cast<std::int32_t>(d.length()));
}

// ---- Heap walker ----

namespace {

bool walk_failure(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

}  // namespace

bool storage_heap_walk(HeapVisitor visit, void* context, std::string* why) {
  if (dag_base == nullptr) return true;
  std::unordered_map<Word, std::uint64_t> free_blocks;
  for (std::uint32_t head = 1; head <= FREE_LIST_HEADS; ++head) {
    std::uint64_t steps = 0;
    for (Word b = S.free_lists[head]; b != 0; b = dag_base[b]) {
      if (b < HEAP_FIRST_INDEX || b >= S.heap_end)
        return walk_failure(why, "free block outside the heap on list " + std::to_string(head));
      std::uint64_t size = head <= EXACT_FREE_LISTS ? head : dag_base[b + 1];
      if (storage_free_list_head_of(static_cast<std::uint32_t>(std::min<std::uint64_t>(size, 1u << 31))) != head)
        return walk_failure(why, "free block of " + std::to_string(size) + " words on list " +
                                     std::to_string(head));
      if (!free_blocks.emplace(b, size).second || ++steps > S.heap_words)
        return walk_failure(why, "free block listed twice at " + std::to_string(b));
    }
  }
  std::uint64_t free_seen = 0;
  for (Word seg = S.newest_segment; seg != 0; seg = dag_base[seg]) {
    std::uint64_t end = static_cast<std::uint64_t>(seg) + segment_size(seg);
    std::uint64_t pos = seg + SEGMENT_HEADER_WORDS;
    while (pos < end) {
      Word at = static_cast<Word>(pos);
      HeapBlock block{Dag(at), 0, false};
      auto found = free_blocks.find(at);
      std::uint64_t words;
      std::uint32_t marked = storage_free_block_words(at);
      if (found != free_blocks.end()) {
        words = found->second;
        block.free = true;
        ++free_seen;
        if (marked != words)
          return walk_failure(why, "free block at " + std::to_string(at) + " marked as " +
                                       std::to_string(marked) + " words");
      } else if (marked != 0) {
        // Between a collection's emptying of the lists and its sweep, free blocks are on none.
        if (!S.free_lists_released)
          return walk_failure(why, "block at " + std::to_string(at) + " marked free, on no list");
        words = marked;
        block.free = true;
      } else {
        Word header = dag_base[at];
        words = header & HDR_LENGTH_MASK;
        std::uint32_t type = (header >> 17) & 0x3f;
        if (words == 0 || type > TYPE_COUNT)
          return walk_failure(why, "bad header " + std::to_string(header) + " at " +
                                       std::to_string(at));
      }
      if (pos + words > end)
        return walk_failure(why, "block at " + std::to_string(at) + " runs past its segment");
      block.words = static_cast<std::uint32_t>(std::min<std::uint64_t>(words, UINT32_MAX));
      if (visit) visit(block, context);
      pos += words;
    }
  }
  if (free_seen != free_blocks.size())
    return walk_failure(why, "a free block does not start a block of any segment");
  std::uint64_t listed = 0, singles = 0;
  for (const auto& [at, words] : free_blocks) {
    listed += words;
    singles += words == 1;
  }
  if (!S.free_lists_released) {
    // A mark left inside a block would make the next collection's walk misread the heap.
    std::uint64_t marks = 0, single_marks = 0;
    for (std::uint64_t w : S.free_starts) marks += static_cast<std::uint64_t>(__builtin_popcountll(w));
    for (std::uint64_t w : S.free_singles) single_marks += static_cast<std::uint64_t>(__builtin_popcountll(w));
    if (marks != free_blocks.size() || single_marks != singles)
      return walk_failure(why, "free marks " + std::to_string(marks) + " for " +
                                   std::to_string(free_blocks.size()) + " free blocks");
  }
  if (listed != S.free_words)
    return walk_failure(why, "free words counted " + std::to_string(S.free_words) + ", listed " +
                                 std::to_string(listed));
  return true;
}

bool storage_heap_check(std::string* why) { return storage_heap_walk(nullptr, nullptr, why); }

std::uint32_t storage_free_list_length(std::uint32_t head) {
  if (head < 1 || head > FREE_LIST_HEADS) return 0;
  std::uint32_t count = 0;
  for (Word b = S.free_lists[head]; b != 0; b = dag_base[b]) ++count;
  return count;
}

void storage_free_lists_discard() {
  for (std::uint32_t head = 1; head <= FREE_LIST_HEADS; ++head) {
    Word b = S.free_lists[head];
    while (b != 0) {
      Word next = dag_base[b];
      mark_taken(b, head);
      cover_with_garbage(b, head <= EXACT_FREE_LISTS ? head : dag_base[b + 1]);
      b = next;
    }
    S.free_lists[head] = 0;
    index_clear(class_index[head]);
  }
  S.free_words = 0;
}

void storage_free_lists_release() {
  for (std::uint32_t head = 1; head <= FREE_LIST_HEADS; ++head) {
    S.free_lists[head] = 0;
    index_clear(class_index[head]);
  }
  S.free_words = 0;
  S.free_lists_released = true;
}

void storage_free_block_taken(Word at) { mark_taken(at, 1); }

void storage_free_lists_rebuilt() { S.free_lists_released = false; }
