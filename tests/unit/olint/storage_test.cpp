// olint's storage manager: object limits, block reuse, growable lists, hash tables, integers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tools/olint/numbers.h"
#include "tools/olint/run.h"
#include "tools/olint/storage.h"

namespace {

// These tests exercise olint's own allocator and the lists, hash tables, names and integers built
// on it, with storage initialised afresh for each test. An object's length counts its header, so
// operands start at index 1. Growing operations return the handle to go on using, because the
// object may have moved. Many operands are plain numbers wrapped as Obj, which is enough to check
// where words end up.
class OlintStorage : public ::testing::Test {
 protected:
  void SetUp() override { olint_storage_init(); }
};

TEST_F(OlintStorage, LargestObjectFitsAndIsZeroed) {
  Obj x = olint_alloc(OLINT_MAX_OBJECT_WORDS, TAG_LIST);
  EXPECT_EQ(x.length(), OLINT_MAX_OBJECT_WORDS);
  EXPECT_EQ(x.type(), LIST);
  EXPECT_EQ(x[1], 0u);
  EXPECT_EQ(x[OLINT_MAX_OBJECT_WORDS - 1], 0u);
  olint_free(x, static_cast<std::int32_t>(OLINT_MAX_OBJECT_WORDS));
}

TEST_F(OlintStorage, ObjectsOfNoWordsOrTooManyWordsAreFatal) {
  auto too_large = [](std::uint32_t n) {
    // The exit checks match their pattern against the child process's stderr, so the fatal message
    // has to be sent there.
    olint_run.output = stderr;
    olint_alloc(n, TAG_LIST);
  };
  EXPECT_EXIT(too_large(OLINT_MAX_OBJECT_WORDS + 1), ::testing::ExitedWithCode(127), "object too large");
  EXPECT_EXIT(too_large(0), ::testing::ExitedWithCode(127), "object too large");
}

TEST_F(OlintStorage, FreedThreeWordObjectServesTheNextTwoWordAllocation) {
  Obj x = olint_alloc(3, TAG_SUM);
  olint_free(x, 3);
  Obj y = olint_alloc(2, TAG_NOT);
  // Two words plus the hidden word make three, exactly the size that was freed.
  EXPECT_EQ(y.ref, x.ref + 1);  // the freed words begin at x's header, y's hidden word
}

TEST_F(OlintStorage, AppendingAHundredElementsGrowsTheListAFewTimes) {
  Obj list = olint_make(TAG_EXPSEQ, {});
  int moves = 0;
  for (int i = 0; i < 100; ++i) {
    Word before = list.ref;
    list = olint_append(list, Obj(static_cast<Word>(1000 + i)));
    // A changed reference means the list was copied to a larger block. At most 16 moves for 100
    // appends requires growing by several words at a time.
    if (list.ref != before) ++moves;
  }
  EXPECT_LE(moves, 16);
  ASSERT_EQ(list.length(), 101u);
  for (std::uint32_t i = 1; i <= 100; ++i) EXPECT_EQ(list[i], 999 + i);
}

TEST_F(OlintStorage, PairsAppendAndPopWorksFromTheEnd) {
  Obj list = olint_new_list(3, TAG_EXPSEQ);
  // Pair i occupies operands 2i - 1 and 2i, so the twentieth pair ends at operand 40 with the
  // value 120.
  for (Word i = 1; i <= 20; ++i) list = olint_append2(list, Obj(i), Obj(100 + i));
  ASSERT_EQ(list.length(), 41u);
  EXPECT_EQ(list[1], 1u);
  EXPECT_EQ(list[40], 120u);
  EXPECT_EQ(olint_pop(list).ref, 120u);
  EXPECT_EQ(list.length(), 40u);
  list = olint_append(list, Obj(7));
  // The append takes the slot that the pop released.
  EXPECT_EQ(list[40], 7u);
}

TEST_F(OlintStorage, PoppingAnEmptyListComplainsAndGivesNull) {
  FILE* capture = std::tmpfile();
  olint_run.output = capture;
  Obj empty = olint_make(TAG_EXPSEQ, {});
  EXPECT_EQ(olint_pop(empty), olint_null);
  olint_run.output = stdout;
  std::rewind(capture);
  char text[64] = {};
  ASSERT_NE(std::fgets(text, sizeof text, capture), nullptr);
  EXPECT_STREQ(text, "Trying to pop an empty stack\n");
  std::fclose(capture);
}

TEST_F(OlintStorage, EnlargeAndDeleteOperandKeepTheOperands) {
  Obj x = olint_make(TAG_LIST, {Obj(11), Obj(22), Obj(33)});
  // The flag is set by hand so that the check below can show that enlarging drops it.
  x.header() |= HDR_SIMPLIFIED;
  Obj y = olint_enlarge(x, 2);
  EXPECT_EQ(y.length(), 6u);
  EXPECT_EQ(y[3], 33u);
  EXPECT_EQ(y[4], 0u);
  EXPECT_EQ(y.header() & HDR_SIMPLIFIED, 0u);
  // Later operands move down one place and the length shrinks by one, so 22 and 33 become the
  // first two.
  olint_delete_operand(y, 1);
  EXPECT_EQ(y.length(), 5u);
  EXPECT_EQ(y[1], 22u);
  EXPECT_EQ(y[2], 33u);
}

TEST_F(OlintStorage, CrowdedBucketGrowsAndKeepsEveryPair) {
  Obj table = olint_hash_new(5);  // four buckets: keys 1, 5, 9, ... share one
  for (Word i = 0; i < 60; ++i) olint_hash_insert(table, 1 + 4 * i, 500 + i);
  for (Word i = 0; i < 60; ++i) {
    OlintPair pair = olint_hash_lookup(table, 1 + 4 * i);
    ASSERT_NE(pair, 0u);
    EXPECT_EQ(olint_pair_value(pair), 500 + i);
  }
  // Key 3 was not inserted, and a lookup that finds nothing gives 0.
  EXPECT_EQ(olint_hash_lookup(table, 3), 0u);
}

TEST_F(OlintStorage, NameTablesShareOneNamePerText) {
  // Each character code is weighted by its position, so the order counts: "ab" gives 306.
  EXPECT_EQ(olint_string_hash("ab", 2), 13u + 97u + 2u * 98u);
  Obj table = olint_hash_new(OLINT_LONG_NAME_TABLE_WORDS);
  Obj a = olint_name_intern("alpha", 5, table, 7);
  EXPECT_EQ(olint_name_intern("alpha", 5, table, 9), a);
  EXPECT_EQ(olint_first_line(a), 7);
  EXPECT_NE(olint_name_intern("alphb", 5, table, -1), a);
  // A prefix of a stored name is not a match.
  EXPECT_FALSE(olint_name_lookup("alp", 3, table));
  EXPECT_STREQ(olint_name_text(a), "alpha");
}

TEST_F(OlintStorage, NamesLongerThanTheLimitAreFatalUnlessAllowed) {
  std::string text(500, 'x');
  EXPECT_STREQ(olint_name_text(olint_new_name(text.data(), text.size(), true)), text.c_str());
  auto too_long = [&] {
    olint_run.output = stderr;
    olint_new_name(text.data(), text.size());
  };
  EXPECT_EXIT(too_long(), ::testing::ExitedWithCode(127), "name too long");
}

TEST_F(OlintStorage, IntegersInBaseTenThousand) {
  Obj big = olint_integer_from_digits("0012345678901234567890", 22);
  // The two leading zeros are dropped, and the remaining 20 digits fill five words after the
  // header, lowest word first.
  ASSERT_EQ(big.length(), 6u);
  EXPECT_EQ(big.type(), INTPOS);
  EXPECT_EQ(big[1], 7890u);
  EXPECT_EQ(big[5], 1234u);
  EXPECT_EQ(olint_integer_decimal(big), "12345678901234567890");
  Obj negative = olint_integer_from_int(-123456789);
  EXPECT_EQ(negative.type(), INTNEG);
  // The decimal text holds the magnitude only. The sign is in the type.
  EXPECT_EQ(olint_integer_decimal(negative), "123456789");
  EXPECT_EQ(olint_integer_decimal(olint_integer_from_digits("000", 3)), "0");
}

TEST_F(OlintStorage, AppendingDigitsCountsLeadingZerosOfTheLiteral) {
  Obj five = olint_integer_from_int(5);
  // The literal "05" arrives as the value 5 with a digit count of 2, so the result is 1 * 100 + 5.
  EXPECT_EQ(olint_integer_decimal(olint_integer_append_digits(olint_integer_from_int(1), five, 2)), "105");
  EXPECT_EQ(olint_integer_append_digits(olint_zero, five, 3), five);
  // Four digits shift the first number by one whole word: 123456 * 10000 + 7.
  Obj big = olint_integer_append_digits(olint_integer_from_int(123456), olint_integer_from_int(7), 4);
  EXPECT_EQ(olint_integer_decimal(big), "1234560007");
}

}  // namespace
