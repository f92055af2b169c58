// Kernel utilities: text buffers, doubles, deep copies, reachable names, attributes, keywords;
// and arenas drawing their memory from the heap.
#include <cmath>
#include <cstring>
#include <set>
#include <vector>
#include <string>

#include "kernel/arena/arena.h"
#include "kernel/core/dag_common.h"
#include "kernel/core/util.h"
#include "tests/unit/core/core_fixture.h"

// Lets an impossible request come back as null, so that "out of memory" can be seen.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

using Utilities = CoreTest;

// Each append returns the buffer to use from then on, since growth may move it; the old pointer
// must not be used again.
TEST_F(Utilities, BufferGrowth) {
  char* text = strbuf_new();
  EXPECT_EQ(strbuf_capacity(text), 256u);
  EXPECT_STREQ(text, "");
  std::set<std::size_t> capacities;
  for (int i = 0; i < 300; ++i) {
    text = strbuf_append_char(text, static_cast<char>('a' + i % 26));
    capacities.insert(strbuf_capacity(text));
  }
  // Exactly one growth, by half: 256 + 128 = 384 is enough for 300 characters and the terminator.
  EXPECT_EQ(capacities, (std::set<std::size_t>{256, 384}));
  EXPECT_EQ(strbuf_length(text), 300u);
  EXPECT_EQ(std::strlen(text), 300u);
  std::string long_text(1000, 'z');
  text = strbuf_append(text, long_text.c_str());
  EXPECT_EQ(strbuf_capacity(text), 1944u);  // 576, 864, 1296, 1944: the first above 1300
  EXPECT_EQ(strbuf_length(text), 1300u);
  strbuf_free(text);

  char* name = strbuf_append(strbuf_new(), "buffered");
  EXPECT_EQ(strbuf_to_name(name), intern_name("buffered"));
  char* str = strbuf_append_char(strbuf_new(), 'q');
  EXPECT_EQ(strbuf_to_string(str), intern_string("q"));
}

TEST_F(Utilities, ReallocationFailureIsASystemError) {
  // No allocator can grant half the address space. The sanitizer option at the top makes such a
  // request return null instead of ending the process, so the kernel's own error is reached.
  auto r = raised_by([] { core_xrealloc(nullptr, SIZE_MAX / 2); });
  EXPECT_EQ(error_text(r), "out of memory");
  EXPECT_EQ(r->state, ERRSTATE_SYSTEM);
}

// Digits are in base 10000, least significant first, and the sign is in the tag. {2345, 1} is 1 *
// 10000 + 2345 = 12345.
Dag integer(std::initializer_list<Word> digits, bool negative = false) {
  Dag d = new_dag_zeroed(static_cast<std::uint32_t>(digits.size() + 1), negative ? TAG_INTNEG : TAG_INTPOS);
  std::uint32_t i = 1;
  for (Word w : digits) d[i++] = w;
  return d;
}

// Fills all digits but the most significant with `each`. 76 words with each = 0 and top = 1 make
// 10000^75 = 10^300.
Dag integer_of_words(std::uint32_t words, Word each, Word top) {
  Dag d = new_dag_zeroed(words + 1, TAG_INTPOS);
  for (std::uint32_t i = 1; i < words; ++i) d[i] = each;
  d[words] = top;
  return d;
}

// The value is mantissa * 10^exponent, both integers: 15 and -1 make 1.5.
Dag float_of(Dag mantissa, Dag exponent) { return new_dag3(TAG_FLOAT, mantissa.ref, exponent.ref); }

TEST_F(Utilities, NumbersAsDoubles) {
  EXPECT_EQ(dag_to_double(integer({2345, 1})), 12345.0);
  EXPECT_EQ(dag_to_double(integer({2345, 1}, true)), -12345.0);
  EXPECT_EQ(dag_to_double(new_dag3(TAG_RATIONAL, integer({1}).ref, integer({4}).ref)), 0.25);
  EXPECT_EQ(dag_to_double(float_of(integer({15}), integer({1}, true))), 1.5);
  EXPECT_EQ(dag_to_double(float_of(integer({15}, true), integer({20}))), -1.5e21);
  // Compared with a tolerance of a few units in the last place, as scaling by 10^-300 may round.
  EXPECT_DOUBLE_EQ(dag_to_double(float_of(integer({3}), integer({300}, true))), 3e-300);
  EXPECT_EQ(dag_to_double(float_of(integer({0}), integer({5}, true))), 0.0);

  double big = dag_to_double(integer_of_words(75, 9999, 9999));  // 10^300 - 1
  EXPECT_TRUE(std::isfinite(big));
  EXPECT_GT(big, 9e299);
  // The limits are stricter than the range of a double: 10^300 and the subnormal 1.5e-320 could
  // both be represented, yet are refused. The seven-digit exponent exceeds 10^24, so it does not
  // even fit a 64-bit integer.
  struct Case {
    Dag d;
    const char* message;
  } failures[] = {
      {integer_of_words(76, 0, 1), "integer too large for double"},  // 10^300
      {float_of(integer({15}), integer({321}, true)), "exponent too large"},  // 1.5e-320
      {float_of(integer({1}), integer({309})), "exponent too large"},
      {float_of(integer({1}), integer({1, 1, 1, 1, 1, 1, 1})), "exponent too large"},
      {intern_name("x"), "cannot convert to a double"},
  };
  for (const Case& c : failures)
    EXPECT_EQ(error_text(raised_by([&] { dag_to_double(c.d); })), c.message);
}

// x + f(x)^2 + f(x): the call f(x) is one DAG, shared.
struct SharedExpression {
  // Members are initialized in the order of declaration and each uses earlier ones, so the order
  // must stay. The sum holds pairs of term and coefficient: x and 1, f(x)^2 and 1, f(x) and 1.
  // `call` and `one` are each built once and referenced several times.
  Dag x = intern_name("x");
  Dag call = new_dag3(TAG_FUNCTION, intern_name("f").ref, new_dag2(TAG_EXPSEQ, x.ref).ref);
  Dag power = new_dag3(TAG_PROD, call.ref, integer({2}).ref);
  Dag one = integer({1});
  Dag sum = new_dag7(TAG_SUM, x.ref, one.ref, power.ref, one.ref, call.ref, one.ref);
};

// Without an allocator the copy is made in the kernel's heap and keeps the unique names. Shared
// parts are recognized through a memo of what was already copied, which must be empty again after
// a completed copy.
TEST_F(Utilities, DeepCopyKeepsSharing) {
  SharedExpression e;
  Dag copy = dag_deep_copy(e.sum, nullptr, nullptr);
  ASSERT_NE(copy, DEEP_COPY_FAILED);
  EXPECT_NE(copy, e.sum);
  EXPECT_EQ(copy.shape(), e.sum.shape());
  EXPECT_EQ(copy.op(1), e.x);  // names stay the unique names
  Dag call_copy = copy.op(5);
  EXPECT_NE(call_copy, e.call);
  EXPECT_EQ(copy.op(3).op(1), call_copy);  // both occurrences are one DAG
  EXPECT_EQ(copy.op(2), copy.op(4));
  EXPECT_EQ(copy.op(2)[1], 1u);
  EXPECT_EQ(hashtab_count(util_deep_copy_memo()), 0u);
}

// Adapts arena_alloc to the callback the deep copy expects; the context pointer carries the arena.
Word* arena_words(void* context, std::uint32_t words) {
  return static_cast<Word*>(arena_alloc(static_cast<Arena*>(context), words));
}

TEST_F(Utilities, DeepCopyIntoCallerMemory) {
  SharedExpression e;
  Arena arena;
  arena_init(&arena, 0, "copy");
  Dag copy = dag_deep_copy(e.sum, arena_words, &arena);
  ASSERT_NE(copy, DEEP_COPY_FAILED);
  Dag x_copy = copy.op(1);
  // With an allocator given, names are copied too, so the result does not depend on the name
  // table. The copied x has the same text but is not the interned name, and all its occurrences
  // still share one copy.
  EXPECT_NE(x_copy, e.x);
  EXPECT_STREQ(names_symbol_text(x_copy), "x");
  EXPECT_EQ(x_copy[1], 0u);
  EXPECT_EQ(copy.op(3).op(1), copy.op(5));
  EXPECT_EQ(copy.op(5).op(2).op(1), x_copy);
  // Comes last, because the copy lives in the arena and is gone after this.
  arena_release(&arena);
}

// The number of requests that still succeed. With 2, the first two calls return blocks and the
// third raises the error.
int allocations_before_failure = 0;
Word* failing_words(void*, std::uint32_t words) {
  if (allocations_before_failure-- == 0) kernel_error("allocator gave up");
  return foreign_alloc(words);
}

// There are two ways to fail. A DAG that cannot be copied, even deep inside another, gives
// DEEP_COPY_FAILED and leaves the memo empty; an error raised by the allocator jumps out of the
// copy and leaves entries behind.
TEST_F(Utilities, DeepCopyFailures) {
  SharedExpression e;
  Dag with_debug = new_dag3(TAG_LIST, new_dag2(TAG_DEBUG, 0).ref, e.x.ref);
  EXPECT_EQ(dag_deep_copy(with_debug, nullptr, nullptr), DEEP_COPY_FAILED);
  EXPECT_EQ(dag_deep_copy(new_dag2(TAG_FOREIGN, 0), nullptr, nullptr), DEEP_COPY_FAILED);
  EXPECT_EQ(hashtab_count(util_deep_copy_memo()), 0u);

  // An error abandons a copy; the next copy starts with an empty memo.
  allocations_before_failure = 2;
  EXPECT_EQ(error_text(raised_by([&] { dag_deep_copy(e.sum, failing_words, nullptr); })),
            "allocator gave up");
  EXPECT_GT(hashtab_count(util_deep_copy_memo()), 0u);
  // Entries left by the abandoned copy would lead this one to blocks that were never finished, so
  // they must be dropped first.
  Dag copy = dag_deep_copy(e.sum, nullptr, nullptr);
  EXPECT_NE(copy, DEEP_COPY_FAILED);
  EXPECT_NE(copy.op(5), e.call);
}

// Records every request; the words are blocks of the heap.
struct RecordingAllocator {
  std::vector<std::uint32_t> requests;
  // Static, so that it can be passed as a plain function pointer, with the recorder as its
  // context. The block returned starts at its header word, which the copy then overwrites.
  static Word* words(void* context, std::uint32_t n) {
    static_cast<RecordingAllocator*>(context)->requests.push_back(n);
    return new_dag_zeroed(n, TAG_INTPOS).words();
  }
};

// A one-dimensional HFARRAY 1..count whose count word may claim more than its storage holds.
Dag hfarray_claiming(std::uint32_t count, std::uint32_t stored) {
  // Two words for each double and one for the header. The loop gives every data word a different
  // value, so a shifted or shortened copy would show.
  Dag storage = new_dag_zeroed(2 * stored + 1, TAG_INTPOS);
  for (std::uint32_t i = 1; i < storage.length(); ++i) storage[i] = i;
  Dag h = new_dag_zeroed(5, TAG_HFARRAY);
  // The HFARRAY points at the first data word, one past the storage block's header; readers
  // subtract 1 to get back to the block.
  h[1] = storage.ref + 1;
  h[2] = count;
  h[3] = 1;
  h[4] = count;
  return h;
}

TEST_F(Utilities, DeepCopyOfHfarrayBlocks) {
  RecordingAllocator alloc;
  // The largest block an HFARRAY keeps of its own is copied whole into the caller's words.
  Dag largest = hfarray_claiming(HFARRAY_BLOCK_ELEMENTS_MAX, HFARRAY_BLOCK_ELEMENTS_MAX);
  Dag copy = dag_deep_copy(largest, RecordingAllocator::words, &alloc);
  ASSERT_NE(copy, DEEP_COPY_FAILED);
  // The HFARRAY itself is requested first, then its storage with the header.
  EXPECT_EQ(alloc.requests, (std::vector<std::uint32_t>{5, 2 * HFARRAY_BLOCK_ELEMENTS_MAX + 1}));
  EXPECT_EQ(copy[2], HFARRAY_BLOCK_ELEMENTS_MAX);
  EXPECT_EQ(Dag(copy[1] - 1).shape(), TAG_INTPOS | (2 * HFARRAY_BLOCK_ELEMENTS_MAX + 1));
  EXPECT_EQ(std::memcmp(dag_base + copy[1], dag_base + largest[1], 2 * HFARRAY_BLOCK_ELEMENTS_MAX * 4), 0);
  // Counts past it fail before any block is asked for, also where 2 * count + 1 wraps in 32 bits.
  for (std::uint32_t count : {HFARRAY_BLOCK_ELEMENTS_MAX + 1, 0x80000000u, 0xffffffffu}) {
    SCOPED_TRACE(count);
    // Cleared in every round, so the single request of 5 words shows that the count is checked
    // after the HFARRAY is allocated but before its storage. For 0x80000000, 2 * count + 1 wraps
    // to 1, so a check of the wrapped size would let it pass.
    alloc.requests.clear();
    EXPECT_EQ(dag_deep_copy(hfarray_claiming(count, 1), RecordingAllocator::words, &alloc), DEEP_COPY_FAILED);
    EXPECT_EQ(alloc.requests, (std::vector<std::uint32_t>{5}));
  }
}

TEST_F(Utilities, NamesReachable) {
  Dag x = intern_name("rx"), y = intern_name("ry"), z = intern_name("rz"), f = intern_name("rf");
  // rz occurs nowhere in the sum, so it can be found only by following the value of rx.
  x[1] = z.ref;  // rx := rz
  Dag call = new_dag3(TAG_FUNCTION, f.ref,
                      new_dag4(TAG_EXPSEQ, x.ref, intern_string("text").ref, new_dag2(TAG_LOCAL, 1).ref).ref);
  Dag sum = new_dag5(TAG_SUM, call.ref, integer({2}).ref, y.ref, integer({1}).ref);
  Dag names = names_reachable(sum);
  EXPECT_EQ(names.tag(), TAG_EXPSEQ);
  std::set<Word> found;
  for (std::uint32_t i = 1; i < names.length(); ++i) found.insert(names[i]);
  EXPECT_EQ(found, (std::set<Word>{x.ref, y.ref, z.ref, f.ref}));
  // Header and four names. The set above would hide duplicates, so the length is what proves that
  // each name is listed once.
  EXPECT_EQ(names.length(), 5u);
  // Unassigns rx, since a unique name would carry the value on to whoever interns "rx" next.
  x[1] = 0;
}

// Attributes are an optional last operand, behind the sequence: operand 2 of a LIST or SET,
// operand 3 of a FUNCTION or TABLEREF. When it is missing the result is NULL_DAG. For a PROC the
// options in operand 3 are returned instead.
TEST_F(Utilities, Attributes) {
  Dag attrs = intern_name("attr");
  Dag a = intern_name("a");
  Dag seq = new_dag2(TAG_EXPSEQ, a.ref);
  Dag two_options = new_dag3(TAG_EXPSEQ, a.ref, attrs.ref);
  struct Case {
    Dag d;
    Dag expected;
  } cases[] = {
      {a, NULL_DAG},
      {new_dag3(TAG_LIST, seq.ref, attrs.ref), attrs},
      {new_dag2(TAG_LIST, seq.ref), NULL_DAG},
      {new_dag3(TAG_SET, seq.ref, attrs.ref), attrs},
      {new_dag4(TAG_FUNCTION, a.ref, seq.ref, attrs.ref), attrs},
      {new_dag3(TAG_FUNCTION, a.ref, seq.ref), NULL_DAG},
      {new_dag4(TAG_TABLEREF, a.ref, seq.ref, attrs.ref), attrs},
      {new_dag9(TAG_PROC, 0, 0, seq.ref, 0, 0, 0, 0, 0), a},  // one option: the option itself
      {new_dag9(TAG_PROC, 0, 0, two_options.ref, 0, 0, 0, 0, 0), two_options},
      {new_dag3(TAG_SUM, a.ref, a.ref), NULL_DAG},
  };
  for (const Case& c : cases) EXPECT_EQ(attributes_builtin(c.d), c.expected) << dag_type_name(c.d.type());
}

TEST_F(Utilities, Keywords) {
  // Results are the table position plus one, which leaves 0 to mean "not a keyword".
  for (std::uint32_t i = 0; i < KEYWORD_COUNT; ++i) EXPECT_EQ(keyword_lookup(KEYWORD_TEXTS[i]), i + 1);
  struct Case {
    // The match is exact and depends on case: neither "a", a mere beginning of "and", nor "procs",
    // which continues "proc", may be accepted.
    const char* text;
    std::uint32_t index;
  } cases[] = {{"x", 0}, {"proc", 24}, {"Proc", 0}, {"and", 1}, {"while", 32}, {"in", 14},
               {"zzz", 0}, {"", 0}, {"a", 0}, {"options", 22}, {"procs", 0}};
  for (const Case& c : cases) EXPECT_EQ(keyword_lookup(c.text), c.index) << c.text;
  EXPECT_EQ(int_min(-3, 2), -3);
  EXPECT_EQ(int_max(-3, 2), 2);
}

TEST_F(Utilities, ArenasLiveInForeignBlocks) {
  Arena arena;
  arena_init(&arena, ARENA_ALIGN8, "in the heap");
  auto* small = static_cast<Word*>(arena_alloc(&arena, 5));
  auto* large = static_cast<Word*>(arena_alloc(&arena, 700));
  ASSERT_NE(small, nullptr);
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(small) % 8, 0u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(large) % 8, 0u);
  // The chunk pointer is the address foreign_alloc returned, so the block's header is one word
  // before it.
  Dag chunk(static_cast<Word>(arena.chunks - dag_base - 1));
  EXPECT_EQ(chunk.tag(), TAG_FOREIGN);
  // The block's length counts the arena's link words and the FOREIGN header besides the usable
  // words.
  EXPECT_EQ(chunk.length(), 14 + ARENA_LINK_WORDS + 1);
  std::string why;
  EXPECT_TRUE(storage_heap_check(&why)) << why;
  arena_release(&arena);

  HTable* table = strtab_create("heap table", nullptr);
  strtab_insert(table, "k", 5);
  // Starts at 0 so that the 5 checked below can only have come from the lookup, which returns 1
  // when the key is found.
  HKey value = 0;
  EXPECT_EQ(strtab_lookup(table, "k", &value), 1);
  EXPECT_EQ(value, 5u);
  strtab_destroy(table);
}

}  // namespace
