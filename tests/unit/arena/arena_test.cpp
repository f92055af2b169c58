// Arenas over the system allocator, chained hash tables, the word character map.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "kernel/arena/arena.h"

namespace {

// Checks arenas, the hash tables and the word map, largely by reading the fields of Arena after a
// request. An arena serves requests from its newest chunk, gives large ones that do not fit a
// block of their own, and reuses records given back with arena_recycle once a record size is set.
// The fixture starts each test with a fresh arena. The block source is shared by the whole
// program, so a test that replaces it puts a working one back.
struct ArenaFixture : ::testing::Test {
  Arena arena{};
  void SetUp() override { arena_init(&arena, 0, "test"); }
  void TearDown() override { arena_release(&arena); }
};

using Arenas = ArenaFixture;

// Capacities are two words below a power of two: 14, 30, 62, 126 and so on to 1022. A fresh arena
// takes the first that holds the request, so 100 words pass over 62 and get 126, and 511 pass over
// 510 and get 1022.
TEST_F(Arenas, ChunksDoubleUpTo1022) {
  struct Case {
    std::size_t first_request;
    std::uint32_t capacity;
  } cases[] = {{1, 14}, {14, 14}, {15, 30}, {20, 30}, {100, 126}, {511, 1022}};
  for (const Case& c : cases) {
    arena_release(&arena);
    EXPECT_EQ(arena.capacity, ARENA_FRESH_CAPACITY);
    void* p = arena_alloc(&arena, c.first_request);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(arena.capacity, c.capacity) << c.first_request;
    EXPECT_EQ(arena.used, c.first_request);
    EXPECT_EQ(arena.own_blocks, nullptr);
  }
  // Later chunks keep doubling: 14 is full after 14 words, the next chunk has 30.
  arena_release(&arena);
  for (int i = 0; i < 14; ++i) arena_alloc(&arena, 1);
  EXPECT_EQ(arena.capacity, 14u);
  arena_alloc(&arena, 1);
  EXPECT_EQ(arena.capacity, 30u);
  EXPECT_EQ(arena.used, 1u);
}

TEST_F(Arenas, LargeRequestsGetTheirOwnBlock) {
  // Makes the first chunk 1022 words with 511 left, so the 512 asked for next miss by one.
  auto* small = static_cast<ArenaWord*>(arena_alloc(&arena, 511));
  EXPECT_EQ(arena.capacity, 1022u);
  EXPECT_EQ(arena.own_blocks, nullptr);
  ArenaWord* chunk = arena.chunks;
  std::uint32_t used = arena.used;
  // 512 words do not fit the rest of the chunk: an own block, the chunk untouched.
  auto* big = static_cast<ArenaWord*>(arena_alloc(&arena, 512));
  ASSERT_NE(big, nullptr);
  EXPECT_NE(arena.own_blocks, nullptr);
  EXPECT_EQ(arena.chunks, chunk);
  EXPECT_EQ(arena.used, used);
  for (int i = 0; i < 512; ++i) EXPECT_EQ(big[i], 0u);
  big[511] = 1;
  small[510] = 2;
  // A 512-word request that fits the newest chunk comes from the chunk.
  arena_alloc(&arena, 511);
  arena_alloc(&arena, 1);  // the first chunk is full: a second one of 1022
  ArenaWord* own = arena.own_blocks;
  auto* fits = static_cast<ArenaWord*>(arena_alloc(&arena, 512));
  EXPECT_EQ(arena.own_blocks, own);
  EXPECT_EQ(fits, arena.chunks + ARENA_LINK_WORDS + 1);
  EXPECT_EQ(arena.used, 513u);
}

TEST_F(Arenas, Align8) {
  arena_init(&arena, ARENA_ALIGN8, "aligned");
  // The odd sizes would leave the next result off an 8-byte boundary unless the arena pads; 600
  // and 513 words bring in own blocks as well.
  std::size_t sizes[] = {1, 3, 2, 7, 1, 600, 5, 513, 1, 1, 9, 200, 300};
  for (std::size_t n : sizes) {
    void* p = arena_alloc(&arena, n);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 8, 0u) << n;
    std::memset(p, 0xab, n * sizeof(ArenaWord));
  }
}

TEST_F(Arenas, ResultsAreZeroedUnlessAskedNotTo) {
  auto* p = static_cast<ArenaWord*>(arena_alloc(&arena, 10));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(p[i], 0u);
  // A recycled record is taken to have this many words, so the block of 10 comes back for a
  // request of 4.
  arena_set_record_words(&arena, 4);
  p[0] = p[3] = 9;
  arena_recycle(&arena, p);
  auto* again = static_cast<ArenaWord*>(arena_alloc(&arena, 4));
  EXPECT_EQ(again, p);
  EXPECT_EQ(again[3], 0u);

  Arena raw;
  arena_init(&raw, ARENA_NO_ZERO, "raw");
  arena_set_record_words(&raw, 4);
  auto* r = static_cast<ArenaWord*>(arena_alloc(&raw, 4));
  r[3] = 7;
  arena_recycle(&raw, r);
  EXPECT_EQ(static_cast<ArenaWord*>(arena_alloc(&raw, 4))[3], 7u);
  arena_release(&raw);
}

TEST_F(Arenas, RecycledRecordsAreNeverTooSmall) {
  arena_set_record_words(&arena, 3);
  void* record = arena_alloc(&arena, 3);
  arena_recycle(&arena, record);
  void* larger = arena_alloc(&arena, 8);
  EXPECT_NE(larger, record);  // an 8-word request would overflow a 3-word record
  // The record stayed on the list when 8 words were asked for, and 2 words fit in its 3.
  EXPECT_EQ(arena_alloc(&arena, 2), record);
  EXPECT_EQ(arena.recycled, nullptr);

  Arena plain;
  arena_init(&plain, 0, "no record size");
  void* p = arena_alloc(&plain, 3);
  arena_recycle(&plain, p);  // not kept: its size is unknown
  EXPECT_EQ(plain.recycled, nullptr);
  arena_release(&plain);
}

TEST_F(Arenas, ReleaseMakesItFresh) {
  arena_alloc(&arena, 300);
  arena_alloc(&arena, 2000);
  arena_set_record_words(&arena, 4);
  arena_recycle(&arena, arena_alloc(&arena, 4));
  arena_release(&arena);
  EXPECT_EQ(arena.chunks, nullptr);
  EXPECT_EQ(arena.own_blocks, nullptr);
  EXPECT_EQ(arena.recycled, nullptr);
  // used lies above capacity, so no request fits and the first one has to open a chunk.
  EXPECT_EQ(arena.used, ARENA_FRESH_CAPACITY + 1);
  EXPECT_STREQ(arena.name, "test");
  arena_alloc(&arena, 1);
  EXPECT_EQ(arena.capacity, 14u);
}

int refusals = 0;
ArenaWord* refusing_alloc(std::size_t) {
  ++refusals;
  return nullptr;
}
void unused_free(ArenaWord*) {}
ArenaWord* system_alloc(std::size_t words) {
  return static_cast<ArenaWord*>(std::calloc(words, sizeof(ArenaWord)));
}
void system_free(ArenaWord* block) { std::free(block); }

TEST_F(Arenas, RefusedMemoryGivesNullAndChangesNothing) {
  arena_alloc(&arena, 10);  // a 14-word chunk, 4 words left
  arena_set_block_source({refusing_alloc, unused_free});
  // 8 words exceed the 4 left and need a new chunk; 1000 need a block of their own. Each asks the
  // source once, which makes refusals 2.
  EXPECT_EQ(arena_alloc(&arena, 8), nullptr);
  EXPECT_EQ(arena_alloc(&arena, 1000), nullptr);
  // Put back before TearDown, which has the first chunk to free: unused_free would drop it.
  arena_set_block_source({system_alloc, system_free});
  EXPECT_EQ(refusals, 2);
  EXPECT_EQ(arena.capacity, 14u);
  EXPECT_EQ(arena.used, 10u);
  EXPECT_NE(arena_alloc(&arena, 4), nullptr);  // still fits the chunk
}

TEST(ArenaRecords, DestroyedRecordsAreReused) {
  Arena* a = arena_create(ARENA_ALIGN8, "first");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->flags, ARENA_ALIGN8);
  EXPECT_STREQ(a->name, "first");
  arena_alloc(a, 50);
  arena_destroy(a);
  Arena* b = arena_create(0, "second");
  // The destroyed record is handed out again at the same address, but its chunks are gone and its
  // capacity is fresh.
  EXPECT_EQ(b, a);
  EXPECT_EQ(b->chunks, nullptr);
  EXPECT_EQ(b->capacity, ARENA_FRESH_CAPACITY);
  arena_destroy(b);
}

TEST(HTables, InsertFindRemove) {
  HTable* t = htable_create(int_key_hash, int_key_equal, 7, "ints");
  ASSERT_NE(t, nullptr);
  for (HKey k = 0; k < 50; ++k) EXPECT_EQ(htable_insert(t, k, k * 10), k);
  HKey value = 0;
  EXPECT_EQ(htable_find(t, 33, &value), 1);
  EXPECT_EQ(value, 330u);
  EXPECT_EQ(htable_find(t, 50, nullptr), 0);
  EXPECT_EQ(htable_insert(t, 33, 1), 33u);
  EXPECT_EQ(htable_find(t, 33, &value), 1);
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(htable_remove(t, 33), 1);
  EXPECT_EQ(htable_remove(t, 33), 0);
  EXPECT_EQ(htable_find(t, 33, nullptr), 0);
  // 33 and 40 both leave 5 when divided by 7, so removing 33 must keep the rest of its chain
  // linked.
  EXPECT_EQ(htable_find(t, 40, &value), 1);
  EXPECT_EQ(value, 400u);
  htable_insert(t, 33, 3);  // reuses the removed entry
  EXPECT_EQ(htable_find(t, 33, &value), 1);
  EXPECT_EQ(value, 3u);
  htable_destroy(t);
}

TEST(HTables, StringTablesKeepTheFirstKey) {
  HTable* t = strtab_create("strings", nullptr);
  // Equal texts at two addresses. The table keeps the address and not a copy, so a key must live
  // as long as its entry.
  std::string first = "alpha", second = "alpha";
  EXPECT_EQ(strtab_insert(t, first.c_str(), 1), reinterpret_cast<HKey>(first.c_str()));
  // An equal text replaces the value and answers the key stored first; no entry is added.
  EXPECT_EQ(strtab_insert(t, second.c_str(), 2), reinterpret_cast<HKey>(first.c_str()));
  HKey value = 0;
  EXPECT_EQ(strtab_lookup(t, "alpha", &value), 1);
  EXPECT_EQ(value, 2u);
  EXPECT_EQ(strtab_remove(t, "alpha"), 1);
  EXPECT_EQ(strtab_lookup(t, "alpha", &value), 0);
  EXPECT_EQ(strtab_remove(t, "alpha"), 0);
  for (const char* text : {"", "a", "zz", "a longer key"})
    EXPECT_LT(strtab_hash(reinterpret_cast<HKey>(text), 100), 100u);
  strtab_destroy(t);
}

// The bucket is the remainder brought into 0 to n - 1: -112 is -2 * 111 + 110, so it goes to 110,
// where % on signed numbers gives -1.
TEST(HTables, IntegerKeyHash) {
  struct Case {
    std::intptr_t key;
    std::uint32_t n, bucket;
  } cases[] = {{-1, 111, 110}, {0, 111, 0}, {111, 111, 0}, {-112, 111, 110}, {5, 3, 2}};
  for (const Case& c : cases)
    EXPECT_EQ(int_key_hash(static_cast<HKey>(c.key), c.n), c.bucket) << c.key;
}

// Folds a text up to its first byte that is no word character. wordmap_has comes first because
// wordmap_get answers null for such a byte.
std::string scan_word(const char* text) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (!wordmap_has(*p)) return out;
    out += wordmap_get(*p);
  }
  return out;
}

TEST(WordMap, LettersFoldToPlainLowerCase) {
  // The literal is split because the e is a hex digit and would be read as part of \xDF.
  EXPECT_EQ(scan_word("Stra\xDF" "e"), scan_word("strasse"));
  EXPECT_EQ(scan_word("\xC9" "COLE"), "ecole");
  EXPECT_EQ(scan_word("Na\xEFve"), "naive");
  EXPECT_EQ(scan_word("\xC6on"), "aeon");
  EXPECT_EQ(scan_word("\xD0\xF0"), "\xF0\xF0");
  EXPECT_EQ(scan_word("\xDE"), "\xFE");
  for (unsigned char c : {'7', ' ', '-', '\x80', '\xBF', '\xD7', '\xF7', '\0'})
    EXPECT_EQ(wordmap_has(c), 0) << int(c);
  EXPECT_EQ(wordmap_get('7'), nullptr);
  EXPECT_EQ(wordmap_has('\xFF'), 1);
}

TEST(FatalError, ExitsWithStatusMinusOne) {
  // An exit status keeps only its low eight bits, so -1 arrives as 255.
  EXPECT_EXIT(fatal_error_exit("boom"), ::testing::ExitedWithCode(255), "Fatal error: boom\n");
}

}  // namespace
