// The storage manager: block sizes, carving, heap growth, constructors, append slack.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "tests/unit/core/core_fixture.h"

namespace {

using Storage = CoreTest;

// Gives an allocated but unfilled block a header, so the heap stays walkable.
void cover(Dag block, std::uint32_t words) { block.header() = TAG_GARBAGE | words; }

bool on_free_list(Dag block, std::uint32_t head) {
  for (Word b = storage_state.free_lists[head]; b != 0; b = dag_base[b])
    if (b == block.ref) return true;
  return false;
}

// Leaves a block of `words` words as the only free block of the heap.
Dag lone_free_block(std::uint32_t words) {
  storage_free_lists_discard();
  Dag block = dag_alloc(words);
  storage_free_lists_discard();
  dag_free(block, static_cast<std::int32_t>(words));
  return block;
}

TEST_F(Storage, LengthLimit) {
  Dag largest = dag_alloc(DAG_MAX_LENGTH);
  cover(largest, DAG_MAX_LENGTH);
  dag_free(largest, DAG_MAX_LENGTH);

  auto r = raised_by([] { dag_alloc(DAG_MAX_LENGTH + 1); });
  ASSERT_TRUE(r);
  EXPECT_EQ(r->code, UNWIND_ERROR);
  EXPECT_EQ(r->state, ERRSTATE_ORDINARY);  // an ordinary, trappable error
  EXPECT_EQ(r->message, "object too large");
}

// The first segment of an empty heap: only a child process can have one.
void expect_first_segment(std::uint32_t request, std::uint64_t segment_words) {
  EXPECT_EXIT(
      {
        storage_reset_empty();
        Dag block = dag_alloc(request);
        cover(block, request);
        bool ok = storage_state.heap_words == segment_words &&
                  block.ref == HEAP_FIRST_INDEX + SEGMENT_HEADER_WORDS &&
                  dag_base[storage_state.newest_segment + 1] == segment_words && storage_heap_check();
        std::uint32_t free_blocks = 0;
        for (std::uint32_t head = 1; head <= FREE_LIST_HEADS; ++head)
          free_blocks += storage_free_list_length(head);
        // 16379 words fill the first segment exactly.
        if (request == 16379) ok = ok && free_blocks == 0;
        std::fprintf(stderr, "heap %llu\n", static_cast<unsigned long long>(storage_state.heap_words));
        _exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(StorageFirstSegment, GrowsInUnitsOf16381) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  expect_first_segment(16379, 16381);
  expect_first_segment(16380, 32762);
}

TEST_F(Storage, GrowthMergesAdjacentSegments) {
  struct Case {
    std::uint32_t request;
    std::uint64_t growth;
  } cases[] = {{16379, 16381}, {16380, 32762}, {1, 16381}, {100000, 114667}};
  for (const Case& c : cases) {
    storage_free_lists_discard();
    Word segment = storage_state.newest_segment;
    Word segment_size = dag_base[segment + 1];
    std::uint64_t before = storage_state.heap_words;
    std::uint64_t end = storage_state.heap_end;
    Dag block = dag_alloc(c.request);
    cover(block, c.request);
    EXPECT_EQ(storage_state.heap_words - before, c.growth) << c.request;
    EXPECT_EQ(storage_state.newest_segment, segment) << "merged, no new segment header";
    EXPECT_EQ(dag_base[segment + 1], segment_size + c.growth);
    EXPECT_EQ(block.ref, end) << "the new words begin where the segment ended";
    EXPECT_LE(storage_state.heap_high, storage_state.heap_end);
  }
}

TEST_F(Storage, NearFitsArePassedOver) {
  struct Case {
    std::uint32_t request, free_block;
    bool used;
  } cases[] = {
      {12, 12, true}, {12, 13, false}, {12, 14, false}, {12, 15, true}, {12, 500, true},
      {8, 10, false}, {8, 11, true},   {40, 42, false}, {40, 43, true}, {200, 201, false},
  };
  for (const Case& c : cases) {
    Dag block = lone_free_block(c.free_block);
    Dag got = dag_alloc(c.request);
    cover(got, c.request);
    EXPECT_EQ(got == block, c.used) << c.request << " from " << c.free_block;
    if (!c.used) {
      EXPECT_TRUE(on_free_list(block, storage_free_list_head_of(c.free_block)));
    }
  }
}

TEST_F(Storage, CarvingPreSplitsRuns) {
  struct Case {
    std::uint32_t request, free_block;
    std::uint32_t exact_blocks;      // left on the request's exact list
    std::uint32_t remainder;         // freed to a size class, 0 when none
  } cases[] = {
      {4, 1000, 129, 480},
      {4, 20, 4, 0},  // three cut blocks and a 4-word remainder
      {4, 10, 0, 6},  // 10 - 8 < 3: no run, the 6 words go to exact list 6
      {1, 40, 0, 39},
      {9, 2000, 129, 2000 - 130 * 9},
  };
  for (const Case& c : cases) {
    Dag block = lone_free_block(c.free_block);
    Dag got = dag_alloc(c.request);
    cover(got, c.request);
    EXPECT_EQ(got, block);
    EXPECT_EQ(storage_free_list_length(c.request), c.exact_blocks) << c.request << " from " << c.free_block;
    if (c.remainder > EXACT_FREE_LISTS) {
      std::uint32_t head = storage_free_list_head_of(c.remainder);
      ASSERT_EQ(storage_free_list_length(head), 1u);
      Word rest = storage_state.free_lists[head];
      EXPECT_EQ(dag_base[rest + 1], c.remainder);
      EXPECT_EQ(rest, block.ref + c.free_block - c.remainder);
    } else if (c.remainder > 0 && c.remainder != c.request) {
      EXPECT_EQ(storage_free_list_length(c.remainder), 1u);
    }
    if (c.exact_blocks == 129) {
      // The run is in address order at the front of the list.
      Word b = storage_state.free_lists[c.request];
      for (std::uint32_t i = 1; i <= 129; ++i, b = dag_base[b]) ASSERT_EQ(b, block.ref + i * c.request);
    }
    // Every block of the run is handed out before anything else is cut.
    for (std::uint32_t i = 0; i < c.exact_blocks; ++i) cover(dag_alloc(c.request), c.request);
    EXPECT_EQ(storage_free_list_length(c.request), 0u);
  }
}

TEST_F(Storage, FreeListsAndSizeClasses) {
  struct Case {
    std::uint32_t words, head;
  } cases[] = {{1, 1}, {9, 9}, {10, 10}, {17, 10}, {18, 11}, {33, 11}, {34, 12}, {139, 12}, {140, 13}};
  for (const Case& c : cases) EXPECT_EQ(storage_free_list_head_of(c.words), c.head) << c.words;

  storage_free_lists_discard();
  Dag area = dag_alloc(600);
  storage_free_lists_discard();
  Dag a(area.ref), b(area.ref + 200), c(area.ref + 400);
  dag_free(a, 150);
  cover(Dag(area.ref + 150), 50);
  dag_free(b, 200);  // larger than the first block: goes behind it
  cover(Dag(area.ref + 350), 50);
  dag_free(c, 140);  // not larger: goes in front
  cover(Dag(area.ref + 540), 60);
  Word head = storage_state.free_lists[13];
  EXPECT_EQ(head, c.ref);
  EXPECT_EQ(dag_base[head], a.ref);
  EXPECT_EQ(dag_base[a.ref], b.ref);
  EXPECT_EQ(dag_base[c.ref + 1], 140u);

  std::uint32_t before = storage_free_list_length(1);
  dag_free(Dag(area.ref + 540), 0);
  dag_free(Dag(area.ref + 540), -3);
  EXPECT_EQ(storage_free_list_length(1), before);
}

TEST_F(Storage, RefusedGrowthIsASystemError) {
  storage_free_lists_discard();
  std::uint64_t heap = storage_state.heap_words;
  std::uint64_t allocated = storage_state.words_allocated;
  storage_set_heap_limit(heap);
  auto r = raised_by([] { dag_alloc(100); });
  Word* foreign = foreign_alloc(100);  // soft: null, no error
  Dag zeroed = new_dag_zeroed(50, TAG_FOREIGN);
  storage_set_heap_limit(0);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->message, "ran out of memory");
  EXPECT_EQ(r->state, ERRSTATE_SYSTEM);
  EXPECT_EQ(storage_state.heap_words, heap);
  EXPECT_EQ(storage_state.words_allocated, allocated + 100 + 101 + 50);
  EXPECT_EQ(foreign, nullptr);
  EXPECT_FALSE(zeroed);
  EXPECT_FALSE(storage_state.soft);
}

TEST_F(Storage, ForeignBlocks) {
  Word* block = foreign_alloc(10);
  ASSERT_NE(block, nullptr);
  Dag d(static_cast<Word>(block - dag_base - 1));
  EXPECT_EQ(d.tag(), TAG_FOREIGN);
  EXPECT_EQ(d.length(), 11u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(block[i], 0u);
  block[9] = 77;
  foreign_free(block);
  EXPECT_TRUE(on_free_list(d, storage_free_list_head_of(11)));
  // Beyond the length limit once the header is counted: null, not an error.
  EXPECT_EQ(foreign_alloc(DAG_MAX_LENGTH), nullptr);
  Word* largest = foreign_alloc(DAG_MAX_LENGTH - 1);
  EXPECT_NE(largest, nullptr);
  foreign_free(largest);
  EXPECT_EQ(new_dag_zeroed(DAG_MAX_LENGTH + 1, TAG_FOREIGN), DAG_NULLREF);
}

TEST_F(Storage, Constructors) {
  Word gen = storage_state.current_generation;
  Dag a = new_dag3(TAG_SUM, 11, 12);
  EXPECT_EQ(a.header(), TAG_SUM | 3 | gen);
  EXPECT_EQ(a[1], 11u);
  EXPECT_EQ(a[2], 12u);
  Dag proc = new_dag9(TAG_PROC, 1, 2, 3, 4, 5, 6, 7, 8);
  EXPECT_EQ(proc.length(), 9u);
  EXPECT_EQ(proc[8], 8u);
  Dag untyped = new_dag_untyped(5);
  EXPECT_EQ(untyped.type(), 0u);
  EXPECT_EQ(untyped[4], 0u);
  Dag first2 = new_dag_first2(6, TAG_LIST, 21, 22);
  EXPECT_EQ(first2.shape(), TAG_LIST | 6);
  EXPECT_EQ(first2[2], 22u);
  EXPECT_EQ(first2[5], 0u);
  Dag first4 = new_dag_first4(7, TAG_EXPSEQ, 1, 2, 3, 4);
  EXPECT_EQ(first4[4], 4u);
  EXPECT_EQ(first4[6], 0u);
  Dag raw = dag_alloc_raw(4);
  EXPECT_EQ(raw.header(), gen);
  raw.header() |= TAG_EXPSEQ | 4;

  EXPECT_TRUE(dag_is_null_value(NULL_DAG));
  EXPECT_TRUE(NULL_DAG.simplified());
  EXPECT_EQ(NULL_DAG.shape(), SHAPE_EMPTY_EXPSEQ);
  EXPECT_GE(NULL_DAG.ref, HEAP_FIRST_INDEX);
}

TEST_F(Storage, BlockOperations) {
  Dag d = new_dag6(TAG_EXPSEQ, 1, 2, 3, 4, 5);
  d.header() |= HDR_SIMPLIFIED;

  Dag copy = dag_copy(d);
  EXPECT_NE(copy, d);
  EXPECT_FALSE(copy.simplified());
  EXPECT_EQ(copy.shape(), d.shape());
  EXPECT_EQ(copy[5], 5u);

  Dag gap = dag_insert_gap(d, 2, 3);
  Word expect_gap[] = {1, 2, 0, 0, 0, 3, 4, 5};
  ASSERT_EQ(gap.length(), 9u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(gap[i + 1], expect_gap[i]);

  Dag without = dag_copy_without(d, 2, 2);
  Word expect_without[] = {1, 4, 5};
  ASSERT_EQ(without.length(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(without[i + 1], expect_without[i]);

  Dag slice = dag_slice(d, 3, 2);
  ASSERT_EQ(slice.length(), 3u);
  EXPECT_EQ(slice[1], 3u);
  EXPECT_EQ(slice[2], 4u);

  Dag big = new_dag_zeroed(12, TAG_LIST);
  dag_overwrite(big, d);
  EXPECT_EQ(big.shape(), TAG_EXPSEQ | 6);
  EXPECT_FALSE(big.simplified());  // the destination keeps its own flag
  EXPECT_EQ(big[3], 3u);
  dag_shrink(big, 12, 6);
  EXPECT_EQ(big.length(), 6u);

  Dag edit = dag_copy(gap);
  dag_delete_word(edit, 3);
  dag_delete_pair(edit, 3);
  EXPECT_EQ(edit.length(), 6u);
  Word expect_edit[] = {1, 2, 3, 4, 5};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(edit[i + 1], expect_edit[i]);
  dag_delete_words(edit, 1, 5);
  EXPECT_EQ(edit.shape(), TAG_EXPSEQ | 1);

  EXPECT_EQ(dag_extend(d, 0), d);
  Dag extended = dag_extend(copy, 4);
  EXPECT_EQ(extended.length(), 10u);
  EXPECT_EQ(extended[5], 5u);
  EXPECT_EQ(extended[9], 0u);
  EXPECT_TRUE(on_free_list(copy, 6));  // the source is freed

  auto r = raised_by([&] { dag_slice(d, 4, 3); });
  EXPECT_EQ(error_text(r), "invalid operand range");
}

TEST_F(Storage, AppendSlack) {
  // Short DAGs outside the cache are copied, with no slack.
  Dag five = new_dag5(TAG_EXPSEQ, 1, 2, 3, 4);
  Dag six = dag_append(five, 9);
  EXPECT_NE(six, five);
  EXPECT_EQ(six.length(), 6u);
  EXPECT_EQ(six[5], 9u);
  EXPECT_EQ(storage_state.append_cache[0] == six, false);

  Dag ten = new_dag_zeroed(10, TAG_EXPSEQ);
  Dag p = dag_append(ten, 100);
  EXPECT_NE(p, ten);
  EXPECT_EQ(p.length(), 11u);
  EXPECT_EQ(p[11], TAG_GARBAGE | 5);
  EXPECT_EQ(storage_state.append_cache[0], p);
  EXPECT_TRUE(storage_heap_check());
  for (Word w = 101; w <= 105; ++w) {
    Dag q = dag_append(p, w);
    EXPECT_EQ(q, p) << "the slack is used in place";
    std::string why;
    EXPECT_TRUE(storage_heap_check(&why)) << why;
  }
  EXPECT_EQ(p.length(), 16u);
  EXPECT_EQ(p[15], 105u);  // the last append took the GARBAGE header's own word
  for (Dag cached : storage_state.append_cache) EXPECT_NE(cached, p);
  Dag grown = dag_append(p, 106);
  EXPECT_NE(grown, p);
  EXPECT_EQ(grown.length(), 17u);
  EXPECT_EQ(grown[17], TAG_GARBAGE | 7);  // slack (16 div 5) x 2 + 2 = 8, one used
  for (Word i = 1; i <= 16; ++i) EXPECT_EQ(grown[i], i <= 9 ? 0 : 90 + i);
}

TEST_F(Storage, AppendPairsAndCacheOrder) {
  Dag dags[6];
  for (Dag& d : dags) d = dag_append(new_dag_zeroed(7, TAG_EXPSEQ), 1);
  // The most recent five are cached, newest first.
  for (std::uint32_t i = 0; i < APPEND_CACHE_SIZE; ++i)
    EXPECT_EQ(storage_state.append_cache[i], dags[5 - i]);
  Dag p = dag_append2(dags[3], 2, 3);
  EXPECT_EQ(p, dags[3]);
  EXPECT_EQ(p.length(), 10u);
  EXPECT_EQ(storage_state.append_cache[0], p);
  EXPECT_EQ(storage_state.append_cache[1], dags[5]);
  EXPECT_EQ(storage_state.append_cache[2], dags[4]);
  // Slack (7 div 5) x 2 + 2 = 4: one word was used, then two; one is left, too few for a pair.
  Dag q = dag_append2(p, 4, 5);
  EXPECT_NE(q, p);
  EXPECT_EQ(q.length(), 12u);
  EXPECT_EQ(q[11], 5u);
  std::string why;
  EXPECT_TRUE(storage_heap_check(&why)) << why;
}

TEST_F(Storage, EditingACachedDagDropsItsSlack) {
  Dag p = dag_append(new_dag_zeroed(20, TAG_EXPSEQ), 1);
  ASSERT_EQ(storage_state.append_cache[0], p);
  dag_delete_words(p, 1, 10);
  for (Dag cached : storage_state.append_cache) EXPECT_NE(cached, p);
  Dag q = dag_append(p, 2);  // must not treat the freed tail as slack
  EXPECT_EQ(q.length(), 12u);
  EXPECT_EQ(q[11], 2u);
  std::string why;
  EXPECT_TRUE(storage_heap_check(&why)) << why;
}

TEST_F(Storage, AppendNearTheLengthLimit) {
  Dag big = new_dag_zeroed(DAG_MAX_LENGTH - 1, TAG_EXPSEQ);
  Dag p = dag_append(big, 7);
  EXPECT_EQ(p.length(), DAG_MAX_LENGTH);
  EXPECT_EQ(p[DAG_MAX_LENGTH - 1], 7u);
  auto r = raised_by([&] { (void)dag_append(p, 8); });
  EXPECT_EQ(error_text(r), "object too large");
  dag_free(p, DAG_MAX_LENGTH);
}

TEST_F(Storage, TypeNames) {
  struct Case {
    Word value;
    const char* name;
  } cases[] = {{0, nullptr},           {47, nullptr},        {1, "INTNEG"},  {46, "DEBUG"},
               {0x1c0000, "FUNCTION"}, {TAG_HASHTAB, "HASHTAB"}, {23, "EXPSEQ"}};
  for (const Case& c : cases) {
    const char* got = dag_type_name(c.value);
    if (c.name == nullptr)
      EXPECT_EQ(got, nullptr) << c.value;
    else
      EXPECT_STREQ(got, c.name) << c.value;
  }
  EXPECT_EQ(type_id_of_name("HASHTAB"), 41u);
  EXPECT_EQ(type_id_of_name("INTNEG"), 1u);
  EXPECT_EQ(error_text(raised_by([] { type_id_of_name("hashtab"); })),
            "unknown data structure label");
}

TEST_F(Storage, DepthIsRecordedPerGeneration) {
  std::uint32_t g = storage_state.current_generation >> 24;
  std::int32_t saved = storage_state.lowest_depth[g];
  FrameScope scope;
  scope.frame().depth = saved - 1;
  cover(dag_alloc(3), 3);
  EXPECT_EQ(storage_state.lowest_depth[g], saved - 1);
  scope.frame().depth = saved + 5;
  cover(dag_alloc(3), 3);
  EXPECT_EQ(storage_state.lowest_depth[g], saved - 1);
  storage_state.lowest_depth[g] = saved;
}

}  // namespace

namespace {

// The block a request of n words gets from the free lists: the first of its exact list, else
// the first block of the size-class lists that takes it, in list order, as the plain first-fit
// walk finds it. 0 when none does.
Word first_fit_by_walking(std::uint32_t n) {
  if (n <= EXACT_FREE_LISTS && storage_state.free_lists[n] != 0) return storage_state.free_lists[n];
  for (std::uint32_t head = std::max(storage_free_list_head_of(n), EXACT_FREE_LISTS + 1); head <= FREE_LIST_HEADS; ++head)
    for (Word b = storage_state.free_lists[head]; b != 0; b = dag_base[b]) {
      Word size = dag_base[b + 1];
      if (size == n || size >= n + 3) return b;
    }
  return 0;
}

bool on_any_list(Word block) {
  for (std::uint32_t head = 1; head <= FREE_LIST_HEADS; ++head)
    if (on_free_list(Dag(block), head)) return true;
  return false;
}

struct Live {
  Dag block;
  std::uint32_t words;
};

// Runs random requests and frees, checking that every request gets the block the full walk
// would give; the lists are emptied as a collection empties them at step `discard_at`.
// Requests come in phases of 1500 steps, alternately `filling` and `draining` fifths of them.
void check_first_fit_in_list_order(unsigned seed, int steps, int discard_at, unsigned filling,
                                   unsigned draining, std::uint32_t (*request)(std::mt19937& rng, int step)) {
  std::mt19937 rng(seed);
  std::vector<Live> live;
  for (int step = 0; step < steps; ++step) {
    if (step == discard_at) {
      for (const Live& l : live) dag_free(l.block, static_cast<std::int32_t>(l.words));
      live.clear();
      storage_free_lists_discard();
    }
    bool allocate = live.empty() || rng() % 5 < ((step / 1500) % 2 == 0 ? filling : draining);
    if (allocate) {
      std::uint32_t n = request(rng, step);
      Word expected = first_fit_by_walking(n);
      Dag got = dag_alloc(n);
      cover(got, n);
      if (expected != 0) {
        ASSERT_EQ(got.ref, expected) << "step " << step << ", " << n << " words";
      } else {
        ASSERT_FALSE(on_any_list(got.ref)) << "step " << step;
      }
      live.push_back({got, n});
    } else {
      std::size_t k = rng() % live.size();
      dag_free(live[k].block, static_cast<std::int32_t>(live[k].words));
      live[k] = live.back();
      live.pop_back();
    }
  }
  for (const Live& l : live) dag_free(l.block, static_cast<std::int32_t>(l.words));
  std::string why;
  EXPECT_TRUE(storage_heap_check(&why)) << why;
}

// Lists that cannot take a request are skipped, yet every request gets the block the full walk
// would give, through growing and shrinking requests, frees in any order and a collection-like
// emptying of the lists.
TEST_F(Storage, ClassSearchReturnsTheFirstFitInListOrder) {
  // Mostly growing sizes, as a sum built term by term asks, with some of every class.
  check_first_fit_in_list_order(7, 4000, 2000, 3, 3, [](std::mt19937& rng, int step) -> std::uint32_t {
    return rng() % 4 == 0 ? 10 + rng() % 40 : 10 + static_cast<std::uint32_t>(step % 700) * 3 + rng() % 5;
  });
}

// Many free blocks just above a request (one or two words too large, which first fit passes
// over) and blocks of exactly the request's size, in every class, with small requests from the
// exact lists in between: the search must still pick the first fitting block of the list.
TEST_F(Storage, ClassSearchSkipsBlocksOneOrTwoWordsTooLarge) {
  check_first_fit_in_list_order(11, 12000, 7000, 4, 1, [](std::mt19937& rng, int) -> std::uint32_t {
    static constexpr std::uint32_t bases[] = {3, 12, 30, 100, 400, 2000};
    std::uint32_t base = bases[rng() % 6];
    return base + rng() % 6;
  });
}

}  // namespace
