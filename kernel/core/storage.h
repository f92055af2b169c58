// Storage manager state shared with the collector, and the heap walker used to check the heap.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/core/dag.h"

// The first word index a heap segment may use: indices below it are never DAG addresses, so
// small marker values such as HASH_ABSENT can never be mistaken for one.
constexpr Word HEAP_FIRST_INDEX = 16;
constexpr std::uint32_t SEGMENT_HEADER_WORDS = 2;  // next (older) segment, size incl. header
constexpr std::uint32_t GENERATION_COUNT = 256;
constexpr std::int32_t GENERATION_FRESH_DEPTH = 999999;

struct StorageState {
  Word free_lists[FREE_LIST_HEADS + 1] = {};  // heads 1..13; word 0 of a free block links on
  std::uint64_t free_words = 0;               // the words of all blocks on the free lists
  Word newest_segment = 0;                    // index of the newest segment header; 0: none
  Word heap_low = 0;                          // lowest heap index ever obtained
  Word heap_high = 0;                         // one past the highest heap index ever obtained
  std::uint64_t words_allocated = 0;
  std::uint64_t heap_words = 0;
  Word current_generation = 1u << 24;         // generation number shifted into bits 24-31
  std::int32_t lowest_depth[GENERATION_COUNT] = {};
  bool soft = false;                          // set only while a FOREIGN DAG is allocated
  Dag append_cache[APPEND_CACHE_SIZE] = {};   // most recently grown first
  // One bit per heap word: a free block starts here; and: it is a free block of one word (a
  // longer free block keeps its size in word 1). A walk over the heap knows free blocks by these
  // without following the lists.
  std::vector<std::uint64_t> free_starts;
  std::vector<std::uint64_t> free_singles;
  // Set while a collection has emptied the lists: the marked free blocks are on none of them.
  bool free_lists_released = false;
  // The generation byte of old data: what earlier collections found reachable and a partial
  // collection does not trace again. Stores into old DAGs are remembered below, so that the next
  // partial collection traces what they now hold.
  std::uint32_t old_generation = 254;
  std::vector<Word> remembered_dags;
  // Triples: a HASHTAB, the operand of one bucket, and the offset in the bucket of the pair stored.
  std::vector<Word> remembered_buckets;
  std::vector<Word> freed_old_dags;      // old DAGs given back since the last collection
  // Pairs: an old DAG that C++ code now holds as if it were new, and the generation it would have
  // joined. A full collection keeps it while that generation is live.
  std::vector<Word> old_dags_renewed;
  std::uint64_t words_allocated_at_collection = 0;  // words_allocated when the lists were emptied
  std::size_t remembered_dags_kept = 0;  // their sizes at the last removal of duplicates
  std::size_t remembered_buckets_kept = 0;

  // The reserved region: words below committed_words are usable memory.
  std::uint64_t reserved_words = 0;
  std::uint64_t committed_words = 0;
  std::uint64_t heap_end = 0;     // next word index that heap growth would obtain
  std::uint64_t heap_limit = 0;   // growth beyond this index fails like a refused allocation
  // Heap growth stays below this index (0: the region's end); the storage of large hardware-float
  // arrays is taken from the top of the region down to it.
  std::uint64_t heap_ceiling = 0;
};
extern StorageState storage_state;

// The write barrier: call after storing a reference into d (or into the pair at word `offset` of
// the bucket at operand `bucket` of the HASHTAB table), unless d was made since the last
// statement ended.
void storage_remember(Dag d);
void storage_remember_bucket(Dag table, std::uint32_t bucket, std::uint32_t offset);
inline void dag_write_barrier(Dag d) {
  if ((d.header() >> 24) == storage_state.old_generation) storage_remember(d);
}
inline void hashtab_write_barrier(Dag table, std::uint32_t bucket, std::uint32_t offset) {
  if ((table.header() >> 24) == storage_state.old_generation)
    storage_remember_bucket(table, bucket, offset);
}

// Old data stays old: the generation a renewed old DAG would join is noted instead.
inline bool storage_renew_old(Dag d, std::uint32_t generation) {
  if ((d.header() >> 24) != storage_state.old_generation) return false;
  storage_state.old_dags_renewed.push_back(d.ref);
  storage_state.old_dags_renewed.push_back(generation);
  return true;
}

// The words of the free block that starts at heap index `at`, or 0 when none starts there.
inline std::uint32_t storage_free_block_words(Word at) {
  std::uint64_t bit = std::uint64_t{1} << (at & 63);
  if ((storage_state.free_starts[at >> 6] & bit) == 0) return 0;
  return (storage_state.free_singles[at >> 6] & bit) ? 1 : dag_base[at + 1];
}

// Free-list head of a block size: 1..9 exact, then the four size classes 10..13.
std::uint32_t storage_free_list_head_of(std::uint32_t n);

// The collector empties the append cache; so does anything that changes a cached DAG's tail.
void storage_append_cache_clear();
void storage_append_cache_forget(Dag d);

// Caps the heap at a total of `words` obtained (0: no cap beyond the reserved region), so tests
// can exercise a refused allocation.
void storage_set_heap_limit(std::uint64_t words);

// Discards the whole heap and starts again with an empty one. Every reference into the old heap
// is dead afterwards; only for tests that run in a process of their own.
void storage_reset_empty();

// The heap walker: visits every block of every segment in address order, newest segment first.
// Free blocks are known from the free lists (they carry no header); everything else must start
// with a header whose length is right.
struct HeapBlock {
  Dag block;
  std::uint32_t words;
  bool free;
};
using HeapVisitor = void (*)(const HeapBlock& block, void* context);

// Walks the heap; false (with the reason in *why when given) when a block is malformed or the
// blocks do not tile each segment exactly.
bool storage_heap_walk(HeapVisitor visit, void* context, std::string* why = nullptr);
bool storage_heap_check(std::string* why = nullptr);

// Blocks on one free list (head 1..13), for checks.
std::uint32_t storage_free_list_length(std::uint32_t head);
// A collection's start: every list is emptied at once; the free blocks stay marked (and headerless)
// until the sweep takes each into a run of dead words with storage_free_block_taken, and
// storage_free_lists_rebuilt ends the state.
void storage_free_lists_release();
void storage_free_block_taken(Word at);
void storage_free_lists_rebuilt();
// Empties every free list, turning its blocks into GARBAGE so the heap stays walkable; the next
// allocation then has to grow the heap.
void storage_free_lists_discard();
