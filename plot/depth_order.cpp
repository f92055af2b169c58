// Depth order of faces: persistent front-to-back trees shared between spans, and the two depth
// comparisons of the sweep (face against face, line against face).
#include <cmath>
#include <cstdlib>

#include "plot/driver_main.h"
#include "plot/limits.h"
#include "plot/sweep_internal.h"

namespace {

Arena node_arena;  // "mv"

// Faces in one span are few, but nothing bounds them: every walk keeps its own stack.
struct WalkFrame {
  DepthNode* node;
  int state;
  bool front_first;
};
WalkFrame* walk_stack = nullptr;
std::size_t walk_capacity = 0;

void walk_reserve(std::size_t n) {
  if (n <= walk_capacity) return;
  std::size_t capacity = walk_capacity == 0 ? 64 : walk_capacity;
  while (capacity < n) capacity *= 2;
  walk_stack = static_cast<WalkFrame*>(sweep_grow(walk_stack, capacity * sizeof(WalkFrame)));
  walk_capacity = capacity;
}

// Never reset: successive sweeps of one program go on with the sequence.
std::int32_t removal_seed = -1;

DepthNode* new_node(Face* face, DepthNode* front, DepthNode* back) {
  auto* node = plot_alloc_array<DepthNode>(&node_arena, 1);
  if (node == nullptr) plot_fatal(PLOT_SWEEP_MALLOC_FAILED);
  *node = {front, back, 1, face};
  return node;
}

// Makes the node in the slot private to the tree being changed: a shared node is copied, its
// subtrees then shared with the copy.
DepthNode* writable(DepthNode** slot) {
  DepthNode* node = *slot;
  if (node->refs <= 1) return node;
  DepthNode* copy = new_node(node->face, depth_retain(node->front), depth_retain(node->back));
  --node->refs;
  *slot = copy;
  return copy;
}

// Replaces the node in the slot by one of its subtrees.
void replace_by_subtree(DepthNode** slot, DepthNode* subtree) {
  DepthNode* node = *slot;
  *slot = depth_retain(subtree);
  depth_release(node);
}

double interval_mid(Face* a, Face* b, double y) {
  SpanEdge* edges[4] = {sweep_face_left(a), sweep_face_left(b), sweep_face_right(a), sweep_face_right(b)};
  for (SpanEdge* e : edges) {
    if (e == nullptr) return 0;
  }
  double left = std::fmax(sweep_edge_x(edges[0], y), sweep_edge_x(edges[1], y));
  double right = std::fmin(sweep_edge_x(edges[2], y), sweep_edge_x(edges[3], y));
  return (left + right) / 2;
}

}  // namespace

void sweep_depth_init() {
  arena_init(&node_arena, PLOT_ARENA_SCRATCH, "mv");
  arena_set_record_words(&node_arena, (sizeof(DepthNode) + 3) / 4);
}

void sweep_depth_free() {
  arena_release(&node_arena);
  std::free(walk_stack);
  walk_stack = nullptr;
  walk_capacity = 0;
}

int face_behind(Face* a, Face* b, double y) {
  if (sweep_face_zmin(a) >= sweep_face_zmax(b)) return 1;
  if (sweep_face_zmin(b) >= sweep_face_zmax(a)) return 0;
  double xm = interval_mid(a, b, y);
  return sweep_face_depth(a, xm, y) - sweep_face_depth(b, xm, y) > 0 ? 1 : 0;
}

int line_in_front(LinePrimitive* line, Face* face, double y) {
  if (sweep_line_zmax(line) <= sweep_face_zmin(face)) return 1;
  if (sweep_line_zmin(line) - sweep_tol.z >= sweep_face_zmax(face)) return 0;
  SpanEdge* edge = line->sweep_edge;
  double d = line->second->y;
  SpanEdge* sides[2] = {sweep_face_left(face), sweep_face_right(face)};
  for (SpanEdge* side : sides) {
    if (side != nullptr && side->end->y < d) d = side->end->y;
  }
  for (SpanEdge* side : sides) {
    if (side == nullptr || std::fabs(side->slope - edge->slope) <= 2e-10) continue;
    double yc = (side->x0 - edge->x0) / (edge->slope - side->slope);
    if (yc > y + sweep_tol.y && yc < d) d = yc;
  }
  double ym = (y + d) / 2 + sweep_tol.y;
  double xm = sweep_edge_x(edge, ym);
  double line_depth = sweep_line_dzdy(line) * ym + sweep_line_z0(line);
  return line_depth <= sweep_face_depth(face, xm, ym) + sweep_tol.z ? 1 : 0;
}

Face* depth_front(const DepthNode* tree) {
  if (tree == nullptr) return nullptr;
  while (tree->front != nullptr) tree = tree->front;
  return tree->face;
}

DepthNode* depth_insert(DepthNode* tree, Face* face, double y) {
  double at = y + sweep_tol.y;
  DepthNode** slot = &tree;
  while (*slot != nullptr) {
    DepthNode* node = writable(slot);
    slot = face_behind(node->face, face, at) ? &node->front : &node->back;
  }
  *slot = new_node(face, nullptr, nullptr);
  return tree;
}

DepthNode* depth_insert_keep_front(DepthNode* tree, Face* face, double y) {
  Face* former = depth_front(tree);
  tree = depth_insert(tree, face, y);
  if (former == nullptr || depth_front(tree) == former) return tree;
  // The new face went in front of the former front one, as that node's front child: both lie
  // on the path just copied, so their faces can be exchanged in place.
  DepthNode* parent = nullptr;
  DepthNode* node = tree;
  while (node->front != nullptr) {
    parent = node;
    node = node->front;
  }
  if (parent != nullptr && parent->face == former) {
    parent->face = face;
    node->face = former;
  }
  return tree;
}

DepthNode* depth_push_front(DepthNode* tree, Face* face) {
  DepthNode** slot = &tree;
  while (*slot != nullptr) slot = &writable(slot)->front;
  *slot = new_node(face, nullptr, nullptr);
  return tree;
}

DepthNode* depth_remove(DepthNode* tree, Face* face, double y, bool* found) {
  double at = y - 100 * sweep_tol.y;
  // Find the path to the node: the side the comparison indicates first, then the other one.
  std::size_t depth = 0;
  bool hit = false;
  if (tree != nullptr) {
    walk_reserve(1);
    walk_stack[depth++] = {tree, 0, false};
  }
  while (depth > 0) {
    WalkFrame& top = walk_stack[depth - 1];
    DepthNode* node = top.node;
    if (top.state == 0) {
      if (node->face == face) {
        hit = true;
        break;
      }
      top.front_first = face_behind(node->face, face, at) != 0;
    }
    if (top.state == 2) {
      --depth;
      continue;
    }
    bool front = (top.state == 0) == top.front_first;
    ++top.state;
    DepthNode* next = front ? node->front : node->back;
    if (next != nullptr) {
      walk_reserve(depth + 1);
      walk_stack[depth++] = {next, 0, false};
    }
  }
  if (found != nullptr) *found = hit;
  if (!hit) return tree;

  DepthNode** slot = &tree;
  for (std::size_t i = 0; i + 1 < depth; ++i) {
    DepthNode* node = writable(slot);
    slot = walk_stack[i + 1].node == node->front ? &node->front : &node->back;
  }
  DepthNode* target = *slot;
  if (target->front == nullptr || target->back == nullptr) {
    replace_by_subtree(slot, target->front != nullptr ? target->front : target->back);
    return tree;
  }
  DepthNode* node = writable(slot);
  removal_seed = static_cast<std::int32_t>(static_cast<std::uint32_t>(removal_seed) *
                                           PLOT_REMOVAL_SEED_FACTOR);
  if (removal_seed < 0) {
    // The frontmost face of the back subtree takes the node's place.
    DepthNode** inner = &node->back;
    DepthNode* m = writable(inner);
    while (m->front != nullptr) {
      inner = &m->front;
      m = writable(inner);
    }
    node->face = m->face;
    replace_by_subtree(inner, m->back);
  } else {
    DepthNode** inner = &node->front;
    DepthNode* m = writable(inner);
    while (m->back != nullptr) {
      inner = &m->back;
      m = writable(inner);
    }
    node->face = m->face;
    replace_by_subtree(inner, m->front);
  }
  return tree;
}

DepthNode* depth_retain(DepthNode* tree) {
  if (tree != nullptr) ++tree->refs;
  return tree;
}

void depth_release(DepthNode* tree) {
  if (tree == nullptr) return;
  std::size_t depth = 0;
  walk_reserve(1);
  walk_stack[depth++] = {tree, 0, false};
  while (depth > 0) {
    DepthNode* node = walk_stack[--depth].node;
    if (--node->refs > 0) continue;
    walk_reserve(depth + 2);
    if (node->front != nullptr) walk_stack[depth++] = {node->front, 0, false};
    if (node->back != nullptr) walk_stack[depth++] = {node->back, 0, false};
    arena_recycle(&node_arena, node);
  }
}
