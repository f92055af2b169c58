// The octree colour quantiser: colours go down by one bit of each component per level; when
// there are more leaves than allowed, the least-used node one level above the leaves absorbs its
// children. Two count-ordered heaps hold the merge candidates of the lowest two inner levels.
#include "plot/colour_octree.h"

#include <cstdlib>

namespace {

constexpr int OCTREE_FIRST_LEAF_DEPTH = 7;
// A heap holds one node more than the largest maximum just before a merge.
constexpr int OCTREE_HEAP_ROOM = OCTREE_MAX_COLOURS + 1;

struct OctreeNode {
  bool leaf;
  int heap_position;  // -1 in no heap
  std::uint32_t count;
  OctreeNode* parent;
  OctreeNode* children[8];
  std::uint64_t red, green, blue;
  int palette_index;
};

struct OctreeHeap {
  int count;
  OctreeNode* nodes[OCTREE_HEAP_ROOM];
};

void heap_place(OctreeHeap* heap, int position, OctreeNode* node) {
  heap->nodes[position] = node;
  node->heap_position = position;
}

void heap_sift_up(OctreeHeap* heap, int position) {
  OctreeNode* node = heap->nodes[position];
  while (position > 0) {
    int parent = (position - 1) / 2;
    if (node->count > heap->nodes[parent]->count) break;  // equal counts move up
    heap_place(heap, position, heap->nodes[parent]);
    position = parent;
  }
  heap_place(heap, position, node);
}

void heap_sift_down(OctreeHeap* heap, int position) {
  OctreeNode* node = heap->nodes[position];
  for (;;) {
    int child = 2 * position + 1;
    if (child >= heap->count) break;
    if (child + 1 < heap->count && heap->nodes[child]->count > heap->nodes[child + 1]->count) {
      ++child;
    }
    if (heap->nodes[child]->count > node->count) break;
    heap_place(heap, position, heap->nodes[child]);
    position = child;
  }
  heap_place(heap, position, node);
}

// The heap has room: it never holds more nodes than there are leaves, plus one.
void heap_insert(OctreeHeap* heap, OctreeNode* node) {
  if (heap->count >= OCTREE_HEAP_ROOM) return;
  heap_place(heap, heap->count++, node);
  heap_sift_up(heap, node->heap_position);
}

OctreeNode* heap_remove_top(OctreeHeap* heap) {
  OctreeNode* top = heap->nodes[0];
  top->heap_position = -1;
  if (--heap->count > 0) {
    heap_place(heap, 0, heap->nodes[heap->count]);
    heap_sift_down(heap, 0);
  }
  return top;
}

int child_index(std::uint32_t colour, int level) {
  int bit = 7 - level;
  return static_cast<int>(((colour >> (16 + bit)) & 1) << 2 | ((colour >> (8 + bit)) & 1) << 1 |
                          ((colour >> bit) & 1));
}

}  // namespace

struct ColourOctree {
  int maximum;
  int leaves;
  int depth;
  std::uint32_t* palette;
  OctreeNode* root;
  OctreeNode* free_nodes;  // linked through the first child slot
  OctreeHeap* above_leaves;
  OctreeHeap* two_above;
};

namespace {

OctreeNode* new_node(ColourOctree* tree) {
  OctreeNode* node = tree->free_nodes;
  if (node != nullptr) {
    tree->free_nodes = node->children[0];
  } else {
    node = static_cast<OctreeNode*>(std::malloc(sizeof(OctreeNode)));
    if (node == nullptr) return nullptr;
  }
  *node = OctreeNode{};
  node->heap_position = -1;
  return node;
}

void recycle_node(ColourOctree* tree, OctreeNode* node) {
  node->children[0] = tree->free_nodes;
  tree->free_nodes = node;
}

// Iterative, so that no tree shape reaches the stack; the tree is at most 8 levels deep anyway.
void free_subtree(OctreeNode* root) {
  OctreeNode* stack[8 * 8 + 1];
  int top = 0;
  if (root != nullptr) stack[top++] = root;
  while (top > 0) {
    OctreeNode* node = stack[--top];
    for (OctreeNode* child : node->children) {
      if (child != nullptr) stack[top++] = child;
    }
    std::free(node);
  }
}

// The node's children become part of it, and it a leaf.
void absorb_children(ColourOctree* tree, OctreeNode* node) {
  int merged = 0;
  for (OctreeNode*& child : node->children) {
    if (child == nullptr) continue;
    node->red += child->red;
    node->green += child->green;
    node->blue += child->blue;
    recycle_node(tree, child);
    child = nullptr;
    ++merged;
  }
  node->leaf = true;
  tree->leaves = tree->leaves - merged + 1;
}

void merge_least_used(ColourOctree* tree) {
  if (tree->above_leaves->count == 0) {
    // Only the root is left above the leaves (at most 8 of them, more than a tiny maximum
    // allows): it is never in a heap, so it is merged here, or lookups would index past the
    // palette.
    absorb_children(tree, tree->root);
    tree->depth = 0;
    return;
  }
  OctreeNode* node = heap_remove_top(tree->above_leaves);
  absorb_children(tree, node);
  OctreeNode* parent = node->parent;
  if (parent != nullptr && parent->heap_position == -1) heap_insert(tree->two_above, parent);
  if (tree->above_leaves->count == 0) {
    OctreeHeap* emptied = tree->above_leaves;
    tree->above_leaves = tree->two_above;
    tree->two_above = emptied;
    --tree->depth;
  }
}

}  // namespace

ColourOctree* octree_new(int maximum_colours) {
  auto* tree = static_cast<ColourOctree*>(std::calloc(1, sizeof(ColourOctree)));
  if (tree == nullptr) return nullptr;
  tree->maximum = maximum_colours < 1 ? 1
                  : maximum_colours > OCTREE_MAX_COLOURS ? OCTREE_MAX_COLOURS
                                                         : maximum_colours;
  tree->depth = OCTREE_FIRST_LEAF_DEPTH;
  tree->above_leaves = static_cast<OctreeHeap*>(std::calloc(1, sizeof(OctreeHeap)));
  tree->two_above = static_cast<OctreeHeap*>(std::calloc(1, sizeof(OctreeHeap)));
  tree->root = tree->above_leaves && tree->two_above ? new_node(tree) : nullptr;
  if (tree->root == nullptr) {
    octree_free(tree);
    return nullptr;
  }
  tree->root->heap_position = 0;  // the root never enters a heap
  return tree;
}

std::uint32_t octree_add_colour(ColourOctree* tree, std::uint32_t colour) {
  if (tree == nullptr) return colour;
  colour &= 0xffffff;
  OctreeNode* node = tree->root;
  ++node->count;
  for (int level = 0; !node->leaf; ++level) {
    OctreeNode*& slot = node->children[child_index(colour, level)];
    int child_level = level + 1;
    if (slot != nullptr) {
      OctreeNode* child = slot;
      ++child->count;
      if (child_level == tree->depth - 1 && child->heap_position >= 0) {
        heap_sift_down(tree->above_leaves, child->heap_position);
      } else if (child_level == tree->depth - 2 && child->heap_position >= 0) {
        heap_sift_down(tree->two_above, child->heap_position);
      }
    } else {
      OctreeNode* child = new_node(tree);
      if (child == nullptr) return static_cast<std::uint32_t>(tree->leaves);  // colour not entered
      child->parent = node;
      child->count = 1;
      slot = child;
      if (child_level == tree->depth) {
        child->leaf = true;
        ++tree->leaves;
      } else if (child_level == tree->depth - 1) {
        heap_insert(tree->above_leaves, child);
      } else if (child_level == tree->depth - 2) {
        heap_insert(tree->two_above, child);
      }
    }
    node = slot;
  }
  node->red += colour >> 16 & 0xff;
  node->green += colour >> 8 & 0xff;
  node->blue += colour & 0xff;
  while (tree->leaves > tree->maximum && !tree->root->leaf) merge_least_used(tree);
  return static_cast<std::uint32_t>(tree->leaves);
}

const std::uint32_t* octree_palette(ColourOctree* tree, int* count) {
  if (tree == nullptr) {
    if (count != nullptr) *count = 0;
    return nullptr;
  }
  if (tree->palette == nullptr) {
    tree->palette = static_cast<std::uint32_t*>(
        std::calloc(static_cast<std::size_t>(tree->maximum), sizeof(std::uint32_t)));
  }
  int entries = 0;
  // Depth first, children 0 to 7: an explicit stack pushed in reverse order.
  OctreeNode* stack[8 * 8 + 1];
  int top = 0;
  stack[top++] = tree->root;
  while (top > 0) {
    OctreeNode* node = stack[--top];
    if (node->leaf) {
      std::uint64_t c = node->count;
      auto average = [c](std::uint64_t sum) {
        return static_cast<std::uint32_t>((sum + c / 2) / c) & 0xff;
      };
      node->palette_index = entries;
      if (tree->palette != nullptr && entries < tree->maximum) {
        tree->palette[entries] =
            average(node->red) << 16 | average(node->green) << 8 | average(node->blue);
      }
      ++entries;
      continue;
    }
    for (int k = 7; k >= 0; --k) {
      if (node->children[k] != nullptr) stack[top++] = node->children[k];
    }
  }
  if (count != nullptr) *count = tree->palette != nullptr ? entries : 0;
  return tree->palette;
}

int octree_lookup(const ColourOctree* tree, std::uint32_t colour) {
  if (tree == nullptr) return 0;
  const OctreeNode* node = tree->root;
  for (int level = 0; !node->leaf; ++level) {
    node = node->children[child_index(colour, level)];
    if (node == nullptr) return 0;
  }
  return node->palette_index;
}

void octree_free(ColourOctree* tree) {
  if (tree == nullptr) return;
  free_subtree(tree->root);
  while (tree->free_nodes != nullptr) {
    OctreeNode* next = tree->free_nodes->children[0];
    std::free(tree->free_nodes);
    tree->free_nodes = next;
  }
  std::free(tree->palette);
  std::free(tree->above_leaves);
  std::free(tree->two_above);
  std::free(tree);
}
