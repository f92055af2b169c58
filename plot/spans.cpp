// The span table: the sweep's active edges in x order, a 2-3 tree whose leaves form a list.
#include "plot/driver_main.h"
#include "plot/limits.h"
#include "plot/sweep_internal.h"

namespace {

// Keeps the sweep's active edges in order of x at the current y, so that an edge can be found,
// inserted or removed in logarithmic time and its neighbours reached in one step. Leaves hold the
// edges, form a doubly linked list and hang from a 2-3 tree whose nodes store the last leaf under
// each child. Searches evaluate edge positions at the y they are given, so no x is stored in the
// tree. Each edge points back to its leaf, which is how neighbour steps, exchange and removal
// avoid a search. spantab_init comes first, and spantab_free drops everything at once.
SpanTable table;
Arena node_arena;  // "spantab-ST"
Arena edge_arena;  // "spantab-Span"
Arena leaf_arena;  // "spantab-Link"

// Rounds up to whole arena words: a 20-byte record with 8-byte words would give (20 + 7) / 8 = 3.
template <typename T>
constexpr std::uint32_t words_of() {
  return (sizeof(T) + sizeof(ArenaWord) - 1) / sizeof(ArenaWord);
}

template <typename T>
T* take(Arena* arena) {
  T* record = plot_alloc_array<T>(arena, 1);
  if (record == nullptr) plot_fatal(PLOT_SWEEP_MALLOC_FAILED);
  return record;
}

SpanNode* new_node() {
  SpanNode* node = take<SpanNode>(&node_arena);
  *node = {};
  return node;
}

// Relies on children being packed from slot 0 with no gaps, which insertion and removal both
// maintain.
int child_count(const SpanNode* node) {
  return node->child[2] != nullptr ? 3 : node->child[1] != nullptr ? 2 : node->child[0] != nullptr;
}

// Children are untyped, so leaf_level must say whether they are leaves or nodes. For a node the
// answer is its own last key, which must already be up to date.
SpanLeaf* last_leaf(void* child, bool leaf_level) {
  if (leaf_level) return static_cast<SpanLeaf*>(child);
  auto* node = static_cast<SpanNode*>(child);
  return node->key[child_count(node) - 1];
}

void set_parent(void* child, bool leaf_level, SpanNode* parent) {
  if (leaf_level) {
    static_cast<SpanLeaf*>(child)->parent = parent;
  } else {
    static_cast<SpanNode*>(child)->parent = parent;
  }
}

// Keys are leaves, not edges or x values, so they stay right when two edges trade leaves.
void refresh_keys(SpanNode* node, bool leaf_level) {
  for (int i = 0; i < 3; ++i) {
    node->key[i] = node->child[i] != nullptr ? last_leaf(node->child[i], leaf_level) : nullptr;
  }
}

// Keys change only along the path from a changed node to the root.
void refresh_up(SpanNode* node, bool leaf_level) {
  // Only the starting node can hold leaves, so the flag is cleared for each step upward.
  for (; node != nullptr; node = node->parent, leaf_level = false) refresh_keys(node, leaf_level);
}

int index_of(const SpanNode* parent, const void* child) {
  for (int i = 0; i < 3; ++i) {
    if (parent->child[i] == child) return i;
  }
  return 0;
}

// Adds a child at position pos, splitting nodes of four children up to the root.
void add_child(SpanNode* node, int pos, void* child, bool leaf_level) {
  for (;;) {
    // The new child is merged with the present ones in order: children A, B, C with pos 1 give A,
    // new, B, C.
    void* kids[4] = {};
    int k = child_count(node);
    for (int j = 0, out = 0; j <= k; ++j) {
      if (j == pos) kids[out++] = child;
      if (j < k) kids[out++] = node->child[j];
    }
    ++k;
    if (k <= 3) {
      for (int j = 0; j < 3; ++j) node->child[j] = kids[j];
      set_parent(child, leaf_level, node);
      refresh_up(node, leaf_level);
      return;
    }
    // Four children split two and two, so both halves meet the minimum of two. The node keeps the
    // left pair and the sibling takes the right pair.
    SpanNode* sibling = new_node();
    node->child[0] = kids[0];
    node->child[1] = kids[1];
    node->child[2] = nullptr;
    sibling->child[0] = kids[2];
    sibling->child[1] = kids[3];
    for (int j = 0; j < 2; ++j) set_parent(node->child[j], leaf_level, node);
    for (int j = 0; j < 2; ++j) set_parent(sibling->child[j], leaf_level, sibling);
    refresh_keys(node, leaf_level);
    refresh_keys(sibling, leaf_level);
    // A split root gets a new root above it. This is the one place where an existing tree grows
    // taller, and it keeps all leaves at the same depth.
    if (node == table.root) {
      SpanNode* root = new_node();
      root->child[0] = node;
      root->child[1] = sibling;
      node->parent = root;
      sibling->parent = root;
      refresh_keys(root, false);
      table.root = root;
      ++table.height;
      return;
    }
    SpanNode* parent = node->parent;
    // The sibling holds the larger half, so it goes directly to the right of the node in the
    // parent, which may split in turn.
    pos = index_of(parent, node) + 1;
    child = sibling;
    node = parent;
    leaf_level = false;
  }
}

SpanLeaf* new_leaf(SpanEdge* edge) {
  SpanLeaf* leaf = take<SpanLeaf>(&leaf_arena);
  *leaf = {nullptr, nullptr, nullptr, edge};
  edge->leaf = leaf;
  return leaf;
}

void link_after(SpanLeaf* at, SpanLeaf* leaf) {
  leaf->left = at;
  leaf->right = at->right;
  if (at->right != nullptr) at->right->left = leaf;
  at->right = leaf;
}

void link_before(SpanLeaf* at, SpanLeaf* leaf) {
  leaf->right = at;
  leaf->left = at->left;
  if (at->left != nullptr) at->left->right = leaf;
  at->left = leaf;
}

// The child a search for x takes at a node; strict makes an equal x go right.
int choose_child(const SpanNode* node, double x, double y, bool strict) {
  // Edge positions are worked out at y during the search, so the order of the leaves must hold at
  // that y.
  auto left_of = [&](const SpanLeaf* key) {
    double kx = sweep_edge_x(key->edge, y);
    return strict ? kx > x : kx >= x;
  };
  int k = child_count(node);
  // The last key is never tested, so an x beyond all edges ends at the rightmost leaf instead of
  // failing.
  if (k == 1 || left_of(node->key[0])) return 0;
  if (k == 2 || left_of(node->key[1])) return 1;
  return 2;
}

// The root must not be null. Height counts node levels, so height 1 means the root's children are
// already leaves.
SpanLeaf* descend(double x, double y, bool strict) {
  SpanNode* node = table.root;
  for (std::int32_t level = table.height; level > 1; --level) {
    node = static_cast<SpanNode*>(node->child[choose_child(node, x, y, strict)]);
  }
  return static_cast<SpanLeaf*>(node->child[choose_child(node, x, y, strict)]);
}

}  // namespace

void spantab_init() {
  table = {};
  arena_init(&node_arena, PLOT_ARENA_ALIGNED, "spantab-ST");
  arena_init(&edge_arena, PLOT_ARENA_ALIGNED, "spantab-Span");
  arena_init(&leaf_arena, PLOT_ARENA_SCRATCH, "spantab-Link");
  arena_set_record_words(&node_arena, words_of<SpanNode>());
  arena_set_record_words(&edge_arena, words_of<SpanEdge>());
  arena_set_record_words(&leaf_arena, words_of<SpanLeaf>());
}

void spantab_free() {
  arena_release(&node_arena);
  arena_release(&edge_arena);
  arena_release(&leaf_arena);
  // The root lived in a released arena, so the table must be cleared with it.
  table = {};
}

const SpanTable* spantab_header() { return &table; }

SpanEdge* spantab_new_edge() {
  SpanEdge* edge = take<SpanEdge>(&edge_arena);
  *edge = {};
  return edge;
}

void spantab_free_edge(SpanEdge* edge) { arena_recycle(&edge_arena, edge); }

// Places the edge after any others at the same x. With edges at 1, 3 and 5, inserting 3 skips the
// equal key, reaches 5 and links before it.
void spantab_insert(double x, double y, SpanEdge* edge) {
  SpanLeaf* leaf = new_leaf(edge);
  ++table.count;
  // The first edge makes a root with a single leaf, the one case where a node may have fewer than
  // two children.
  if (table.root == nullptr) {
    table.root = new_node();
    table.root->child[0] = leaf;
    leaf->parent = table.root;
    refresh_keys(table.root, true);
    table.height = 1;
    return;
  }
  SpanLeaf* at = descend(x, y, true);
  SpanNode* bottom = at->parent;
  int pos = index_of(bottom, at);
  // False only when the search ran out at the rightmost leaf; the new leaf then goes after it, one
  // position further on.
  if (sweep_edge_x(at->edge, y) > x) {
    link_before(at, leaf);
  } else {
    link_after(at, leaf);
    ++pos;
  }
  add_child(bottom, pos, leaf, true);
  // An edge met at a slightly different place than the search assumed moves to its place.
  SpanEdge* right = spantab_right(edge);
  if (right != nullptr && sweep_edge_x(right, y) < x) {
    do {
      // Only the edges trade leaves, so the tree's shape and keys need no repair. The loop stops
      // at the first neighbour in order, or at the end of the list.
      spantab_exchange(edge, right);
      right = spantab_right(edge);
    } while (right != nullptr && sweep_edge_x(right, y) < x);
  } else {
    SpanEdge* left = spantab_left(edge);
    while (left != nullptr && sweep_edge_x(left, y) > x) {
      spantab_exchange(left, edge);
      left = spantab_left(edge);
    }
  }
}

// Inserts by position with no search or x test, so the caller answers for the order. The given
// edge must already be in the table.
void spantab_insert_right(SpanEdge* edge, SpanEdge* new_edge) {
  SpanLeaf* at = edge->leaf;
  SpanLeaf* leaf = new_leaf(new_edge);
  ++table.count;
  link_after(at, leaf);
  add_child(at->parent, index_of(at->parent, at) + 1, leaf, true);
}

// Gives the first edge at or to the right of x, or the rightmost one if there is none. With edges
// at 1, 3 and 5, x = 3 gives 3, x = 4 gives 5 and x = 9 gives 5.
SpanEdge* spantab_find(double x, double y) {
  if (table.root == nullptr) return nullptr;
  return descend(x, y, false)->edge;
}

// Recycles the edge together with its leaf, so a caller that needs its neighbours must fetch them
// first.
void spantab_remove(SpanEdge* edge) {
  SpanLeaf* leaf = edge->leaf;
  if (leaf->left != nullptr) leaf->left->right = leaf->right;
  if (leaf->right != nullptr) leaf->right->left = leaf->left;
  SpanNode* node = leaf->parent;
  int at = index_of(node, leaf);
  // Closes the gap, since child_count depends on packed slots.
  for (int j = at; j < 2; ++j) node->child[j] = node->child[j + 1];
  node->child[2] = nullptr;
  arena_recycle(&leaf_arena, leaf);
  arena_recycle(&edge_arena, edge);
  --table.count;

  bool leaf_level = true;
  for (;;) {
    int k = child_count(node);
    if (node == table.root) {
      if (k == 0) {
        arena_recycle(&node_arena, node);
        table.root = nullptr;
        // An emptied root goes back to the null state that insertion and search test for.
        table.height = 0;
      } else if (k == 1 && !leaf_level) {
        // A root with one node below it is redundant, so that node takes its place and the tree
        // loses a level. A root with a single leaf stays.
        table.root = static_cast<SpanNode*>(node->child[0]);
        table.root->parent = nullptr;
        arena_recycle(&node_arena, node);
        --table.height;
      } else {
        refresh_keys(node, leaf_level);
      }
      return;
    }
    if (k >= 2) {
      refresh_up(node, leaf_level);
      return;
    }
    SpanNode* parent = node->parent;
    int i = index_of(parent, node);
    bool from_left = i > 0;
    // A node other than the root has at least one sibling, because its parent had two or more
    // children. The left one is used when it exists.
    auto* sibling = static_cast<SpanNode*>(parent->child[from_left ? i - 1 : i + 1]);
    void* only = node->child[0];
    if (child_count(sibling) == 3) {
      // Borrow the sibling's nearest child.
      if (from_left) {
        // The lone child moves to slot 1, because a child taken from the left sibling comes before
        // it in order.
        node->child[1] = only;
        node->child[0] = sibling->child[2];
      } else {
        node->child[1] = sibling->child[0];
        sibling->child[0] = sibling->child[1];
        sibling->child[1] = sibling->child[2];
      }
      sibling->child[2] = nullptr;
      set_parent(node->child[0], leaf_level, node);
      set_parent(node->child[1], leaf_level, node);
      refresh_keys(node, leaf_level);
      refresh_keys(sibling, leaf_level);
      // The borrowed child changed the last leaf of one of the two nodes, so the keys above are
      // renewed. The parent keeps its child count, which ends the repair.
      refresh_up(parent, false);
      return;
    }
    // Merge the lone child into the sibling, which then has three.
    if (from_left) {
      sibling->child[2] = only;
    } else {
      sibling->child[2] = sibling->child[1];
      sibling->child[1] = sibling->child[0];
      sibling->child[0] = only;
    }
    set_parent(only, leaf_level, sibling);
    refresh_keys(sibling, leaf_level);
    for (int j = i; j < 2; ++j) parent->child[j] = parent->child[j + 1];
    parent->child[2] = nullptr;
    arena_recycle(&node_arena, node);
    // The parent lost a child and may now be short itself, so the same check is repeated one level
    // up.
    node = parent;
    leaf_level = false;
  }
}

// Swaps two edges' places in the order in constant time. Both must be in the table, and they need
// not be neighbours.
void spantab_exchange(SpanEdge* a, SpanEdge* b) {
  SpanLeaf* la = a->leaf;
  SpanLeaf* lb = b->leaf;
  la->edge = b;
  lb->edge = a;
  a->leaf = lb;
  b->leaf = la;
}

SpanEdge* spantab_left(const SpanEdge* edge) {
  return edge->leaf->left != nullptr ? edge->leaf->left->edge : nullptr;
}

SpanEdge* spantab_right(const SpanEdge* edge) {
  return edge->leaf->right != nullptr ? edge->leaf->right->edge : nullptr;
}

SpanEdge* spantab_leftmost() {
  if (table.root == nullptr) return nullptr;
  void* node = table.root;
  // Takes one step per node level, so after height steps the pointer is at a leaf.
  for (std::int32_t level = table.height; level > 0; --level) {
    node = static_cast<SpanNode*>(node)->child[0];
  }
  return static_cast<SpanLeaf*>(node)->edge;
}

// Starts with the edge itself and walks left to the first one that is visible and not a line; a
// null start gives null.
SpanEdge* nearest_span_edge(SpanEdge* edge) {
  for (; edge != nullptr; edge = spantab_left(edge)) {
    if ((edge->flags & (EDGE_VISIBLE | EDGE_LINE)) == EDGE_VISIBLE) return edge;
  }
  return nullptr;
}
