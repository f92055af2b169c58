// The garbage collector: mark and sweep over the heap segments, made generational by evaluation
// depth, with weak unique tables, a weak simplification table and weak system remember tables.
#include "kernel/gc/collector.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kernel/core/dag_refs.h"
#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/core/storage.h"
#include "kernel/core/util.h"
#include "kernel/eval/eval.h"
#include "kernel/hfloat/hfarray.h"
#include "kernel/io/mformat.h"
#include "kernel/kopts/kopts.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/longmul.h"
#include "kernel/simpl/simplify.h"
#include "kernel/struct/struct.h"
#include "kernel/toplevel/services.h"

GcState gc_state;

namespace {

StorageState& S = storage_state;
GcState& C = gc_state;

// PROC operands: options and remember table.
constexpr std::uint32_t PROC_OPTIONS = 3;
constexpr std::uint32_t PROC_REMEMBER = 4;
constexpr std::uint32_t PROC_LENGTH = 9;
// Free runs are handed back in pieces whose size dag_free can take.
constexpr std::uint64_t FREE_RUN_PIECE_MAX = 1u << 30;

std::vector<Word> mark_stack;

inline bool in_heap(Word r) { return r >= HEAP_FIRST_INDEX && r < S.heap_end; }
inline bool generation_reached(std::uint32_t g) { return S.lowest_depth[g] != 0; }

inline void set_generation(Dag d, std::uint32_t g) {
  d.header() = (d.header() & ~HDR_GENERATION_MASK) | (g << 24);
}

void count_marked(Dag d) {
  std::uint32_t t = d.type();
  if (t < 1 || t > GC_STATISTICS_TYPES) return;
  ++C.statistics.marked_count[t];
  C.statistics.marked_words[t] += d.length();
}

inline bool is_hash(Word b) { return in_heap(b) && Dag(b).type() == HASH; }

Dag checked_bucket(Word b) {
  if (!is_hash(b)) system_error(gc_messages::bad_bucket);
  return Dag(b);
}

bool is_weak_table(Dag t) {
  return t == simpl_table || t == name_table_dag() || t == names_string_table_dag();
}

// Marking runs in two modes. What the names and the remembered stores reach becomes old data:
// it carries the mark until the next full collection and is not traced again before it. What
// only the C++ roots and the live generations reach is marked in a bitmap for this collection
// alone, because C++ code may still be filling it in without the write barrier.
bool marking_old = true;
std::vector<std::uint64_t> reached_now;  // the bitmap, one bit per heap word
#ifdef ORVEX_GC_VERIFY_BUILD
// The verifying build traces everything a full collection would, beside the real marking, and
// checks that the real marking reached all of it: a store into old data that missed the write
// barrier shows at the collection that would free what the old DAG still holds.
bool shadow_marking = false;
std::vector<std::uint64_t> shadow_reached;
std::vector<Word> shadow_parent;  // which DAG the queued one was found in, for the report
const std::vector<Dag>* shadow_weak_remember_tables = nullptr;
#endif
std::uint64_t words_made_old = 0;        // by this collection

inline bool reached_now_bit(Word r) { return (reached_now[r >> 6] >> (r & 63)) & 1; }
inline void set_reached_now(Word r) { reached_now[r >> 6] |= std::uint64_t{1} << (r & 63); }

// Reached by this collection or earlier ones: a live generation, old data, or the bitmap.
inline bool word_reached(Word r) {
  if (r == 0 || !in_heap(r)) return true;
  if (storage_free_block_words(r) != 0) return false;  // a stale reference to a freed block
  return generation_reached(dag_base[r] >> 24) || reached_now_bit(r);
}

// Marks a block in the current mode; false when it was marked already. Old data holds only old
// data (and what is outside the heap), so marking old passes through the live generations too.
bool mark_block(Dag d) {
#ifdef ORVEX_GC_VERIFY_BUILD
  if (shadow_marking) {
    std::uint64_t bit = std::uint64_t{1} << (d.ref & 63);
    if (shadow_reached[d.ref >> 6] & bit) return false;
    shadow_reached[d.ref >> 6] |= bit;
    return true;
  }
#endif
  if (marking_old) {
    std::uint32_t g = gc_generation_of(d);
    if (g == C.mark) return false;
    // C++ code may hold a DAG of a live generation on nothing but that generation: as old data
    // it stays kept while the generation lives, as a renewed one is.
    if (g >= 1 && g <= GC_GENERATIONS_MAX && generation_reached(g)) {
      S.old_dags_renewed.push_back(d.ref);
      S.old_dags_renewed.push_back(g);
    }
    set_generation(d, C.mark);
    words_made_old += d.length();
  } else {
    if (generation_reached(gc_generation_of(d)) || reached_now_bit(d.ref)) return false;
    set_reached_now(d.ref);
  }
  count_marked(d);
  return true;
}

Word tracing_now = 0;  // the DAG being traced

// Marks d and queues it for tracing, unless it needs neither.
void push(Word r) {
  if (r == 0 || !in_heap(r)) return;
  Dag d(r);
  // A free block has no header: to marking it is GARBAGE.
  Word tag = storage_free_block_words(r) != 0 ? TAG_GARBAGE : d.tag();
#ifdef ORVEX_GC_VERIFY_BUILD
  if (shadow_marking && tag == TAG_GARBAGE) {
    std::fprintf(stderr, "orvex: a %s holds a freed block\n", dag_type_name(Dag(tracing_now).tag()));
    std::abort();
  }
  if (shadow_marking && mark_block(d) && tag != TAG_FOREIGN) {
    mark_stack.push_back(r);
    shadow_parent.push_back(tracing_now);
  }
  if (shadow_marking) return;
#endif
  if (tag == TAG_GARBAGE || tag == TAG_FOREIGN) return;
  if (mark_block(d)) mark_stack.push_back(r);
}

// A bucket of a table that owns its keys: the bucket, its keys and its values.
void trace_bucket(Dag bucket) {
  mark_block(bucket);
  std::uint32_t blen = bucket.length();
  for (std::uint32_t k = 1; k + 1 < blen && bucket[k] != 0; k += 2) {
    push(bucket[k]);
    push(bucket[k + 1]);
  }
}

void trace_table(Dag t) {
  std::uint32_t len = t.length();
  bool weak = is_weak_table(t);
#ifdef ORVEX_GC_VERIFY_BUILD
  if (shadow_marking && (weak || std::find(shadow_weak_remember_tables->begin(),
                                           shadow_weak_remember_tables->end(),
                                           t) != shadow_weak_remember_tables->end()))
    return;
#endif
  for (std::uint32_t i = 1; i < len; ++i) {
    if (t[i] == 0) continue;
    Dag bucket = checked_bucket(t[i]);
    if (weak) {
      push(bucket.ref);  // a bucket traced as a HASH keeps its values, never its keys
      continue;
    }
    trace_bucket(bucket);
  }
}

// Marks what d references, by type.
void trace(Dag d) {
  std::uint32_t len = d.length();
  switch (dag_refs_of(d.type())) {
    case DagRefs::none:
      return;
    case DagRefs::operands:
      for (std::uint32_t i = 1; i < len; ++i) push(d[i]);
      return;
    case DagRefs::name:
    case DagRefs::string:
    case DagRefs::series:
      dag_for_each_ref_word(d, [d](std::uint32_t i) { push(d[i]); });
      return;
    case DagRefs::hfarray:
      // Large element storage is held outside the heap; small storage is a DAG of its own.
      if (len > HFARRAY_COUNT && d[HFARRAY_COUNT] <= GC_HFARRAY_OWN_STORAGE &&
          d[HFARRAY_DATA] != 0)
        push(d[HFARRAY_DATA] - 1);
      return;
    case DagRefs::hash:
      // The keys of a HASH reached this way are the unique tables' hashes, or are marked by
      // trace_table for the tables that own them.
      for (std::uint32_t i = 1; i + 1 < len && d[i] != 0; i += 2) push(d[i + 1]);
      return;
    case DagRefs::hashtab:
      trace_table(d);
      return;
  }
}

void drain() {
  while (!mark_stack.empty()) {
    Word r = mark_stack.back();
    mark_stack.pop_back();
#ifdef ORVEX_GC_VERIFY_BUILD
    if (shadow_marking) {
      Word parent = shadow_parent.back();
      shadow_parent.pop_back();
      if (!word_reached(r)) {
        std::fprintf(stderr, "orvex: a %s kept by a %s would be freed\n",
                     dag_type_name(Dag(r).tag()), dag_type_name(parent ? Dag(parent).tag() : 0));
        std::abort();
      }
    }
#endif
    tracing_now = r;
    trace(Dag(r));
  }
  tracing_now = 0;
}

void mark_now(Dag d) {
  push(d.ref);
  drain();
}

// ---- Walking the segments ----

// Calls visit(block, length) for every block of every segment, newest segment first, and
// visit_free(at, length) for each free block.
template <class Visit, class VisitFree, class SegmentEnd>
void walk_blocks(Visit visit, VisitFree visit_free, SegmentEnd segment_end) {
  for (Word seg = S.newest_segment; seg != 0; seg = dag_base[seg]) {
    std::uint64_t end = static_cast<std::uint64_t>(seg) + dag_base[seg + 1];
    std::uint64_t pos = seg + SEGMENT_HEADER_WORDS;
    while (pos < end) {
      // Each header is found from the one before: fetching ahead keeps that chain in cache.
      if (pos + GC_WALK_PREFETCH_WORDS < end)
        __builtin_prefetch(dag_base + pos + GC_WALK_PREFETCH_WORDS);
      Dag block(static_cast<Word>(pos));
      if (std::uint32_t free = storage_free_block_words(block.ref)) {
        if (pos + free > end) system_error(gc_messages::bad_block);
        visit_free(block.ref, free);
        pos += free;
        continue;
      }
      std::uint32_t len = block.length();
      if (len == 0 || block.type() > GC_STATISTICS_TYPES || pos + len > end)
        system_error(gc_messages::bad_block);
      visit(block, len);
      pos += len;
    }
    segment_end();
  }
}

// ---- Pairs of buckets ----

// Removes the pairs that keep() refuses: the bucket's last pair in use takes the place of a
// removed one and is examined next.
template <class Keep>
void prune_bucket(Dag bucket, std::uint32_t from, Keep keep) {
  std::int64_t len = bucket.length();
  std::int64_t last = -1;
  for (std::int64_t i = 1; i + 1 < len && bucket[static_cast<std::uint32_t>(i)] != 0; i += 2)
    last = i;
  std::int64_t i = from;
  while (i <= last) {
    std::uint32_t at = static_cast<std::uint32_t>(i);
    if (keep(bucket[at], bucket[at + 1])) {
      i += 2;
      continue;
    }
    std::uint32_t from = static_cast<std::uint32_t>(last);
    bucket[at] = bucket[from];
    bucket[at + 1] = bucket[from + 1];
    bucket[from] = 0;
    bucket[from + 1] = 0;
    last -= 2;
  }
}

template <class Visit>
void for_each_bucket(Dag table, Visit visit) {
  std::uint32_t len = table.length();
  for (std::uint32_t i = 1; i < len; ++i)
    if (table[i] != 0) visit(checked_bucket(table[i]));
}

bool table_has_pairs(Dag table) {
  bool any = false;
  for_each_bucket(table, [&](Dag bucket) {
    if (bucket.length() > 2 && bucket[1] != 0) any = true;
  });
  return any;
}

// ---- Renumbering of the live generations ----

struct Renumbering {
  std::uint32_t number[GENERATION_COUNT] = {};  // 0: not live
  std::int32_t lowest[GENERATION_COUNT] = {};
  std::int32_t shallowest[GENERATION_COUNT] = {};
};

// The live generations up to G get consecutive numbers; neighbours with the same depths share
// one. Beyond 128 numbers, the two neighbours whose lowest depths differ least are merged.
void plan_renumbering(Renumbering& plan, std::uint32_t G) {
  std::uint32_t prev = 0;
  std::uint32_t n = 0;
  for (std::uint32_t g = 1; g <= G; ++g) {
    if (!generation_reached(g)) continue;
    plan.lowest[g] = S.lowest_depth[g];
    plan.shallowest[g] = C.shallowest_depth[g];
    if (prev != 0 && plan.lowest[g] == plan.lowest[prev] &&
        plan.shallowest[g] == plan.shallowest[prev])
      plan.number[g] = n;
    else
      plan.number[g] = ++n;
    prev = g;
  }
  if (n > GC_RENUMBER_MAX) {
    std::uint32_t best_p = 0, best_g = 0;
    std::int64_t best_diff = 0;
    prev = 0;
    for (std::uint32_t g = 1; g <= G; ++g) {
      if (plan.number[g] == 0) continue;
      if (prev != 0 && plan.number[prev] != plan.number[g]) {
        std::int64_t diff = std::llabs(static_cast<std::int64_t>(plan.lowest[prev]) -
                                       static_cast<std::int64_t>(plan.lowest[g]));
        if (best_g == 0 || diff < best_diff ||
            (diff == best_diff && plan.lowest[prev] > plan.lowest[best_p])) {
          best_p = prev;
          best_g = g;
          best_diff = diff;
        }
      }
      prev = g;
    }
    plan.lowest[best_g] = std::min(plan.lowest[best_p], plan.lowest[best_g]);
    plan.shallowest[best_g] = std::min(plan.shallowest[best_p], plan.shallowest[best_g]);
    for (std::uint32_t g = best_g; g <= G; ++g)
      if (plan.number[g] != 0) --plan.number[g];
  }
}

// The depth tables follow the new numbers; numbers above the last one start fresh.
void apply_renumbering(const Renumbering& plan, std::uint32_t G) {
  std::uint32_t new_G = plan.number[G];
  std::int32_t lowest[GENERATION_COUNT];
  std::int32_t shallowest[GENERATION_COUNT];
  std::fill(std::begin(lowest), std::end(lowest), GENERATION_FRESH_DEPTH);
  std::fill(std::begin(shallowest), std::end(shallowest), GENERATION_FRESH_DEPTH);
  for (std::uint32_t g = 1; g <= G; ++g) {
    std::uint32_t k = plan.number[g];
    if (k == 0) continue;
    lowest[k] = std::min(lowest[k], plan.lowest[g]);
    shallowest[k] = std::min(shallowest[k], plan.shallowest[g]);
  }
  for (std::uint32_t k = 1; k <= GC_GENERATIONS_MAX; ++k) {
    S.lowest_depth[k] = lowest[k];
    C.shallowest_depth[k] = shallowest[k];
  }
  S.lowest_depth[0] = 0;
  S.current_generation = new_G << 24;
}

// ---- The steps of a collection ----

Dag name_or_null(const char* text) {
  HashPair p = names_find_name(text);
  return p == HASH_ABSENT ? Dag() : Dag(hashpair_value(p));
}

bool has_option(Dag options, Dag a, Dag b) {
  if (!options || !in_heap(options.ref) || options.type() != EXPSEQ) return false;
  std::uint32_t len = options.length();
  for (std::uint32_t i = 1; i < len; ++i) {
    Word w = options[i];
    if (w != 0 && (w == a.ref || w == b.ref)) return true;
  }
  return false;
}

// System procedures' remember tables are weak: the first 100 found are set aside (given the
// mark so that marking does not enter them); the rest are dropped.
std::vector<Dag> take_weak_remember_tables() {
  std::vector<Dag> taken;
  Dag names = name_table_dag();
  if (!names) return taken;
  Dag system_name = name_or_null("system"), builtin_name = name_or_null("builtin");
  Dag readlib_name = name_or_null("readlib");
  if (!system_name && !builtin_name) return taken;
  for_each_bucket(names, [&](Dag bucket) {
    std::uint32_t blen = bucket.length();
    for (std::uint32_t k = 1; k + 1 < blen && bucket[k] != 0; k += 2) {
      Dag name(bucket[k + 1]);
      if (!in_heap(name.ref) || name.type() != NAME || name == readlib_name) continue;
      Dag proc = name.op(1);
      if (!proc || !in_heap(proc.ref) || proc.type() != PROC || proc.length() < PROC_LENGTH)
        continue;
      Dag table = proc.op(PROC_REMEMBER);
      if (!table || !in_heap(table.ref) || table.type() != HASHTAB) continue;
      // Already taken through another name (old tables carry the mark before they are taken).
      if (std::find(taken.begin(), taken.end(), table) != taken.end()) continue;
      if (!has_option(proc.op(PROC_OPTIONS), system_name, builtin_name)) continue;
      if (!table_has_pairs(table)) continue;
      if (taken.size() < GC_WEAK_REMEMBER_MAX) {
        if (gc_generation_of(table) != C.mark) words_made_old += table.length();
        set_generation(table, C.mark);
        taken.push_back(table);
      } else {
        proc.set_op(PROC_REMEMBER, NULL_DAG);
      }
    }
  });
  return taken;
}

struct MarkingRoots {
  MarkingRoots() { gc_set_root_marker([](Dag d) { mark_now(d); }); }
  ~MarkingRoots() { gc_set_root_marker(nullptr); }
};

// Names that carry a value or attributes, with what they carry (an old name may have been given
// a new value since it was traced), and the kernel's constant objects: they become old data.
void mark_names_and_constants() {
  marking_old = true;
  std::uint32_t count = 0;
  const Dag* shared = integer_shared_objects(&count);
  for (std::uint32_t k = 0; shared && k < count; ++k) mark_now(shared[k]);
  for (Dag d : {NULL_DAG, simpl_imaginary_unit, simpl_one_half, simpl_name_infinity, simpl_name_FAIL, simpl_name_row,
                simpl_name_column, error_lasterror_name})
    mark_now(d);
  // Kept ready so that reporting an exhausted heap needs no memory.
  mark_now(name_or_null("ran out of memory"));
  if (Dag names = name_table_dag()) {
    for_each_bucket(names, [](Dag bucket) {
      std::uint32_t blen = bucket.length();
      for (std::uint32_t k = 1; k + 1 < blen && bucket[k] != 0; k += 2) {
        Dag name(bucket[k + 1]);
        if (!in_heap(name.ref) || name.type() != NAME || name.length() < 3) continue;
        if (name[1] != 0 || (name[2] != 0 && name[2] != NULL_DAG.ref)) {
          push(name.ref);
          push(name[1]);
          push(name[2]);
          drain();
        }
      }
    });
  }
}

// Old DAGs stored into since the last collection: what they hold now becomes old data too. The
// weak tables and the remember tables set aside are pruned instead.
void mark_remembered_stores(const std::vector<Dag>& weak_remember_tables) {
  marking_old = true;
  std::vector<Word>& freed = S.freed_old_dags;
  std::sort(freed.begin(), freed.end());
  auto given_back = [&freed](Word r) { return std::binary_search(freed.begin(), freed.end(), r); };
  for (Word r : S.remembered_dags) {
    if (!in_heap(r) || given_back(r) || gc_generation_of(Dag(r)) != C.mark) continue;
    Dag d(r);
    if (d.type() == HASHTAB && is_weak_table(d)) continue;
    trace(d);
    drain();
  }
  // The other pairs of an old bucket hold old data (a copy made by growth keeps every pair at its
  // offset, and a removal notes the pair it moves), so only the pair stored is traced.
  const std::vector<Word>& stored = S.remembered_buckets;
  for (std::size_t i = 0; i + 2 < stored.size(); i += 3) {
    Dag table(stored[i]);
    std::uint32_t operand = stored[i + 1];
    if (!in_heap(table.ref) || given_back(table.ref) || gc_generation_of(table) != C.mark ||
        table.type() != HASHTAB ||
        is_weak_table(table) || operand < 1 || operand >= table.length() || table[operand] == 0)
      continue;
    if (std::find(weak_remember_tables.begin(), weak_remember_tables.end(), table) !=
        weak_remember_tables.end())
      continue;
    Dag bucket = checked_bucket(table[operand]);
    std::uint32_t offset = stored[i + 2];
    if ((offset & 1) == 0 || offset + 1 >= bucket.length()) {
      trace_bucket(bucket);
    } else {
      mark_block(bucket);
      if (bucket[offset] != 0) {
        push(bucket[offset]);
        push(bucket[offset + 1]);
      }
    }
    drain();
  }
}

// Old DAGs that C++ code holds as if they were new (the simplifier found them equal to new ones):
// kept, as old data, while the generation they would have joined is live.
void mark_renewed_old_dags() {
  marking_old = true;
  const std::vector<Word>& renewed = S.old_dags_renewed;  // grows as marking goes: by index
  std::vector<Word>& freed = S.freed_old_dags;
  for (std::size_t i = 0; i + 1 < renewed.size(); i += 2) {
    Word r = renewed[i];
    std::uint32_t g = renewed[i + 1];
    if (g < 1 || g > GC_GENERATIONS_MAX || !generation_reached(g) || !in_heap(r) ||
        std::binary_search(freed.begin(), freed.end(), r))
      continue;
    push(r);
    drain();
  }
}

// After the renumbering: what is kept follows its generation's new number.
void renumber_renewed_old_dags(const Renumbering& plan, std::uint32_t G) {
  std::vector<Word>& renewed = S.old_dags_renewed;
  std::size_t kept = 0;
  for (std::size_t i = 0; i + 1 < renewed.size(); i += 2) {
    std::uint32_t g = renewed[i + 1];
    if (g < 1 || g > G || plan.number[g] == 0 || gc_generation_of(Dag(renewed[i])) != C.mark)
      continue;
    renewed[kept++] = renewed[i];
    renewed[kept++] = plan.number[g];
  }
  renewed.resize(kept);
}

// The roots held in C++ (handles, the root table, the evaluator's activations, the other layers'
// sources): marked for this collection only.
void mark_roots_in_cxx() {
  MarkingRoots scope;
  marking_old = false;
  struct_indets_cache_next_call();  // no slot may match a reused address
  mark_now(mformat_backref_table);
  mark_now(gc_root_table());
  mark_now(names_environment_strings_dag());
  gc_mark_root_handles();
  mark_now(integer_mul_scratch_object());
  mark_now(util_deep_copy_memo());
  eval_visit_roots(gc_mark);
  mformat_visit_pending(gc_mark);  // values of a .m file being read, assigned at its end
  gc_mark_root_sources();
}

// Objects of live generations are roots: what they reference survives. Each is marked with
// its generation byte cleared for the moment, so that tracing enters it once.
void mark_from_live_blocks() {
  marking_old = false;
  walk_blocks(
      [](Dag block, std::uint32_t) {
        Word header = block.header();
        std::uint32_t g = header >> 24;
        if (g < 1 || g > GC_GENERATIONS_MAX || !generation_reached(g)) return;
        Word tag = header & HDR_TYPE_MASK;
        if (tag == TAG_FOREIGN || tag == TAG_GARBAGE) return;
        block.header() = header & ~HDR_GENERATION_MASK;
        struct Restore {
          Dag block;
          Word header;
          ~Restore() { block.header() = header; }
        } restore{block, header};
        mark_now(block);
      },
      [](Word, std::uint32_t) {}, [] {});
}

void prune_remember_table(Dag table) {
  auto key_reached = [](Word key) {
    if (key == 0 || !in_heap(key)) return true;
    if (storage_free_block_words(key) != 0) return false;
    Dag k(key);
    if (k.type() != EXPSEQ) return word_reached(key);
    std::uint32_t len = k.length();
    for (std::uint32_t i = 1; i < len; ++i)
      if (!word_reached(k[i])) return false;
    return true;
  };
  marking_old = true;
  for_each_bucket(table, [&](Dag bucket) {
    prune_bucket(bucket, 1, [&](Word key, Word value) {
      return key_reached(key) && word_reached(value);
    });
    // The table is old data: so must be what it keeps.
    trace_bucket(bucket);
    drain();
  });
}

// Asks the memory for the headers that pruning the bucket b will read: they lie all over the
// heap, and waiting for each in turn is most of the cost of a large table.
void prefetch_bucket_values(Word b) {
  if (!is_hash(b)) return;
  Dag bucket(b);
  std::uint32_t blen = bucket.length();
  for (std::uint32_t k = 1; k + 1 < blen && bucket[k] != 0; k += 2)
    if (in_heap(bucket[k + 1])) __builtin_prefetch(dag_base + bucket[k + 1]);
}

// Buckets of the weak tables that kept a value which is not old data after the last collection:
// a partial collection decides them again, with the buckets stored into since.
// Pairs: a weak table and the operand of a bucket that kept a value which is not old data; by
// operand, since growth may move the bucket before the next collection looks at it again.
std::vector<Word> weak_buckets_undecided;

// What a collection prunes of one weak table: every bucket, or (a partial collection of an old
// table, whose other buckets hold old data only) the buckets listed.
struct WeakTablePlan {
  Dag table;
  bool whole = true;
  // Bucket operands and the offset of the first pair to decide in each, as operand << 32 | offset.
  std::vector<std::uint64_t> buckets;
};
inline std::uint32_t plan_operand(std::uint64_t entry) { return static_cast<std::uint32_t>(entry >> 32); }
inline std::uint32_t plan_offset(std::uint64_t entry) { return static_cast<std::uint32_t>(entry); }

WeakTablePlan plan_weak_table(Dag table, bool full) {
  WeakTablePlan plan;
  plan.table = table;
  if (!table || full || gc_generation_of(table) != C.mark) return plan;
  // Between collections pairs are only added to these tables (pruning alone removes), so the
  // pairs before the first one stored into hold old data. A table stored into more often than
  // it has buckets is pruned whole: that costs no more, and builds no list.
  const std::vector<Word>& stored = S.remembered_buckets;
  std::uint64_t stores = 0;
  for (std::size_t i = 0; i + 2 < stored.size(); i += 3) stores += stored[i] == table.ref;
  if (stores > WEAK_TABLE_STORES_PER_BUCKET * (table.length() - 1)) return plan;
  plan.whole = false;
  plan.buckets.reserve(stores + weak_buckets_undecided.size() / 2);
  auto take = [&](Word operand, Word offset) {
    if (operand >= 1 && operand < table.length() && table[operand] != 0)
      plan.buckets.push_back(std::uint64_t{operand} << 32 | ((offset & 1) ? offset : 1));
  };
  for (std::size_t i = 0; i + 2 < stored.size(); i += 3)
    if (stored[i] == table.ref) take(stored[i + 1], stored[i + 2]);
  for (std::size_t i = 0; i + 1 < weak_buckets_undecided.size(); i += 2)
    if (weak_buckets_undecided[i] == table.ref) take(weak_buckets_undecided[i + 1], 1);
  // A bucket listed more than once is pruned from each offset in turn: what one pass kept is
  // reached, so the union of the passes decides every pair from the smallest offset on.
  return plan;
}

// The buckets new since the last collection must not be traced as live data: their values are
// decided by pruning.
void set_aside_weak_buckets(const WeakTablePlan& plan, std::uint32_t mark) {
  if (!plan.table) return;
  set_generation(plan.table, mark);
  if (plan.whole)
    for_each_bucket(plan.table, [mark](Dag bucket) { set_generation(bucket, mark); });
  else
    for (std::uint64_t entry : plan.buckets)
      set_generation(checked_bucket(plan.table[plan_operand(entry)]), mark);
}

// Prunes the pairs of the bucket at `operand` from word `from` on; a bucket that keeps a value
// which is not old data is noted for the next collection.
void prune_weak_bucket(Dag table, std::uint32_t operand, std::uint32_t from,
                       std::vector<Word>& undecided) {
  Dag bucket = checked_bucket(table[operand]);
  prune_bucket(bucket, from, [](Word, Word value) { return word_reached(value); });
  std::uint32_t blen = bucket.length();
  for (std::uint32_t k = from; k + 1 < blen && bucket[k] != 0; k += 2) {
    Word value = bucket[k + 1];
    if (in_heap(value) && gc_generation_of(Dag(value)) != C.mark) {
      undecided.push_back(table.ref);
      undecided.push_back(operand);
      return;
    }
  }
}

void prune_weak_table(const WeakTablePlan& plan, std::vector<Word>& undecided) {
  Dag table = plan.table;
  if (!table) return;
  if (!plan.whole) {
    for (std::size_t i = 0; i < plan.buckets.size(); ++i) {
      if (i + GC_PREFETCH_BUCKETS_AHEAD < plan.buckets.size())
        prefetch_bucket_values(table[plan_operand(plan.buckets[i + GC_PREFETCH_BUCKETS_AHEAD])]);
      prune_weak_bucket(table, plan_operand(plan.buckets[i]), plan_offset(plan.buckets[i]), undecided);
    }
    return;
  }
  std::uint32_t len = table.length();
  for (std::uint32_t i = 1; i < len; ++i) {
    std::uint32_t ahead = i + GC_PREFETCH_BUCKETS_AHEAD;
    if (ahead < len) prefetch_bucket_values(table[ahead]);
    if (table[i] == 0) continue;
    prune_weak_bucket(table, i, 1, undecided);
  }
}

struct SweepRun {
  Word start = 0;
  std::uint64_t words = 0;
};

void free_run(SweepRun& run) {
  if (run.words == 0) return;
  C.statistics.words_returned += run.words;
  Word at = run.start;
  std::uint64_t left = run.words;
  while (left > 0) {
    std::uint64_t piece = std::min(left, FREE_RUN_PIECE_MAX);
    dag_free(Dag(at), static_cast<std::int32_t>(piece));
    at += static_cast<Word>(piece);
    left -= piece;
  }
  run = SweepRun{};
}

// Dead blocks go back to the free lists in maximal runs; survivors get their new numbers.
void sweep(const Renumbering& plan, std::uint32_t G) {
  SweepRun run;
  walk_blocks(
      [&](Dag block, std::uint32_t len) {
        Word header = block.header();
        std::uint32_t g = header >> 24;
        Word tag = header & HDR_TYPE_MASK;
        bool live = generation_reached(g);
        bool survives = tag == TAG_FOREIGN ||
                        (tag != TAG_GARBAGE && (live || reached_now_bit(block.ref)));
        if (survives) {
          free_run(run);
          if (g >= 1 && g <= G && plan.number[g] != 0) {
            set_generation(block, plan.number[g]);
          } else if (!live && tag != TAG_FOREIGN) {
            // Reached for this collection only: the next one decides again.
            set_generation(block, GC_UNDECIDED_GENERATION);
          }
          return;
        }
        // A large HFARRAY's storage lies outside the heap: it goes with its array. Small
        // storage is a block of this sweep's own.
        if (tag == TAG_HFARRAY && len > HFARRAY_COUNT && block[HFARRAY_COUNT] > GC_HFARRAY_OWN_STORAGE)
          hfarray_free_data(block);
        if (tag != TAG_GARBAGE) C.statistics.dead_words += len;
        if (run.words == 0) run.start = block.ref;
        run.words += len;
      },
      [&](Word at, std::uint32_t len) {
        storage_free_block_taken(at);
        if (run.words == 0) run.start = at;
        run.words += len;
      },
      [&] { free_run(run); });
}

// A collection abandoned by an error: every DAG it marked goes back to the previous mark, so
// that survivors carry one mark value and the next collection traces them all again.
void undo_marks(std::uint32_t old_mark) {
  std::uint32_t new_mark = C.mark;
  std::array<std::uint32_t, 2> marks{new_mark, old_mark};
  storage_heap_walk(
      [](const HeapBlock& block, void* context) {
        auto marks = static_cast<const std::uint32_t*>(context);
        if (!block.free && gc_generation_of(block.block) == marks[0])
          set_generation(block.block, marks[1]);
      },
      marks.data());
  C.mark = old_mark;
  S.lowest_depth[old_mark] = 1;
  S.lowest_depth[new_mark] = 0;
}

struct Collecting {
  Collecting() { C.collecting = true; }
  ~Collecting() {
    C.collecting = false;
    gc_set_root_marker(nullptr);
    mark_stack.clear();
  }
};

Dag integer_of(std::uint64_t v) { return integer_from_u64(v); }

}  // namespace

std::uint32_t gc_current_generation() { return S.current_generation >> 24; }

std::uint64_t gc_words_allocated_total() {
  return C.statistics.words_allocated_overflow * GC_WORDS_ALLOCATED_WRAP + S.words_allocated;
}

namespace {

void mark_weak_table(const WeakTablePlan& plan) {
  Dag t = plan.table;
  if (!t) return;
  marking_old = true;
  mark_block(t);
  // Their values are reached (pruning kept no other), and the tables are pruned at every
  // collection: the buckets alone become old. Those of an old table not listed are old already.
  if (plan.whole)
    for_each_bucket(t, [](Dag bucket) { mark_block(bucket); });
  else
    for (std::uint64_t entry : plan.buckets) mark_block(checked_bucket(t[plan_operand(entry)]));
}

#ifdef ORVEX_GC_VERIFY_BUILD
// Every value the weak tables keep must survive the sweep.
void verify_weak_tables_kept_reached() {
  for (Dag t : {simpl_table, name_table_dag(), names_string_table_dag()}) {
    if (!t) continue;
    for_each_bucket(t, [](Dag bucket) {
      std::uint32_t blen = bucket.length();
      for (std::uint32_t k = 1; k + 1 < blen && bucket[k] != 0; k += 2) {
        if (!word_reached(bucket[k + 1])) {
          std::fprintf(stderr, "orvex: a weak table keeps a %s that would be freed\n",
                       dag_type_name(Dag(bucket[k + 1]).tag()));
          std::abort();
        }
      }
    });
  }
}
#endif

#ifdef ORVEX_GC_VERIFY_BUILD
// The full trace beside the real marking (see shadow_marking).
void verify_nothing_reachable_freed(const std::vector<Dag>& weak_remember_tables) {
  shadow_marking = true;
  shadow_weak_remember_tables = &weak_remember_tables;
  shadow_reached.assign(S.heap_end / 64 + 1, 0);
  struct Done {
    ~Done() {
      shadow_marking = false;
      shadow_parent.clear();
    }
  } done;
  mark_names_and_constants();
  mark_roots_in_cxx();
  walk_blocks(
      [](Dag block, std::uint32_t) {
        std::uint32_t g = gc_generation_of(block);
        Word tag = block.tag();
        if (g < 1 || g > GC_GENERATIONS_MAX || !generation_reached(g) || tag == TAG_FOREIGN ||
            tag == TAG_GARBAGE)
          return;
        mark_now(block);
      },
      [](Word, std::uint32_t) {}, [] {});
}
#endif

// One collection. A partial one leaves the old data as it is and traces only what is new, what
// the C++ roots reach and what was stored into old DAGs; a full one traces everything again.
// Full collections come often enough that unreachable old data is freed within a bounded
// number of collections, and whenever old data has doubled since the last full one.
void collect(bool full) {
  if (C.collecting) return;
  Collecting scope;
  kopts_profile_collection(true, gc_messages::profile_entry);
  if (mformat_backref_table) hashtab_clear(mformat_backref_table, false);

  std::uint32_t G = gc_current_generation();
  // The current generation is never collectable, even after an allocation at depth 0.
  if (S.lowest_depth[G] == 0) S.lowest_depth[G] = 1;

  Renumbering plan;
  plan_renumbering(plan, G);
  if (plan.number[G] == 0 || plan.number[G] > GC_GENERATIONS_MAX)
    system_error(gc_messages::renumbering_overflow);

  full = full || C.full_collection_due || C.partial_collections >= GC_PARTIAL_COLLECTIONS_MAX ||
         C.words_made_old_since_full > C.old_words_after_full;
  std::uint32_t old_mark = C.mark;
  if (full) {
    C.mark = old_mark == GC_MARK_LOW ? GC_MARK_HIGH : GC_MARK_LOW;
    S.lowest_depth[C.mark] = 1;   // marked DAGs count as reached
    S.lowest_depth[old_mark] = 0; // survivors of the last collection are collectable again
    S.remembered_dags.clear();
    S.remembered_buckets.clear();
  }
  std::fill(std::begin(C.statistics.marked_count), std::end(C.statistics.marked_count), 0);
  std::fill(std::begin(C.statistics.marked_words), std::end(C.statistics.marked_words), 0);
  C.statistics.words_returned = 0;
  C.statistics.dead_words = 0;
  words_made_old = 0;
  // The sweep gives back dead old data of the previous mark: nothing to note.
  S.old_generation = C.mark;

  try {
    reached_now.assign(S.heap_end / 64 + 1, 0);
    storage_append_cache_clear();
    // The sweep rebuilds the lists from maximal runs of dead words, free blocks among them: the
    // walks know the free blocks by their marks, so no list need be followed.
    storage_free_lists_release();

    WeakTablePlan weak_plans[] = {plan_weak_table(simpl_table, full),
                                  plan_weak_table(name_table_dag(), full),
                                  plan_weak_table(names_string_table_dag(), full)};
    std::vector<Dag> remember_tables = take_weak_remember_tables();
    mark_names_and_constants();
    mark_remembered_stores(remember_tables);
    mark_renewed_old_dags();
    mark_roots_in_cxx();

    // The simplification table decides its entries after marking.
    set_aside_weak_buckets(weak_plans[0], old_mark);

    mark_from_live_blocks();

    for (auto it = remember_tables.rbegin(); it != remember_tables.rend(); ++it)
      prune_remember_table(*it);

    std::vector<Word> undecided;
    for (const WeakTablePlan& plan : weak_plans) prune_weak_table(plan, undecided);
    for (const WeakTablePlan& plan : weak_plans) mark_weak_table(plan);
    weak_buckets_undecided.swap(undecided);

#ifdef ORVEX_GC_VERIFY_BUILD
    if (C.verify_each_statement) {
      verify_nothing_reachable_freed(remember_tables);
      verify_weak_tables_kept_reached();
    }
#endif
    sweep(plan, G);
    storage_free_lists_rebuilt();
  } catch (...) {
    if (full) undo_marks(old_mark);
    S.old_generation = C.mark;
    C.full_collection_due = true;  // what this one marked old may hold untraced references
    throw;
  }
  renumber_renewed_old_dags(plan, G);
  apply_renumbering(plan, G);
  S.old_generation = C.mark;
  S.freed_old_dags.clear();
  S.remembered_dags.clear();
  S.remembered_buckets.clear();
  S.remembered_dags_kept = 0;
  S.remembered_buckets_kept = 0;
  C.full_collection_due = false;
  if (full) {
    C.partial_collections = 0;
    C.old_words_after_full = words_made_old;
    C.words_made_old_since_full = 0;
  } else {
    ++C.partial_collections;
    C.words_made_old_since_full += words_made_old;
  }

  simpl_table_fit_load();

  std::uint32_t new_G = gc_current_generation();
  std::uint64_t room = 2ull * (GC_GENERATIONS_MAX - std::min(new_G, GC_GENERATIONS_MAX - 1));
  C.generation_step = 3 * C.collection_step / room + 1;
  ++C.statistics.collections;

  if (toplevel_status_wanted()) toplevel_send_status();
  kopts_profile_collection(false, gc_messages::profile_entry);

  if (S.words_allocated > GC_WORDS_ALLOCATED_WRAP) {
    S.words_allocated -= GC_WORDS_ALLOCATED_WRAP;
    // The due points count in the same words, or the next collection would wait 10^8 words.
    C.next_collection -= std::min(C.next_collection, GC_WORDS_ALLOCATED_WRAP);
    C.next_generation -= std::min(C.next_generation, GC_WORDS_ALLOCATED_WRAP);
    ++C.statistics.words_allocated_overflow;
  }
  S.words_allocated_at_collection = S.words_allocated;
}

}  // namespace

Dag collect_garbage() {
  collect(true);
  return NULL_DAG;
}

void gc_statement_step(std::int32_t depth) {
  std::int32_t* lowest = S.lowest_depth;
  std::int32_t* shallowest = C.shallowest_depth;
  std::uint32_t g = gc_current_generation();
  while (g >= 1 && g <= GC_GENERATIONS_MAX && shallowest[g] > depth) {
    shallowest[g] = depth;
    if (g == 1) break;
    if (lowest[g - 1] >= depth || depth == GC_TOP_LEVEL_DEPTH) lowest[g - 1] = 0;
    --g;
  }
  if (S.words_allocated > C.next_generation) {
    std::uint32_t next = gc_current_generation() + 1;
    if (next > GC_GENERATIONS_MAX) system_error(gc_messages::too_many_generations);
    lowest[next] = GENERATION_FRESH_DEPTH;
    shallowest[next] = GENERATION_FRESH_DEPTH;
    C.next_generation = S.words_allocated + C.generation_step;
    S.current_generation = next << 24;
  }
  if (S.words_allocated > C.next_collection) {
    collect(false);
    C.next_collection = S.words_allocated + C.collection_step;
    C.next_generation = S.words_allocated + C.generation_step;
  }
#ifdef ORVEX_GC_VERIFY_BUILD
  std::string why;
  if (C.verify_each_statement && !storage_heap_check(&why)) {
    std::fprintf(stderr, "orvex: heap check failed after a collection: %s\n", why.c_str());
    std::abort();
  }
#endif
}

std::int32_t gc_finished_depth() { return C.shallowest_depth[gc_current_generation()]; }

bool gc_set_collection_step(std::uint64_t words) {
  if (words < 1 || words > GC_COLLECTION_STEP_MAX) return false;
  C.collection_step = words;
  C.generation_step = words * GC_GENERATION_STEP_NUMERATOR / GC_GENERATION_STEP_DENOMINATOR;
  C.next_collection = S.words_allocated + C.collection_step;
  C.next_generation = S.words_allocated + C.generation_step;
  return true;
}

Dag gc_statistics() {
  std::fill(std::begin(C.statistics.marked_count), std::end(C.statistics.marked_count), 0);
  std::fill(std::begin(C.statistics.marked_words), std::end(C.statistics.marked_words), 0);
  collect_garbage();
  Dag rows = new_dag_zeroed(GC_STATISTICS_TYPES + 1, TAG_EXPSEQ);
  for (std::uint32_t t = 1; t <= GC_STATISTICS_TYPES; ++t) {
    Dag name = intern_name(dag_type_name(t));
    Dag count = integer_of(C.statistics.marked_count[t]);
    Dag bytes = integer_of(4 * C.statistics.marked_words[t]);
    Dag row = new_dag2(TAG_LIST, new_dag4(TAG_EXPSEQ, name.ref, count.ref, bytes.ref).ref);
    rows.set_op(t, row);
  }
  return simpl_simplify(new_dag3(TAG_LIST, rows.ref, intern_name("matrix").ref));
}
