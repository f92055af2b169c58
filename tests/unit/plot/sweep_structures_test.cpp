// The sweep's structures on their own: event queue, span table, persistent depth trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "plot/sweep_internal.h"

namespace {

// Tests the three structures the sweep works with, each behind a fixture that sets it up before a
// test and frees it afterwards. The event queue and the span table take no handle, so their calls
// act on state shared between init and free. For the span table, walk() checks the tree from the
// root down, then the leaf list against it, and the tests call it between changes. The depth trees
// are passed as roots instead: an insert or removal returns a new root, and other roots that share
// nodes must still read the same.
struct Queue : ::testing::Test {
  void SetUp() override { eventq_init(); }
  void TearDown() override { eventq_free(); }
};

TEST_F(Queue, EmptyQueueGivesNull) {
  EXPECT_EQ(eventq_first(), nullptr);
  EXPECT_EQ(eventq_pop(), nullptr);
  eventq_insert(1, 2, SWEEP_POINT, nullptr, nullptr);
  SweepEvent* e = eventq_pop();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->y, 2);
  // The event goes back only after its last read, since a recycled event no longer belongs to the
  // test.
  eventq_recycle(e);
  EXPECT_EQ(eventq_pop(), nullptr);
  EXPECT_EQ(eventq_first(), nullptr);
}

TEST_F(Queue, GrowsAtThe2046thEventAndKeepsKeyOrder) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> key(0, 99);  // many equal keys
  std::vector<double> keys;
  for (int k = 0; k < 2045; ++k) {
    keys.push_back(key(random));
    eventq_insert(0, keys.back(), SWEEP_POINT, nullptr, nullptr);
  }
  // 2045 events leave the capacity at 2046; the next insert doubles it to 4092. The 3000 that
  // follow bring the total to 5046, past that size as well.
  EXPECT_EQ(eventq_capacity(), 2046);
  keys.push_back(50);
  eventq_insert(0, 50, SWEEP_POINT, nullptr, nullptr);
  EXPECT_EQ(eventq_capacity(), 4092);
  for (int k = 0; k < 3000; ++k) {
    keys.push_back(key(random));
    eventq_insert(0, keys.back(), SWEEP_POINT, nullptr, nullptr);
  }
  std::sort(keys.begin(), keys.end());
  std::vector<double> popped;
  while (SweepEvent* e = eventq_pop()) {
    popped.push_back(e->y);
    eventq_recycle(e);
  }
  // Only y is compared, so the order among events with equal keys is left open.
  EXPECT_EQ(popped, keys);
}

// Checks every invariant of the 2-3 tree and returns the edges in leaf-list order.
std::vector<SpanEdge*> walk(double y) {
  const SpanTable* t = spantab_header();
  std::vector<SpanEdge*> in_order;
  if (t->root == nullptr) {
    EXPECT_EQ(t->height, 0);
    EXPECT_EQ(t->count, 0);
    return in_order;
  }
  // Depth-first through the nodes: parents, child counts, equal leaf depth, keys.
  struct Item {
    SpanNode* node;
    int level;
  };
  // A node's level counts down from the tree height, and level 1 holds the leaves. With height 3
  // the levels are 3, 2, 1, so every leaf is expected at the same depth.
  std::vector<Item> stack{{t->root, t->height}};
  std::vector<SpanLeaf*> leaves;
  while (!stack.empty()) {
    Item it = stack.back();
    stack.pop_back();
    int children = 0;
    // The loops below read slots 0 to children - 1, which relies on the children being packed from
    // slot 0.
    for (int i = 0; i < 3; ++i) children += it.node->child[i] != nullptr;
    // Only the root may have a single child, and only while the table holds one edge.
    if (it.node != t->root || t->count > 1) {
      EXPECT_GE(children, 2);
    }
    EXPECT_LE(children, 3);
    // Pushed right to left, so the stack pops the leftmost child first and leaves fills from left
    // to right.
    for (int i = children - 1; i >= 0; --i) {
      if (it.level == 1) {
        auto* leaf = static_cast<SpanLeaf*>(it.node->child[i]);
        EXPECT_EQ(leaf->parent, it.node);
        EXPECT_EQ(leaf->edge->leaf, leaf);
      } else {
        auto* child = static_cast<SpanNode*>(it.node->child[i]);
        EXPECT_EQ(child->parent, it.node);
        stack.push_back({child, it.level - 1});
      }
    }
    if (it.level == 1) {
      // Leaves in order: this node's, pushed when reached in depth-first order.
      for (int i = 0; i < children; ++i) leaves.push_back(static_cast<SpanLeaf*>(it.node->child[i]));
    }
    // Each key is the rightmost leaf under its child.
    for (int i = 0; i < children; ++i) {
      void* c = it.node->child[i];
      // Goes down by the last child until c is a leaf. From a node at level 3 the loop runs twice,
      // for levels 3 and 2. Slot 1 is there to fall back on because a node below the root has at
      // least two children.
      for (int level = it.level; level > 1; --level) {
        auto* n = static_cast<SpanNode*>(c);
        c = n->child[n->child[2] != nullptr ? 2 : 1];
      }
      EXPECT_EQ(it.node->key[i], c);
    }
  }
  EXPECT_EQ(static_cast<int>(leaves.size()), t->count);
  SpanEdge* e = spantab_leftmost();
  std::size_t k = 0;
  for (; e != nullptr; e = spantab_right(e), ++k) {
    EXPECT_LT(k, leaves.size());
    // EXPECT_LT does not stop the walk, so this test keeps the index in range when the list is
    // longer than the tree.
    if (k < leaves.size()) {
      EXPECT_EQ(e->leaf, leaves[k]);
    }
    if (!in_order.empty()) {
      EXPECT_LE(sweep_edge_x(in_order.back(), y), sweep_edge_x(e, y));
    }
    in_order.push_back(e);
  }
  EXPECT_EQ(in_order.size(), leaves.size());
  return in_order;
}

struct Spans : ::testing::Test {
  void SetUp() override { spantab_init(); }
  void TearDown() override { spantab_free(); }
  // Only x0 is set. Each insert passes this same x, with y 0, and the searches and walks use y 0
  // too.
  static SpanEdge* vertical(double x) {
    SpanEdge* e = spantab_new_edge();
    e->x0 = x;
    return e;
  }
};

TEST_F(Spans, SmallTables) {
  SpanEdge* only = vertical(1);
  spantab_insert(1, 0, only);
  EXPECT_EQ(spantab_find(-5, 0), only);
  // Past the last edge the search gives the rightmost one instead of null.
  EXPECT_EQ(spantab_find(5, 0), only);
  spantab_remove(only);
  walk(0);
  EXPECT_EQ(spantab_header()->root, nullptr);
  EXPECT_EQ(spantab_find(0, 0), nullptr);

  // An equal x goes right of the edge already there.
  SpanEdge* older = vertical(2);
  SpanEdge* newer = vertical(2);
  spantab_insert(2, 0, older);
  spantab_insert(2, 0, newer);
  EXPECT_EQ(spantab_right(older), newer);
  SpanEdge* left = vertical(0);
  spantab_insert(0, 0, left);
  EXPECT_EQ(spantab_find(-1, 0), left);
  EXPECT_EQ(spantab_left(spantab_find(-1, 0)), nullptr);
  // With edges at 0, 2 and 2, the search for 1 gives the left one of the equal pair.
  EXPECT_EQ(spantab_find(1, 0), older);
  walk(0);
}

TEST_F(Spans, RandomInsertsAndRemovalsKeepTheInvariants) {
  std::mt19937 random(2025);
  std::uniform_real_distribution<double> position(0, 1000);
  std::vector<SpanEdge*> live;
  for (int round = 0; round < 3000; ++round) {
    // About two rounds in three insert, so the table grows to roughly a thousand edges while
    // removals keep mixing in.
    bool insert = live.empty() || random() % 3 != 0;
    if (insert) {
      double x = round < 500 ? 1000 - round : position(random);  // a run in decreasing x first
      SpanEdge* e = vertical(x);
      spantab_insert(x, 0, e);
      live.push_back(e);
    } else {
      std::size_t k = random() % live.size();
      spantab_remove(live[k]);
      live.erase(live.begin() + static_cast<long>(k));
    }
    if (round % 97 == 0) walk(0);
  }
  std::vector<SpanEdge*> order = walk(0);
  EXPECT_EQ(order.size(), live.size());
  // Each level at most triples the leaves, so height 4 holds no more than 81 and a larger table
  // must be higher.
  EXPECT_GT(spantab_header()->height, 4);
  // find gives the leftmost edge at or right of x.
  for (double x : {-1.0, 250.5, 999.9, 2000.0}) {
    SpanEdge* found = spantab_find(x, 0);
    // A linear scan over the walked order serves as the reference; 2000 lies right of every edge
    // and expects the last.
    auto it = std::find_if(order.begin(), order.end(), [&](SpanEdge* e) { return sweep_edge_x(e, 0) >= x; });
    EXPECT_EQ(found, it != order.end() ? *it : order.back()) << x;
  }
  std::shuffle(live.begin(), live.end(), random);
  for (std::size_t k = 0; k < live.size(); ++k) {
    spantab_remove(live[k]);
    if (k % 50 == 0) walk(0);
  }
  walk(0);
  EXPECT_EQ(spantab_header()->height, 0);
}

struct Depth : ::testing::Test {
  // The trees hold pointers into this vector, so it must keep its size during a test.
  std::vector<PolygonPrimitive> faces = std::vector<PolygonPrimitive>(4);
  void SetUp() override {
    sweep_tol = {};
    sweep_depth_init();
    // Depth ranges that do not overlap order the faces alone: face k lies at depth k.
    for (std::size_t k = 0; k < faces.size(); ++k) {
      faces[k] = {};
      sweep_face_zmin(&faces[k]) = sweep_face_zmax(&faces[k]) = static_cast<double>(k);
    }
  }
  void TearDown() override { sweep_depth_free(); }

  // Lists the faces front to back with an explicit stack: everything in front of a node, the node
  // itself, then everything behind it.
  static std::vector<Face*> contents(const DepthNode* tree) {
    std::vector<Face*> out;
    std::vector<const DepthNode*> stack;
    const DepthNode* node = tree;
    while (node != nullptr || !stack.empty()) {
      while (node != nullptr) {
        stack.push_back(node);
        node = node->front;
      }
      node = stack.back();
      stack.pop_back();
      out.push_back(node->face);
      node = node->back;
    }
    return out;
  }
};

TEST_F(Depth, OrderAndSharedTrees) {
  DepthNode* tree = nullptr;
  // The returned root replaces the old one. The faces go in as 2, 0, 3, 1 and must read back as 0,
  // 1, 2, 3.
  for (int k : {2, 0, 3, 1}) tree = depth_insert(tree, &faces[k], 0);
  std::vector<Face*> all = {&faces[0], &faces[1], &faces[2], &faces[3]};
  EXPECT_EQ(contents(tree), all);
  EXPECT_EQ(depth_front(tree), &faces[0]);

  // A second span shares the tree; removing a face from it leaves the first one whole.
  DepthNode* other = depth_retain(tree);
  for (Face* f : {&faces[2], &faces[0]}) {
    bool found = false;
    other = depth_remove(other, f, 0, &found);
    EXPECT_TRUE(found);
  }
  EXPECT_EQ(contents(tree), all);
  EXPECT_EQ(contents(other), (std::vector<Face*>{&faces[1], &faces[3]}));
  // Starts as true, so a false afterwards proves that the call wrote it.
  bool found = true;
  other = depth_remove(other, &faces[0], 0, &found);
  EXPECT_FALSE(found);

  // keep_front puts a nearer face directly behind the front one; push_front puts it first.
  DepthNode* kept = depth_insert_keep_front(depth_retain(other), &faces[0], 0);
  EXPECT_EQ(contents(kept), (std::vector<Face*>{&faces[1], &faces[0], &faces[3]}));
  // Face 3 is the farthest, yet it comes first: push_front does not go by depth.
  DepthNode* pushed = depth_push_front(depth_retain(other), &faces[3]);
  EXPECT_EQ(depth_front(pushed), &faces[3]);
  EXPECT_EQ(contents(other), (std::vector<Face*>{&faces[1], &faces[3]}));
  for (DepthNode* t : {tree, other, kept, pushed}) depth_release(t);
}

}  // namespace
