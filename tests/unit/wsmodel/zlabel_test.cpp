// The equation-label table: keys sharing a bucket, removal and re-entry, and the preconditions
// that stop a debug build.
#include "worksheet/model/zlabel.h"

#include <gtest/gtest.h>

namespace {

TEST(LabelData, KeysOfOneBucketAreAllFoundAndRemovedApart) {
  ZLabelData* table = nullptr;
  initLabelData(&table);
  ASSERT_NE(table, nullptr);
  // Keys that differ by 211 share a bucket: 212 is 1 + 211 and 423 is 1 + 2 * 211, so the three
  // entries form one chain.
  EXPECT_EQ(labelBucket(1), labelBucket(212));
  EXPECT_EQ(putIntoLabelData(&table, 1, Dag(100)), 0);
  EXPECT_EQ(putIntoLabelData(&table, 212, Dag(200)), 0);
  EXPECT_EQ(putIntoLabelData(&table, 423, Dag(300)), 0);
  Dag value;
  EXPECT_EQ(getFromLabelData(&table, 1, &value), 0);
  EXPECT_EQ(value, Dag(100));
  EXPECT_EQ(getFromLabelData(&table, 212, &value), 0);
  EXPECT_EQ(value, Dag(200));
  // A result of 1 means that the key is not in the table; 0 is success.
  EXPECT_EQ(getFromLabelData(&table, 2, &value), 1);

  // The middle of a chain goes; its neighbours stay. Re-entering a key takes it again.
  EXPECT_EQ(removeFromLabelData(&table, 212), 0);
  EXPECT_EQ(getFromLabelData(&table, 212, &value), 1);
  EXPECT_EQ(getFromLabelData(&table, 423, &value), 0);
  EXPECT_EQ(value, Dag(300));
  EXPECT_EQ(removeFromLabelData(&table, 1), 0);
  // Possible only because key 1 was removed just before; entering a key that is still present
  // trips an assertion.
  EXPECT_EQ(putIntoLabelData(&table, 1, Dag(101)), 0);
  EXPECT_EQ(getFromLabelData(&table, 1, &value), 0);
  EXPECT_EQ(value, Dag(101));

  freeLabelData(&table);
  EXPECT_EQ(table, nullptr);
  // Negative keys wrap round to a valid bucket: -1 + 211 = 210.
  EXPECT_EQ(labelBucket(-1), 210);
}

TEST(LabelDataDeathTest, BrokenPreconditionsStopADebugBuild) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ZLabelData* table = nullptr;
  initLabelData(&table);
  putIntoLabelData(&table, 5, Dag(1));
  // In a debug build the statement runs in a child process, so the table here still holds just key
  // 5 afterwards.
  EXPECT_DEBUG_DEATH(putIntoLabelData(&table, 5, Dag(2)), "!keysEqual\\( \\(\\*current\\)->key, key \\), module zlabel");
  EXPECT_DEBUG_DEATH(removeFromLabelData(&table, 6), "Assertion failed: 0, module zlabel, line");
  EXPECT_DEBUG_DEATH(initLabelData(&table), "\\*data == \\(\\(void \\*\\)0\\)");
  freeLabelData(&table);
  // The free above set the pointer to null, which is what this second call trips over.
  EXPECT_DEBUG_DEATH(freeLabelData(&table), "\\*data != \\(\\(void \\*\\)0\\)");
}

}  // namespace
