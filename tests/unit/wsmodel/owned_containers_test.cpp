// The node list and the owned array: ordering, the lookup cursor, growth and ownership.
#include "worksheet/model/owned_containers.h"

#include <gtest/gtest.h>

namespace {

// Checks how ZNodeList places, unlinks and deletes nodes, and how ZOwnedArray grows and shares out
// ownership. Both element types raise one counter, alive, when built and lower it when destroyed,
// which tells a container that deletes an object from one that just lets go of it. The counter
// carries over between tests, so a check against an absolute number needs it to start at zero.
int alive = 0;
struct Node : ZListNode {
  explicit Node(int v) : value(v) { ++alive; }
  ~Node() override { --alive; }
  int value;
};
int valueAt(ZNodeList& list, int i) { return static_cast<Node*>(list.At(i))->value; }

TEST(NodeList, InsertPlacesNodesByIndex) {
  ZNodeList list;
  list.Insert(new Node(1), -1);
  list.Insert(new Node(3), -1);
  list.Insert(new Node(0), 0);  // before the head
  list.Insert(new Node(2), 2);  // after the node at 1
  list.Insert(new Node(4), 4);  // the count appends
  ASSERT_EQ(list.Count(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(valueAt(list, i), i);
  EXPECT_EQ(valueAt(list, -1), 4);
  EXPECT_EQ(list.At(5), nullptr);
  EXPECT_EQ(list.Head(), list.At(0));
}

TEST(NodeList, UnlinkKeepsHeadAndTail) {
  ZNodeList list;
  list.Insert(new Node(0), -1);
  list.Insert(new Node(1), -1);
  Node* last = static_cast<Node*>(list.Unlink(-1));
  EXPECT_EQ(last->value, 1);
  EXPECT_EQ(last->next, nullptr);
  EXPECT_EQ(list.Head(), list.Tail());
  delete last;
  list.Insert(new Node(5), -1);
  list.Insert(new Node(6), -1);
  // The list is 0, 5, 6 here. Taking out 5 moves 6 up to index 1, where it is still the tail.
  delete list.Unlink(1);  // a middle node
  EXPECT_EQ(valueAt(list, 1), 6);
  EXPECT_EQ(list.Tail(), list.At(1));
  EXPECT_EQ(list.Unlink(7), nullptr);
  delete list.Unlink(0);
  delete list.Unlink(0);
  EXPECT_EQ(list.Head(), nullptr);
  EXPECT_EQ(list.Tail(), nullptr);
  EXPECT_EQ(list.Unlink(0), nullptr);
}

TEST(NodeList, CursorWalkAndClearDeletes) {
  {
    ZNodeList list;
    for (int i = 0; i < 6; ++i) list.Insert(new Node(i), -1);
    // The lookups run 0, 1, 1, 2, 2, 3 and so on, so each index is either repeated or one further
    // than the last.
    for (int i = 0; i + 1 < 6; ++i) {
      EXPECT_EQ(valueAt(list, i), i);
      EXPECT_EQ(valueAt(list, i + 1), i + 1);
    }
    list.Clear();
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(list.Count(), 0);
    list.Insert(new Node(9), -1);
  }
  EXPECT_EQ(alive, 0);  // the destructor clears
}

struct Item {
  explicit Item(int v) : value(v) { ++alive; }
  virtual ~Item() { --alive; }
  int value;
};

TEST(OwnedArray, GrowsByItsStep) {
  ZOwnedArray<Item> array(0, 4);
  EXPECT_EQ(array.Capacity(), 0);
  array.Append(new Item(0));
  EXPECT_EQ(array.Capacity(), 4);
  // The fifth item no longer fits the capacity of 4, so one more step makes it 8.
  for (int i = 1; i < 5; ++i) array.Append(new Item(i));
  EXPECT_EQ(array.Capacity(), 8);
  EXPECT_EQ(array.InsertAt(new Item(-1), 0), 0);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(array.At(i)->value, i - 1);
}

TEST(OwnedArray, RemoveForgetsAndDeleteFrees) {
  alive = 0;
  Item* kept = new Item(7);
  {
    ZOwnedArray<Item> array(2, 4);
    array.Append(new Item(1));
    array.Append(kept);
    array.Append(nullptr);  // null items are allowed and skipped
    // Count() is one past the last item, so nothing is removed.
    EXPECT_EQ(array.RemoveAt(array.Count()), 0);
    EXPECT_EQ(array.Count(), 3);
    EXPECT_EQ(array.Remove(kept), 1);
    EXPECT_EQ(array.Remove(kept), 0);
    // Item 1 and kept: Remove dropped the pointer without destroying the object.
    EXPECT_EQ(alive, 2);
    EXPECT_EQ(array.DeleteAt(0), 1);
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(array.Delete(nullptr), 1);  // the null item goes, nothing is freed
    EXPECT_EQ(array.Count(), 0);
    EXPECT_EQ(array.RemoveAt(0), 0);
    array.Append(new Item(2));
    Item* replaced = array.At(0);
    array.SetAt(new Item(3), 0);
    delete replaced;  // SetAt leaves the old object to the caller
  }
  // Item 3 went with the array and item 2 by hand, which leaves kept.
  EXPECT_EQ(alive, 1);
  delete kept;
}

}  // namespace
