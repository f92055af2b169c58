// Unique names and strings, pointer-keyed hash tables, structural signatures.
#include <cstring>
#include <string>
#include <vector>

#include "tests/unit/core/core_fixture.h"

namespace {

using Names = CoreTest;

// The hash starts at 1 and for each byte is multiplied by 1027 and has the byte added as a signed
// char, in wrapping 32-bit arithmetic. So "\x01" gives 1 * 1027 + 1 = 1028, and "\x80" gives 1027
// - 128 = 899.
TEST_F(Names, StringHash) {
  struct Case {
    const char* text;
    Word hash;
  } cases[] = {
      {"", 1},
      {"\x01", 1028},
      {"\xff", 1027u - 1},  // bytes above 127 count as negative
      {"ab", (1027u + 'a') * 1027u + 'b'},
      {"\x80", 1027u - 128},
  };
  for (const Case& c : cases) EXPECT_EQ(string_hash(c.text), c.hash) << c.text;
}

// Names and strings are interned separately, so the same text gives two DAGs that differ in tag as
// well as in identity. Comparing two handles is therefore enough to compare two names.
TEST_F(Names, InterningIsUniquePerTextAndKind) {
  Dag x = intern_name("x");
  EXPECT_EQ(intern_name("x"), x);
  Dag sx = intern_string("x");
  EXPECT_NE(sx, x);
  EXPECT_EQ(intern_string("x"), sx);
  EXPECT_EQ(x.tag(), TAG_NAME);
  EXPECT_EQ(sx.tag(), TAG_STRING);
  EXPECT_EQ(x[1], 0u);  // unassigned
  EXPECT_EQ(sx[1], 0u);
  EXPECT_EQ(names_symbol_attributes(x), NULL_DAG);

  HashPair found = names_find_name("x");
  // Must stop the test on failure, because the next line reads a value through the pair.
  ASSERT_NE(found, HASH_ABSENT);
  EXPECT_EQ(hashpair_value(found), x.ref);
  EXPECT_EQ(hashpair_value(names_find_string("x")), sx.ref);
  EXPECT_EQ(names_find_name("never made here"), HASH_ABSENT);
  EXPECT_EQ(names_find_name("never made here"), HASH_ABSENT);  // finding does not create
}

TEST_F(Names, TextIsZeroPaddedToTheWordBoundary) {
  for (std::size_t n = 0; n <= 12; ++n) {
    std::string text(n, 'k');
    Dag d = intern_name(text.c_str());
    // Header, two more words, then n / 4 + 1 words of text, which leaves room for the terminating
    // zero. "abc" fits with its zero in one word (length 4), while "abcd" needs a second word for
    // the zero alone (length 5).
    std::uint32_t expected = static_cast<std::uint32_t>(n / 4 + 4);
    EXPECT_EQ(d.length(), expected) << n;
    const auto* bytes = reinterpret_cast<const unsigned char*>(d.words() + 3);
    // Starts at n, so the terminator is checked along with the padding behind it.
    for (std::size_t i = n; i < (expected - 3) * 4; ++i) EXPECT_EQ(bytes[i], 0) << n << " " << i;
  }
  EXPECT_EQ(intern_name("abc").length(), 4u);
  EXPECT_EQ(intern_name("abcd").length(), 5u);
  EXPECT_EQ(intern_string("abcdefg").length(), 5u);
}

// An equal hash alone must not count as a match: the lookup has to tell the texts apart, whichever
// of the two was interned first.
TEST_F(Names, TextsWithTheSameHashShareABucket) {
  const char* a = "xP9Rvt6";
  const char* b = "f)^2~SC";
  ASSERT_EQ(string_hash(a), string_hash(b));
  Dag da = intern_name(a);
  Dag db = intern_name(b);
  EXPECT_NE(da, db);
  EXPECT_STREQ(names_symbol_text(da), a);
  EXPECT_STREQ(names_symbol_text(db), b);
  EXPECT_EQ(intern_name(a), da);
  EXPECT_EQ(intern_name(b), db);
  EXPECT_EQ(hashpair_value(names_find_name(b)), db.ref);
  EXPECT_EQ(hashpair_value(names_find_name(a)), da.ref);
}

// Keys that fall into one bucket of a table of `buckets` buckets.
std::vector<Word> keys_of_one_bucket(std::uint32_t buckets, std::size_t count, Word from = 100) {
  std::vector<Word> keys;
  // The target is the bucket of key 100 whatever `from` is, so a later call with a higher `from`
  // yields further keys of the same bucket without repeating earlier ones.
  std::uint32_t target = hashtab_bucket_index(100, buckets);
  for (Word k = from; keys.size() < count; ++k)
    if (hashtab_bucket_index(k, buckets) == target) keys.push_back(k);
  return keys;
}

// The index is key + (key >> 4), with a signed shift, modulo the bucket count. For 0x80000000 the
// shift gives 0xf8000000, the sum wraps to 0x78000000 and the low 30 bits are 0x38000000; an
// unsigned shift would give 0x08000000.
TEST_F(Names, BucketIndex) {
  struct Case {
    Word key;
    std::uint32_t buckets, index;
  } cases[] = {
      {0, 8, 0},
      {16, 8, 1},                 // 16 + 1
      {0xfffffff0u, 8, 7},        // -16 + (-1), with an arithmetic shift
      {0x80000000u, 1u << 30, 0x38000000u},  // the sign is copied into the shifted bits
  };
  for (const Case& c : cases) EXPECT_EQ(hashtab_bucket_index(c.key, c.buckets), c.index) << c.key;
}

TEST_F(Names, BucketsGrowFrom7To17) {
  Dag table = hashtab_new(8);
  EXPECT_EQ(table.shape(), TAG_HASHTAB | 9);
  std::vector<Word> keys = keys_of_one_bucket(8, 3);
  // Word 0 of the table is its header, so bucket i sits in operand i + 1. Key 100 goes to (100 +
  // 6) mod 8 = 2, hence slot 3.
  std::uint32_t slot = hashtab_bucket_index(keys[0], 8) + 1;
  EXPECT_EQ(hashtab_find(keys[0], table), HASH_ABSENT);  // empty bucket
  hashtab_add(keys[0], 1, table);
  EXPECT_EQ(table.op(slot).shape(), TAG_HASH | 7);
  hashtab_add(keys[1], 2, table);
  EXPECT_EQ(table.op(slot).length(), 7u);
  // Seven words are a header and three pairs, but the last pair must stay zero, so only two
  // entries fit and the third makes the bucket grow by 10 words.
  hashtab_add(keys[2], 3, table);
  // Fetched from the slot again, because growing can put a different block there.
  Dag bucket = table.op(slot);
  ASSERT_EQ(bucket.length(), 17u);
  EXPECT_EQ(bucket[15], 0u);
  EXPECT_EQ(bucket[16], 0u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(hashpair_value(hashtab_find(keys[i], table)), i + 1);
  EXPECT_EQ(hashtab_count(table), 3u);

  // The bucket keeps growing by (length div 10) x 2 + 10 and always ends with a zero pair.
  std::vector<Word> more = keys_of_one_bucket(8, 40, keys[2] + 1);
  for (Word k : more) hashtab_add(k, 9, table);
  bucket = table.op(slot);
  EXPECT_EQ(bucket[bucket.length() - 2], 0u);
  EXPECT_EQ(hashtab_count(table), 43u);
  // 83 words hold 41 pairs, which is 40 entries and the zero pair, so 43 entries need one more
  // step, to 109.
  EXPECT_EQ(bucket.length(), 109u);  // 7, 17, 29, 43, 61, 83, 109
}

TEST_F(Names, SetAddRemoveClear) {
  Dag table = hashtab_new(4);
  std::vector<Word> keys = keys_of_one_bucket(4, 4);
  HashPair p = hashtab_set(keys[0], 10, table);
  // Setting a present key overwrites the value in its pair and returns that same pair, whereas
  // hashtab_add appends without looking for the key.
  EXPECT_EQ(hashtab_set(keys[0], 11, table), p);
  EXPECT_EQ(hashpair_value(p), 11u);
  hashtab_add(keys[0], 12, table);  // a second pair with the same key
  hashtab_set(keys[1], 20, table);
  hashtab_set(keys[2], 30, table);
  EXPECT_EQ(hashtab_count(table), 4u);

  std::uint32_t before = hashtab_count(table);
  hashtab_remove(keys[3], table);  // absent: nothing changes
  EXPECT_EQ(hashtab_count(table), before);
  // Key 999 belongs to a bucket that was never filled, while keys[3] above shares the filled one,
  // so both ways of being absent are covered.
  hashtab_remove(999, table);
  EXPECT_EQ(hashtab_count(table), before);

  hashtab_remove(keys[1], table);
  EXPECT_EQ(hashtab_find(keys[1], table), HASH_ABSENT);
  EXPECT_EQ(hashpair_value(hashtab_find(keys[2], table)), 30u);
  EXPECT_EQ(hashtab_count(table), 3u);

  // Pairs (k0 11) (k0 12) (k2 30): removing k0 moves k2 into the first place, then the scan goes
  // on from the second place, where the other k0 pair now is the last and is zeroed.
  hashtab_remove(keys[0], table);
  EXPECT_EQ(hashtab_find(keys[0], table), HASH_ABSENT);
  EXPECT_EQ(hashtab_count(table), 1u);

  hashtab_set(keys[0], 1, table);
  Dag bucket = table.op(hashtab_bucket_index(keys[0], 4) + 1);
  // With false the bucket block stays in its slot and is only emptied; with true, below, the slot
  // itself becomes 0.
  hashtab_clear(table, false);
  EXPECT_EQ(table.op(hashtab_bucket_index(keys[0], 4) + 1), bucket);
  EXPECT_EQ(hashtab_count(table), 0u);
  hashtab_set(keys[0], 1, table);
  hashtab_clear(table, true);
  EXPECT_EQ(table[hashtab_bucket_index(keys[0], 4) + 1], 0u);
  EXPECT_EQ(hashtab_count(table), 0u);
}

TEST_F(Names, RemovalOfRepeatedKeysNeedNotTakeAll) {
  Dag table = hashtab_new(1);
  hashtab_add(5, 1, table);
  hashtab_add(6, 2, table);
  hashtab_add(5, 3, table);
  // (5 1) (6 2) (5 3): the last pair (5 3) moves into the first place and is not looked at again.
  hashtab_remove(5, table);
  EXPECT_EQ(hashtab_count(table), 2u);
  EXPECT_EQ(hashpair_value(hashtab_find(5, table)), 3u);
  hashtab_remove(5, table);
  EXPECT_EQ(hashtab_find(5, table), HASH_ABSENT);
  EXPECT_EQ(hashpair_value(hashtab_find(6, table)), 2u);
}

TEST_F(Names, Signatures) {
  Dag x = intern_name("x");
  Dag y = intern_name("y");
  EXPECT_EQ(dag_signature(x), x.ref);

  // Arbitrary numbers used as references: the signature takes operands as plain words and never
  // follows them here.
  Dag two(10), three(11);
  // With more than one pair, the order of the pairs in a SUM must not affect the signature.
  Dag sum1 = new_dag5(TAG_SUM, x.ref, two.ref, y.ref, three.ref);
  Dag sum2 = new_dag5(TAG_SUM, y.ref, three.ref, x.ref, two.ref);
  EXPECT_EQ(dag_signature(sum1), dag_signature(sum2));
  Dag prod1 = new_dag5(TAG_PROD, x.ref, two.ref, y.ref, three.ref);
  EXPECT_NE(dag_signature(prod1), dag_signature(sum1));

  // A one-pair SUM, and any other DAG, hashes its words in order.
  Dag one = new_dag3(TAG_SUM, x.ref, two.ref);
  Word expect = (SUM * 1027u + x.ref) * 1027u + two.ref;
  EXPECT_EQ(dag_signature(one), expect);
  Dag list_xy = new_dag3(TAG_EXPSEQ, x.ref, y.ref);
  Dag list_yx = new_dag3(TAG_EXPSEQ, y.ref, x.ref);
  EXPECT_NE(dag_signature(list_xy), dag_signature(list_yx));

  // Each pair is hashed on its own and mixed with its signed shift by 4. Adding up h + 2 * h * h
  // over the pairs is what makes their order irrelevant.
  Word c = x.ref * 1027u + two.ref;
  c += static_cast<Word>(static_cast<std::int32_t>(c) >> 4);
  Word d = y.ref * 1027u + three.ref;
  d += static_cast<Word>(static_cast<std::int32_t>(d) >> 4);
  EXPECT_EQ(dag_signature(sum1), SUM + c + 2u * c * c + d + 2u * d * d);

  Dag proc = new_dag9(TAG_PROC, 1, 2, 3, 4, 5, 6, 7, 8);
  // Only words 3 to 5 of a PROC count, the last with the highest weight: 1054729 is 1027 * 1027.
  EXPECT_EQ(dag_signature(proc), 5u * 1054729u + 4u * 1027u + 3u);
  Dag zero = new_dag9(TAG_PROC, 1, 2, 0, 0, 0, 6, 7, 8);
  EXPECT_EQ(dag_signature(zero), 1u);  // never 0
}

}  // namespace

namespace {

TEST_F(Names, RestartMakesEveryNameAgain) {
  Dag before = intern_name("kept across a restart?");
  before[1] = intern_name("some value").ref;
  // Starts a new name table, so the names made above are no longer found and the same text yields
  // a fresh, unassigned DAG. "some value" is gone too, which is why the count below is only 3.
  names_init();
  Dag after = intern_name("kept across a restart?");
  EXPECT_NE(after, before);
  EXPECT_EQ(after[1], 0u);
  EXPECT_EQ(error_lasterror_name, intern_name("lasterror"));
  EXPECT_EQ(hashtab_count(name_table_dag()), 3u);  // lasterror, the memory message, this one
}

}  // namespace
