// Colour reduction by tree levels: colours share a leaf when their paths from the root agree down
// to the leaf depth (7 at first, so colours that differ only in bit 0 share one); when there are
// more leaves than allowed, the whole deepest level is merged into its parents.
#include "drivers/raster/colour_octree.h"

#include <map>
#include <new>
#include <vector>

namespace {

constexpr int OCTREE_FULL_DEPTH = 8;
constexpr int OCTREE_FIRST_LEAF_DEPTH = 7;

struct Leaf {
  std::uint64_t count;
  std::uint64_t red, green, blue;
  int palette_index;
};

// The path of a colour from the root: three bits per level, red, green, blue, level 1 first.
std::uint32_t colour_path(std::uint32_t colour) {
  std::uint32_t path = 0;
  for (int bit = 7; bit >= 0; --bit) {
    path = path << 3 | ((colour >> (16 + bit)) & 1) << 2 | ((colour >> (8 + bit)) & 1) << 1 |
           ((colour >> bit) & 1);
  }
  return path;
}

}  // namespace

struct ColourOctree {
  int maximum;
  int depth;
  std::map<std::uint32_t, Leaf> leaves;  // by the path cut to the leaf depth: depth-first order
  std::vector<std::uint32_t> palette;

  std::uint32_t leaf_key(std::uint32_t colour) const {
    return colour_path(colour) >> (3 * (OCTREE_FULL_DEPTH - depth));
  }
};

ColourOctree* octree_new(int maximum_colours) {
  auto* tree = new (std::nothrow) ColourOctree{};
  if (tree == nullptr) return nullptr;
  tree->maximum = maximum_colours > 0 ? maximum_colours : 1;
  tree->depth = OCTREE_FIRST_LEAF_DEPTH;
  return tree;
}

std::uint32_t octree_add_colour(ColourOctree* tree, std::uint32_t colour) {
  if (tree == nullptr) return colour;
  colour &= 0xffffff;
  Leaf& leaf = tree->leaves[tree->leaf_key(colour)];
  ++leaf.count;
  leaf.red += colour >> 16 & 0xff;
  leaf.green += colour >> 8 & 0xff;
  leaf.blue += colour & 0xff;
  while (static_cast<int>(tree->leaves.size()) > tree->maximum && tree->depth > 0) {
    std::map<std::uint32_t, Leaf> merged;
    for (const auto& [key, child] : tree->leaves) {
      Leaf& parent = merged[key >> 3];
      parent.count += child.count;
      parent.red += child.red;
      parent.green += child.green;
      parent.blue += child.blue;
    }
    tree->leaves.swap(merged);
    --tree->depth;
  }
  return static_cast<std::uint32_t>(tree->leaves.size());
}

const std::uint32_t* octree_palette(ColourOctree* tree, int* count) {
  if (tree == nullptr) {
    if (count != nullptr) *count = 0;
    return nullptr;
  }
  tree->palette.clear();
  for (auto& [key, leaf] : tree->leaves) {
    std::uint64_t c = leaf.count;
    auto average = [c](std::uint64_t sum) { return static_cast<std::uint32_t>((sum + c / 2) / c) & 0xff; };
    leaf.palette_index = static_cast<int>(tree->palette.size());
    tree->palette.push_back(average(leaf.red) << 16 | average(leaf.green) << 8 |
                            average(leaf.blue));
  }
  if (count != nullptr) *count = static_cast<int>(tree->palette.size());
  return tree->palette.data();
}

int octree_lookup(const ColourOctree* tree, std::uint32_t colour) {
  if (tree == nullptr) return 0;
  auto found = tree->leaves.find(tree->leaf_key(colour & 0xffffff));
  return found == tree->leaves.end() ? 0 : found->second.palette_index;
}

void octree_free(ColourOctree* tree) { delete tree; }
