// The collector: garbage reclaimed while roots survive, weak unique and simplification tables,
// weak system remember tables, live generations left alone, statistics.
#include <memory>

#include "kernel/core/storage.h"
#include "kernel/core/util.h"
#include "kernel/hfloat/hfarray.h"
#include "tests/unit/gc/gc_fixture.h"

namespace {

using Collector = GcTest;

bool holds_list_of(Dag l, Dag a, Dag b) {
  return l.type() == LIST && l.op(1).type() == EXPSEQ && l.op(1).length() == 3 &&
         l.op(1).op(1) == a && l.op(1).op(2) == b;
}

TEST_F(Collector, GarbageIsReclaimedWhileRootsSurvive) {
  Dag garbage, garbage_seq, kept, twice, held, a, b;
  std::unique_ptr<GcRoot> handle;
  statement([&] {
    a = nm("gc_root_element");
    b = big(1);
    garbage = list({nm("gc_garbage_element"), big(2)});
    garbage_seq = garbage.op(1);
    kept = list({a, b});
    gc_protect(kept);
    twice = list({a, big(3)});
    gc_protect(twice);
    gc_protect(twice);
    held = list({b, a});
    handle = std::make_unique<GcRoot>(held);
  });
  age();
  collect();
  EXPECT_TRUE(reclaimed(garbage));
  EXPECT_TRUE(reclaimed(garbage_seq));
  EXPECT_GT(gc_state.statistics.words_returned, 0u);
  EXPECT_GE(gc_state.statistics.dead_words, garbage.length());
  for (Dag d : {kept, twice, held, a, b}) EXPECT_FALSE(reclaimed(d));
  EXPECT_TRUE(holds_list_of(kept, a, b));
  EXPECT_TRUE(holds_list_of(held, b, a));
  EXPECT_EQ(gc_protect_count(twice), 2u);

  // Protected twice, unprotected once: still protected.
  EXPECT_EQ(gc_unprotect(twice), 1);
  collect();
  EXPECT_FALSE(reclaimed(twice));
  EXPECT_EQ(twice.op(1).op(1), a);

  EXPECT_EQ(gc_unprotect(twice), 1);
  EXPECT_EQ(gc_unprotect(twice), 0);  // no registration left
  EXPECT_EQ(gc_unprotect(kept), 1);
  handle.reset();
  collect();
  EXPECT_TRUE(reclaimed(twice));
  EXPECT_TRUE(reclaimed(kept));
  EXPECT_TRUE(reclaimed(held));
}

TEST_F(Collector, RootsFollowADagThatIsExtended) {
  Dag moved, handled;
  std::unique_ptr<GcRoot> handle;
  statement([&] {
    Dag d = seq({big(1), big(2)});
    gc_protect(d);
    gc_protect(d);
    moved = dag_extend(d, 3);
    moved.set_op(3, big(3));
    handle = std::make_unique<GcRoot>(seq({big(4)}));
    handled = dag_extend(handle->get(), 1);
  });
  EXPECT_EQ(gc_protect_count(moved), 2u);
  EXPECT_EQ(handle->get(), handled);
  age();
  collect();
  EXPECT_FALSE(reclaimed(moved));
  EXPECT_FALSE(reclaimed(moved.op(3)));
  EXPECT_FALSE(reclaimed(handled));
  EXPECT_EQ(moved.length(), 6u);
  gc_unprotect(moved);
  gc_unprotect(moved);
}

TEST_F(Collector, UnprotectFreeKeepsAStillRegisteredDag) {
  Dag d;
  statement([&] {
    d = list({big(1)});
    gc_protect(d);
    gc_protect(d);
  });
  EXPECT_EQ(gc_unprotect_free(d), 1);
  EXPECT_FALSE(reclaimed(d));  // one registration is left
  EXPECT_EQ(gc_unprotect_free(d), 1);
  EXPECT_TRUE(reclaimed(d));
  EXPECT_EQ(gc_unprotect(d), 0);
}

TEST_F(Collector, NamesWithValuesSurviveAndUnreferencedNamesLeaveTheTable) {
  Dag valued, value, attributed, attributes, lonely, lonely_string;
  statement([&] {
    valued = nm("gc_name_with_value");
    value = list({big(7)});
    valued.set_op(1, value);
    attributed = nm("gc_name_with_attributes");
    attributes = seq({nm("gc_attribute_name")});
    attributed.set_op(2, attributes);
    lonely = nm("gc_unreferenced_name");
    lonely_string = intern_string("gc unreferenced string");
  });
  for (int round = 0; round < 3; ++round) {
    age();
    collect();
    ASSERT_NE(names_find_name("gc_name_with_value"), HASH_ABSENT);
    EXPECT_EQ(hashpair_value(names_find_name("gc_name_with_value")), valued.ref);
    EXPECT_EQ(name_value(valued), value);
    EXPECT_FALSE(reclaimed(value));
    EXPECT_EQ(value.op(1).op(1).length(), big(7).length());
    ASSERT_NE(names_find_name("gc_name_with_attributes"), HASH_ABSENT);
    EXPECT_EQ(names_symbol_attributes(attributed), attributes);
    EXPECT_NE(names_find_name("gc_attribute_name"), HASH_ABSENT);  // kept by the attributes
  }
  EXPECT_EQ(names_find_name("gc_unreferenced_name"), HASH_ABSENT);
  EXPECT_EQ(names_find_string("gc unreferenced string"), HASH_ABSENT);
  EXPECT_TRUE(reclaimed(lonely));
  EXPECT_TRUE(reclaimed(lonely_string));
  // Interning the text again makes a new name, without a value.
  Dag again = nm("gc_unreferenced_name");
  EXPECT_EQ(again[1], 0u);
  EXPECT_EQ(names_symbol_attributes(again), NULL_DAG);
  EXPECT_EQ(hashpair_value(names_find_name("gc_unreferenced_name")), again.ref);
  valued.set_op(1, Dag());
  attributed.set_op(2, NULL_DAG);
}

bool in_simpl_table(Dag e, Word signature) {
  HashPair p = hashtab_find(signature, simpl_table);
  if (p == HASH_ABSENT) return false;
  for (; hashpair_key(p) != 0; p += 2)
    if (hashpair_key(p) == signature && hashpair_value(p) == e.ref) return true;
  return false;
}

TEST_F(Collector, SimplifiedDagsLeaveTheSimplificationTable) {
  Dag dropped, kept;
  Word dropped_sig = 0, kept_sig = 0;
  statement([&] {
    Dag x = nm("gc_simpl_x"), y = nm("gc_simpl_y");
    dropped = simpl_simplify(dag_of(TAG_SUM, {x, num(1), y, num(2)}));
    dropped_sig = dag_signature(dropped);
    kept = simpl_simplify(dag_of(TAG_SUM, {x, num(3), y, num(1)}));
    kept_sig = dag_signature(kept);
    gc_protect(kept);
  });
  ASSERT_TRUE(in_simpl_table(dropped, dropped_sig));
  age();
  collect();
  EXPECT_FALSE(in_simpl_table(dropped, dropped_sig));
  EXPECT_TRUE(reclaimed(dropped));
  EXPECT_TRUE(in_simpl_table(kept, kept_sig));
  // The kept sum is still the canonical copy, and its names are still the unique ones.
  Dag x = nm("gc_simpl_x"), y = nm("gc_simpl_y");
  EXPECT_EQ(kept.op(1), x);
  EXPECT_EQ(simpl_simplify(dag_of(TAG_SUM, {y, num(1), x, num(3)})), kept);
  gc_unprotect(kept);
}

TEST_F(Collector, KernelObjectsHeldInCodeSurviveAndAreNotOverwritten) {
  for (int round = 0; round < 3; ++round) {
    age();
    collect();
  }
  // Allocate over whatever was freed: a freed shared object would be overwritten.
  statement([] {
    for (int i = 0; i < 20000; ++i) list({big(i), big(i + 1)});
  });
  EXPECT_EQ(NULL_DAG.shape(), SHAPE_EMPTY_EXPSEQ);
  EXPECT_EQ(simpl_simplify(seq({})), NULL_DAG);
  EXPECT_EQ(make_integer(5), simpl_simplify(make_integer(5)));
  EXPECT_TRUE(integer_equals_int(make_integer(139), 139));
  EXPECT_TRUE(integer_equals_int(make_integer(-140), -140));
  EXPECT_EQ(nm("lasterror"), error_lasterror_name);
  EXPECT_EQ(nm("infinity"), simpl_name_infinity);
  EXPECT_EQ(simpl_imaginary_unit.type(), PROD);
  EXPECT_EQ(simpl_imaginary_unit.op(2), simpl_one_half);
  EXPECT_TRUE(integer_equals_int(simpl_one_half.op(2), 2));
  EXPECT_NE(names_find_name("ran out of memory"), HASH_ABSENT);
}

TEST_F(Collector, LiveGenerationsAreNotCollected) {
  Dag current, older;
  statement([&] {
    // Garbage of the statement still running survives a collection made inside it.
    current = list({big(1)});
    collect();
    EXPECT_FALSE(reclaimed(current));

    // A generation begun at depth 3 stays live while the evaluation is deeper...
    FrameScope at3;
    at3.frame().depth = 3;
    gc_state.next_generation = 0;
    gc_statement_step(3);
    older = list({big(2)});
    gc_state.next_generation = 0;
    gc_statement_step(4);
    {
      FrameScope at4;
      at4.frame().depth = 4;
      list({big(3)});
    }
    gc_statement_step(4);
    collect();
    EXPECT_FALSE(reclaimed(older));
    EXPECT_EQ(older.op(1).op(1).length(), big(2).length());
    // ...and becomes collectable once it has returned to the depth that made it.
    gc_statement_step(3);
    collect();
    EXPECT_TRUE(reclaimed(older));
  });
  age();
  collect();
  EXPECT_TRUE(reclaimed(current));
}

TEST_F(Collector, WhatLiveObjectsReferenceSurvives) {
  Dag old_child, live_parent;
  statement([&] { old_child = list({big(5)}); });
  age();
  statement(
      [&] {
        live_parent = list({old_child});
        collect();  // the parent's generation is current: its child is kept through it
        EXPECT_FALSE(reclaimed(old_child));
        EXPECT_EQ(live_parent.op(1).op(1), old_child);
      },
      false);
}

// A procedure f := proc() option <options>; ... end with a remember table of one entry.
struct Remembering {
  Dag name, table, key, value;
};

Remembering remembering_procedure(const char* name_text, Dag options) {
  Remembering r;
  r.name = nm(name_text);
  r.table = hashtab_new(128);
  r.key = list({big(10)});
  r.value = list({big(11)});
  hashtab_set(r.key.ref, r.value.ref, r.table);
  Dag proc = new_dag9(TAG_PROC, NULL_DAG.ref, NULL_DAG.ref, options.ref, r.table.ref,
                      make_integer(0).ref, NULL_DAG.ref, NULL_DAG.ref, NULL_DAG.ref);
  r.name.set_op(1, proc);
  return r;
}

TEST_F(Collector, SystemRememberTablesAreWeak) {
  Remembering sys, plain, builtin, shared;
  Dag shared_key;
  statement([&] {
    sys = remembering_procedure("gc_system_proc", seq({nm("system")}));
    plain = remembering_procedure("gc_plain_proc", seq({nm("remember")}));
    builtin = remembering_procedure("gc_builtin_proc", seq({nm("builtin"), nm("remember")}));
    // An entry whose argument and result are referenced from elsewhere stays.
    shared = remembering_procedure("gc_system_proc2", seq({nm("system")}));
    shared_key = shared.key;
    gc_protect(shared.key);
    gc_protect(shared.value);
  });
  age();
  collect();
  EXPECT_EQ(hashtab_count(sys.table), 0u);
  EXPECT_TRUE(reclaimed(sys.key));
  EXPECT_TRUE(reclaimed(sys.value));
  EXPECT_EQ(hashtab_count(builtin.table), 0u);
  EXPECT_FALSE(reclaimed(sys.table));  // the table itself belongs to the procedure
  EXPECT_EQ(hashtab_count(plain.table), 1u);
  EXPECT_FALSE(reclaimed(plain.key));
  EXPECT_FALSE(reclaimed(plain.value));
  ASSERT_EQ(hashtab_count(shared.table), 1u);
  EXPECT_EQ(hashpair_value(hashtab_find(shared_key.ref, shared.table)), shared.value.ref);
  for (Dag n : {sys.name, plain.name, builtin.name, shared.name}) n.set_op(1, Dag());
  gc_unprotect(shared.key);
  gc_unprotect(shared.value);
}

TEST_F(Collector, RememberKeysThatAreSequencesNeedEveryElement) {
  Remembering r;
  Dag kept_element;
  statement([&] {
    r = remembering_procedure("gc_seq_key_proc", seq({nm("system")}));
    kept_element = big(20);
    gc_protect(kept_element);
    gc_protect(r.value);
    // Two keys: one whose elements are all referenced elsewhere, one with an element that is not.
    Dag good = seq({kept_element, nm("gc_seq_key_proc")});
    Dag bad = seq({kept_element, big(21)});
    hashtab_set(good.ref, r.value.ref, r.table);
    hashtab_set(bad.ref, r.value.ref, r.table);
  });
  age();
  collect();
  // The list key of the helper is referenced from nowhere; the good sequence key stays.
  EXPECT_EQ(hashtab_count(r.table), 1u);
  r.name.set_op(1, Dag());
  gc_unprotect(kept_element);
  gc_unprotect(r.value);
}

TEST_F(Collector, StatisticsCountMarkedDagsByType) {
  GcRoot kept(list({big(1), big(2), nm("gc_stat_name")}));
  age();
  std::uint64_t before = gc_state.statistics.collections;
  Dag matrix = gc_statistics();
  EXPECT_EQ(gc_state.statistics.collections, before + 1);
  ASSERT_EQ(matrix.type(), LIST);
  ASSERT_EQ(matrix.length(), 3u);
  EXPECT_EQ(matrix.op(2), nm("matrix"));
  Dag rows = matrix.op(1);
  ASSERT_EQ(rows.length(), GC_STATISTICS_TYPES + 1);
  for (std::uint32_t t = 1; t <= GC_STATISTICS_TYPES; ++t) {
    Dag row = rows.op(t).op(1);
    ASSERT_EQ(row.length(), 4u);
    EXPECT_STREQ(names_symbol_text(row.op(1)), dag_type_name(t));
    EXPECT_TRUE(integer_equals_int(row.op(2),
                                   static_cast<std::int32_t>(gc_state.statistics.marked_count[t])));
    EXPECT_TRUE(integer_equals_int(
        row.op(3), static_cast<std::int32_t>(4 * gc_state.statistics.marked_words[t])));
  }
  // The kept list, its sequence and its two large integers were marked at least.
  EXPECT_GE(gc_state.statistics.marked_count[LIST], 1u);
  EXPECT_GE(gc_state.statistics.marked_count[INTPOS], 2u);
  EXPECT_GE(gc_state.statistics.marked_count[NAME], 1u);
  EXPECT_EQ(gc_state.statistics.marked_count[GARBAGE], 0u);
  EXPECT_TRUE(simpl_simplify(matrix) == matrix);
}

// Root sources stand for the evaluator's and the top level's roots.
Dag source_root;
void mark_source_root() { gc_mark(source_root); }

TEST_F(Collector, RootSourcesOfOtherLayers) {
  statement([] { source_root = list({big(30)}); });
  gc_add_root_source(mark_source_root);
  gc_add_root_source(mark_source_root);  // one entry
  age();
  collect();
  EXPECT_FALSE(reclaimed(source_root));
  gc_remove_root_source(mark_source_root);
  collect();
  EXPECT_TRUE(reclaimed(source_root));
  // Outside a collection, gc_mark changes nothing.
  Dag d = list({big(31)});
  Word header = d.header();
  gc_mark(d);
  EXPECT_EQ(d.header(), header);
}

TEST_F(Collector, HardwareFloatArrays) {
  Dag small, storage, large, kept;
  statement([&] {
    // A small array's elements live in a DAG of their own, addressed through word 1.
    small = hfarray_new(2, 1);
    storage = Dag(small[HFARRAY_DATA] - 1);
    gc_protect(small);
    // Larger ones lie above the heap, which stops growing below them while they live.
    kept = hfarray_new(GC_HFARRAY_OWN_STORAGE + 1, 1);
    gc_protect(kept);
    large = hfarray_new(4 * GC_HFARRAY_OWN_STORAGE, 1);
  });
  EXPECT_EQ(storage.type(), INTPOS);
  EXPECT_NE(storage_state.heap_ceiling, 0u);
  std::uint64_t ceiling = storage_state.heap_ceiling;
  age();
  collect();
  EXPECT_FALSE(reclaimed(storage));
  EXPECT_TRUE(reclaimed(large));
  EXPECT_GT(storage_state.heap_ceiling, ceiling) << "the dead array's storage went back";
  hfarray_put(hfarray_data(kept), GC_HFARRAY_OWN_STORAGE, 2.5);
  EXPECT_EQ(hfarray_get(hfarray_data(kept), GC_HFARRAY_OWN_STORAGE), 2.5);
  gc_unprotect(small);
  gc_unprotect(kept);
  age();
  collect();
  EXPECT_EQ(storage_state.heap_ceiling, 0u) << "all large storage went back";
}

TEST_F(Collector, ACorruptTableIsASystemError) {
  Dag table;
  statement([&] {
    table = hashtab_new(4);
    table[2] = list({big(1)}).ref;  // a bucket that is not a HASH
    gc_protect(table);
  });
  auto r = raised_by([] { collect_garbage(); });
  ASSERT_TRUE(r);
  EXPECT_EQ(r->state, ERRSTATE_SYSTEM);
  EXPECT_EQ(r->message, "gc-1");
  EXPECT_FALSE(gc_state.collecting);
  std::string why;
  EXPECT_TRUE(storage_heap_check(&why)) << why;
  gc_unprotect(table);
  table[2] = 0;  // its generation is still live, so the next collection would trace it
  collect();
}

TEST_F(Collector, DeepStructuresAreMarkedWithoutRecursion) {
  GcRoot chain(list({big(0)}));
  statement([&] {
    for (int i = 0; i < 200000; ++i) chain = list({chain.get()});
  });
  age();
  collect();
  Dag d = chain.get();
  int depth = 0;
  while (d.op(1).op(1).type() == LIST) {
    d = d.op(1).op(1);
    ++depth;
  }
  EXPECT_EQ(depth, 200000);
  EXPECT_FALSE(reclaimed(d));
}

}  // namespace
