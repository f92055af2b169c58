// The colour octree: leaves per distinct path, merging of the least-used branch, palette and
// look-up.
#include <gtest/gtest.h>

#include <vector>

#include "plot/colour_octree.h"

namespace {

struct Tree {
  ColourOctree* tree;
  explicit Tree(int maximum) : tree(octree_new(maximum)) {}
  ~Tree() { octree_free(tree); }
  std::vector<std::uint32_t> palette() {
    int count = 0;
    const std::uint32_t* p = octree_palette(tree, &count);
    return std::vector<std::uint32_t>(p, p + count);
  }
};

TEST(ColourOctree, ColoursDifferingOnlyInTheLowBitShareARoundedLeaf) {
  Tree t(16);
  octree_add_colour(t.tree, 0x102030);
  octree_add_colour(t.tree, 0x112131);
  EXPECT_EQ(octree_add_colour(t.tree, 0xff0000), 2u);
  EXPECT_EQ(t.palette(), (std::vector<std::uint32_t>{0x112131, 0xff0000}));
  EXPECT_EQ(octree_lookup(t.tree, 0x102030), 0);
  EXPECT_EQ(octree_lookup(t.tree, 0x112131), 0);
  EXPECT_EQ(octree_lookup(t.tree, 0xff0000), 1);
  // Never entered: on a leaf's path it finds the leaf, off the tree it answers 0.
  EXPECT_EQ(octree_lookup(t.tree, 0xff0001), 1);
  EXPECT_EQ(octree_lookup(t.tree, 0x00ff00), 0);
}

TEST(ColourOctree, TheLeastUsedBranchMergesFirst) {
  Tree t(3);
  for (int k = 0; k < 5; ++k) {
    octree_add_colour(t.tree, 0xf00000);
    octree_add_colour(t.tree, 0xf00002);
  }
  octree_add_colour(t.tree, 0x000000);
  // Two pairs of sibling leaves: only the rarely used pair merges, the frequent one keeps both.
  EXPECT_EQ(octree_add_colour(t.tree, 0x000002), 3u);
  EXPECT_EQ(t.palette(), (std::vector<std::uint32_t>{0x000001, 0xf00000, 0xf00002}));
  EXPECT_EQ(octree_lookup(t.tree, 0x000002), 0);
  EXPECT_EQ(octree_lookup(t.tree, 0xf00002), 2);
}

TEST(ColourOctree, AMaximumOfOneEndsWithOneLeaf) {
  for (std::uint32_t second : {0x000002u, 0xffffffu}) {
    Tree t(1);
    octree_add_colour(t.tree, 0x000000);
    EXPECT_EQ(octree_add_colour(t.tree, second), 1u) << std::hex << second;
    EXPECT_EQ(t.palette().size(), 1u);
    EXPECT_EQ(octree_lookup(t.tree, 0x000000), 0);
    EXPECT_EQ(octree_lookup(t.tree, second), 0);
  }
}

TEST(ColourOctree, OneColourManyTimesNeverMerges) {
  Tree t(4);
  for (int k = 0; k < 1000; ++k) EXPECT_EQ(octree_add_colour(t.tree, 0x336699), 1u);
  EXPECT_EQ(t.palette(), std::vector<std::uint32_t>{0x336699});
}

TEST(ColourOctree, ManyBranchesStayWithinTheMaximum) {
  Tree t(256);
  std::vector<std::uint32_t> colours;
  // 257 colours under 257 different nodes one level above the leaves, then a spread of others.
  for (std::uint32_t i = 0; i < 257; ++i) colours.push_back((i & 63) << 18 | (i >> 6) << 10);
  for (std::uint32_t i = 0; i < 4000; ++i) colours.push_back(i * 2654435761u & 0xffffff);
  for (std::uint32_t c : colours) EXPECT_LE(octree_add_colour(t.tree, c), 256u);
  std::vector<std::uint32_t> palette = t.palette();
  EXPECT_LE(palette.size(), 256u);
  for (std::uint32_t c : colours) {
    int index = octree_lookup(t.tree, c);
    ASSERT_GE(index, 0);
    ASSERT_LT(static_cast<std::size_t>(index), palette.size());
  }
}

TEST(ColourOctree, ANullTreeAnswersQuietly) {
  EXPECT_EQ(octree_add_colour(nullptr, 0x123456), 0x123456u);
  int count = 7;
  EXPECT_EQ(octree_palette(nullptr, &count), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(octree_lookup(nullptr, 0x123456), 0);
  octree_free(nullptr);
}

}  // namespace
