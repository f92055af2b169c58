// Partial collections: old data is not traced again, stores into it are remembered, and a full
// collection still frees old data that nothing reaches any more.
#include <vector>

#include "kernel/core/roots.h"
#include "kernel/core/storage.h"
#include "tests/unit/gc/gc_fixture.h"

namespace {

using PartialCollection = GcTest;

// A collection after an empty top-level statement, as the statement executor runs it.
void collect_after_statement() {
  gc_state.next_collection = 0;
  statement([] {});
  std::string why;
  EXPECT_TRUE(storage_heap_check(&why)) << why;
}

// A name whose value is a fresh table, made old by a full collection.
Dag old_table(const char* name) {
  Dag table;
  statement([&] {
    table = hashtab_new(4);
    nm(name)[1] = table.ref;
  });
  age();
  collect();
  return table;
}

TEST_F(PartialCollection, AnOldTableKeepsTheEntriesItGainsAfterwards) {
  Dag table = old_table("gc_partial_table");
  Dag key, value, garbage;
  std::vector<Dag> spill;
  statement([&] {
    key = big(11);
    value = list({nm("gc_partial_entry"), big(12)});
    hashtab_add(key.ref, value.ref, table);
    garbage = list({big(13)});
  });
  age();
  std::uint64_t before = gc_state.statistics.collections;
  std::uint32_t partials = gc_state.partial_collections;
  collect_after_statement();
  ASSERT_EQ(gc_state.statistics.collections, before + 1);
  ASSERT_EQ(gc_state.partial_collections, partials + 1);  // it was a partial one
  EXPECT_FALSE(reclaimed(key));
  EXPECT_FALSE(reclaimed(value));
  EXPECT_FALSE(reclaimed(value.op(1)));
  EXPECT_TRUE(reclaimed(garbage));  // a partial collection frees new garbage

  // Entries enough to grow the old buckets: each grown bucket is a new DAG in an old table.
  statement([&] {
    for (std::int32_t i = 0; i < 64; ++i) {
      Dag k = big(100 + i);
      spill.push_back(k);
      hashtab_set(k.ref, list({k}).ref, table);
    }
  });
  age();
  collect_after_statement();
  for (Dag k : spill) {
    EXPECT_FALSE(reclaimed(k));
    HashPair p = hashtab_find(k.ref, table);
    ASSERT_NE(p, HASH_ABSENT);
    EXPECT_FALSE(reclaimed(Dag(hashpair_value(p))));
    EXPECT_EQ(Dag(hashpair_value(p)).op(1).op(1), k);
  }
  EXPECT_EQ(Dag(hashpair_value(hashtab_find(key.ref, table))), value);
}

TEST_F(PartialCollection, AnOldNameKeepsTheValueItIsGivenAfterwards) {
  Dag holder = nm("gc_partial_holder");
  statement([&] { holder[1] = list({big(21)}).ref; });
  age();
  collect();
  // A name that is not in the name table, held by old data: only the write barrier sees it.
  Dag local;
  statement([&] {
    local = dag_copy(nm("gc_partial_local"));
    local[1] = 0;
    holder[1] = list({local}).ref;
  });
  age();
  collect_after_statement();
  collect_after_statement();  // the list and the copied name are old now
  Dag value;
  statement([&] {
    value = list({big(22), big(23)});
    local[1] = value.ref;
    dag_write_barrier(local);
  });
  age();
  std::uint32_t partials = gc_state.partial_collections;
  collect_after_statement();
  ASSERT_EQ(gc_state.partial_collections, partials + 1);
  EXPECT_FALSE(reclaimed(value));
  EXPECT_EQ(Dag(local[1]), value);
}

TEST_F(PartialCollection, AFullCollectionFreesOldDataNothingReaches) {
  Dag holder = nm("gc_partial_dropped");
  Dag dropped;
  statement([&] {
    dropped = list({big(31), big(32)});
    holder[1] = dropped.ref;
  });
  age();
  collect();
  holder[1] = 0;
  collect_after_statement();
  EXPECT_FALSE(reclaimed(dropped));  // old data stays until a full collection
  collect();
  EXPECT_TRUE(reclaimed(dropped));
}

// A removal moves a bucket's last pair into the hole: when that pair is new, the move is noted,
// or the partial collection would look for the new pair where it no longer is.
TEST_F(PartialCollection, ANewPairMovedByARemovalKeepsItsValue) {
  Dag table = old_table("gc_partial_moved");
  std::vector<Dag> keys;
  statement([&] {
    for (std::int32_t i = 0; i < 16; ++i) {
      keys.push_back(big(200 + i));
      hashtab_add(keys.back().ref, list({keys.back()}).ref, table);
    }
  });
  age();
  collect();  // the pairs are old data now
  Dag key, value;
  statement([&] {
    key = big(300);
    value = list({big(301)});
    hashtab_add(key.ref, value.ref, table);
    // The first key of the new pair's bucket goes; the new pair, last, takes its place.
    Dag bucket = table.op(hashtab_bucket_index(key.ref, table.length() - 1) + 1);
    ASSERT_NE(Word(bucket[1]), key.ref);
    hashtab_remove(bucket[1], table);
    ASSERT_EQ(Word(bucket[1]), key.ref);
  });
  age();
  std::uint32_t partials = gc_state.partial_collections;
  collect_after_statement();
  ASSERT_EQ(gc_state.partial_collections, partials + 1);
  EXPECT_FALSE(reclaimed(value));
  EXPECT_FALSE(reclaimed(value.op(1)));
  EXPECT_EQ(Dag(hashpair_value(hashtab_find(key.ref, table))), value);
}

// Whether the simplification table holds d under its signature.
bool in_simpl_table(Dag d, Word signature) {
  Dag bucket = simpl_table.op(hashtab_bucket_index(signature, simpl_table.length() - 1) + 1);
  if (!bucket) return false;
  for (Word pair = bucket.ref + 1; hashpair_key(pair) != 0; pair += 2)
    if (hashpair_key(pair) == signature && hashpair_value(pair) == d.ref) return true;
  return false;
}

// A partial collection prunes only the weak table's pairs stored since the last collection and
// those it could not decide then: what it frees must leave the table with it, what it keeps
// must stay found.
TEST_F(PartialCollection, TheSimplificationTableLosesWhatAPartialCollectionFrees) {
  Dag holder = nm("gc_partial_simpl");
  collect();
  Dag kept, dropped, rooted;
  Word kept_sig = 0, dropped_sig = 0, rooted_sig = 0;
  statement([&] {
    kept = simpl_simplify(list({big(401), big(402)}));
    dropped = simpl_simplify(list({big(403), big(404)}));
    rooted = simpl_simplify(list({big(405), big(406)}));
    kept_sig = dag_signature(kept);
    dropped_sig = dag_signature(dropped);
    rooted_sig = dag_signature(rooted);
    holder[1] = kept.ref;
    dag_write_barrier(holder);
    gc_protect(rooted);
  });
  age();
  std::uint32_t partials = gc_state.partial_collections;
  collect_after_statement();
  ASSERT_EQ(gc_state.partial_collections, partials + 1);
  EXPECT_TRUE(in_simpl_table(kept, kept_sig));
  EXPECT_TRUE(reclaimed(dropped));
  EXPECT_FALSE(in_simpl_table(dropped, dropped_sig));
  // Held by a root alone, the entry stays undecided: with the root gone, the next partial
  // collection frees it and its pair though nothing was stored into its bucket since.
  EXPECT_FALSE(reclaimed(rooted));
  EXPECT_TRUE(in_simpl_table(rooted, rooted_sig));
  gc_unprotect(rooted);
  statement([] {});
  age();
  collect_after_statement();
  ASSERT_EQ(gc_state.partial_collections, partials + 2);
  EXPECT_TRUE(reclaimed(rooted));
  EXPECT_FALSE(in_simpl_table(rooted, rooted_sig));
  EXPECT_TRUE(in_simpl_table(kept, kept_sig));
}

// Old marking passes through live generations. What it reaches there stays kept while its
// generation lives, though old data drops it: the C++ code running the statement may hold it on
// nothing else (the debugger runs a planted statement it then takes out of the body).
TEST_F(PartialCollection, ADagOfALiveGenerationOutlivesTheOldDataThatDropsIt) {
  Dag holder = nm("gc_partial_live");
  Dag held;
  statement([&] {
    held = list({big(41), big(42)});
    holder[1] = held.ref;
    collect();  // reached through the name: old data now
    holder[1] = 0;
    collect();
    EXPECT_FALSE(reclaimed(held));
    EXPECT_FALSE(reclaimed(held.op(1)));
  });
  age();
  collect();
  EXPECT_TRUE(reclaimed(held));
}

}  // namespace
