// obtree tree operations: search paths, insertion with splits, update, deletion, lookups, scans.
#include <cstring>
#include <vector>

#include "tty/help/limits.h"
#include "tty/help/messages.h"
#include "tty/help/obtree.h"
#include "tty/help/obtree_store.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Entry {
  std::uint32_t child;
  Bytes key;  // empty in the last entry of a node
};

// A record to place in a packed block; key and data point into a block buffer or the caller's.
struct Span {
  std::uint32_t klen;
  const std::uint8_t* key;
  std::uint32_t dlen;
  const std::uint8_t* data;
};

enum class DataKind { empty, packed, big };

struct DataView {
  DataKind kind = DataKind::empty;
  std::vector<Span> records;  // packed: in block order; big: the first block's key only
  std::uint32_t end = 0;      // offset of the final zero key length
};

struct Operation {
  ObtreeHandle* h;
  int tree;
  std::uint32_t b;
  ObtreeCompare compare;
  // Path from the root: block[level], and for node levels the entry taken and the children.
  std::uint32_t block[OBTREE_MAX_DEPTH + 1] = {};
  std::uint32_t index[OBTREE_MAX_DEPTH + 1] = {};
  std::vector<std::uint32_t> children[OBTREE_MAX_DEPTH + 1];
  Bytes buffer;
  DataView view;
  // Freed only once the header no longer points at them.
  std::vector<std::uint32_t> free_blocks;
  std::vector<std::uint32_t> free_records;

  Operation(ObtreeHandle* handle, int t) : h(handle), tree(t), b(handle->block_size) {
    if (t < 0 || t >= handle->tree_count) obtree_fail(OBTREE_MSG_SIZE_MISMATCH);
    compare = handle->compare[t];
    buffer.resize(b);
  }
  std::uint32_t& root() { return h->roots[tree]; }
  int& depth() { return h->depths[tree]; }
  int cmp(std::uint32_t la, const std::uint8_t* a, std::uint32_t lb, const std::uint8_t* c) {
    return compare(la, a, lb, c);
  }
};

// ---- Nodes ----

void parse_node(Operation& op, const std::uint8_t* node, std::vector<Entry>* entries,
                std::vector<std::uint32_t>* children) {
  std::uint32_t b = op.b;
  for (std::uint32_t o = 0;;) {
    if (b - o < OBTREE_NODE_ENTRY_BYTES) obtree_fail(OBTREE_MSG_BAD_NODE);
    std::uint32_t child = obtree_get_u32(node + o);
    std::uint32_t len = obtree_get_u32(node + o + 4);
    obtree_check_block(op.h, child);
    if (len > b - o - OBTREE_NODE_ENTRY_BYTES) obtree_fail(OBTREE_MSG_BAD_NODE);
    if (entries) entries->push_back({child, Bytes(node + o + 8, node + o + 8 + len)});
    if (children) children->push_back(child);
    if (len == 0) return;
    o += OBTREE_NODE_ENTRY_BYTES + len;
  }
}

std::uint64_t node_bytes(const std::vector<Entry>& entries) {
  std::uint64_t size = 0;
  for (const Entry& e : entries) size += OBTREE_NODE_ENTRY_BYTES + e.key.size();
  return size;
}

void write_node(Operation& op, std::uint32_t block, const std::vector<Entry>& entries) {
  if (node_bytes(entries) > op.b) obtree_fail(OBTREE_MSG_BAD_NODE);
  Bytes out(op.b, 0);
  std::uint32_t o = 0;
  for (const Entry& e : entries) {
    obtree_put_u32(out.data() + o, e.child);
    obtree_put_u32(out.data() + o + 4, static_cast<std::uint32_t>(e.key.size()));
    if (!e.key.empty()) std::memcpy(out.data() + o + 8, e.key.data(), e.key.size());
    o += OBTREE_NODE_ENTRY_BYTES + static_cast<std::uint32_t>(e.key.size());
  }
  obtree_write_block(op.h, block, out.data());
}

// Puts the pairs (child, key) before the path's entry at level h and makes that entry's child
// right. One block write switches the parent over, so a reader sees the old or the new tree.
void node_insert(Operation& op, int h, const std::vector<Entry>& pairs, std::uint32_t right) {
  if (h > OBTREE_MAX_DEPTH) obtree_fail(OBTREE_MSG_TOO_DEEP);
  if (op.depth() < h) {
    std::vector<Entry> entries = pairs;
    entries.push_back({right, {}});
    std::uint32_t block = obtree_store_alloc(op.h);
    write_node(op, block, entries);
    op.depth() = h;
    op.root() = block;
    op.block[h] = block;
    op.index[h] = static_cast<std::uint32_t>(pairs.size());
    op.h->header_dirty = 1;
    return;
  }
  Bytes node(op.b);
  std::uint32_t old_block = op.block[h];
  obtree_read_block(op.h, old_block, node.data());
  std::vector<Entry> entries;
  parse_node(op, node.data(), &entries, nullptr);
  std::uint32_t r = op.index[h];
  if (r >= entries.size()) obtree_fail(OBTREE_MSG_BAD_NODE);
  std::vector<Entry> seq(entries.begin(), entries.begin() + r);
  seq.insert(seq.end(), pairs.begin(), pairs.end());
  seq.push_back({right, entries[r].key});
  seq.insert(seq.end(), entries.begin() + r + 1, entries.end());
  if (node_bytes(seq) < op.b) {
    write_node(op, old_block, seq);
    op.index[h] = r + static_cast<std::uint32_t>(pairs.size());
    return;
  }
  // Split: the first entry that would start past the middle goes up as the separator. Should
  // the entries after it not fit one block, further separators go up with it.
  std::vector<Entry> separators;
  std::vector<Entry> current;
  std::uint32_t current_block = obtree_store_alloc(op.h);
  std::uint64_t offset = 0;
  for (std::size_t i = 0; i < seq.size(); ++i) {
    bool last = i + 1 == seq.size();
    std::uint64_t size = OBTREE_NODE_ENTRY_BYTES + seq[i].key.size();
    bool separate = separators.empty()
                        ? offset > op.b / 2 - 12
                        : offset + size + OBTREE_NODE_ENTRY_BYTES > op.b;
    if (separate && !last) {
      current.push_back({seq[i].child, {}});
      write_node(op, current_block, current);
      separators.push_back({current_block, seq[i].key});
      current.clear();
      offset = 0;
      current_block = obtree_store_alloc(op.h);
      continue;
    }
    current.push_back(seq[i]);
    offset += size;
  }
  write_node(op, current_block, current);
  node_insert(op, h + 1, separators, current_block);
  op.free_blocks.push_back(old_block);
}

// Makes the path's entry at level h point at block, or block the root of a tree without nodes.
void replace_child(Operation& op, int h, std::uint32_t block) {
  if (op.depth() < h) {
    op.root() = block;
    op.h->header_dirty = 1;
    return;
  }
  Bytes node(op.b);
  obtree_read_block(op.h, op.block[h], node.data());
  std::vector<Entry> entries;
  parse_node(op, node.data(), &entries, nullptr);
  if (op.index[h] >= entries.size()) obtree_fail(OBTREE_MSG_BAD_NODE);
  entries[op.index[h]].child = block;
  write_node(op, op.block[h], entries);
}

// ---- Data blocks ----

void parse_data(Operation& op) {
  DataView& view = op.view;
  const std::uint8_t* d = op.buffer.data();
  std::uint32_t b = op.b;
  view.records.clear();
  view.end = 0;
  std::uint32_t k0 = obtree_get_u32(d);
  if (k0 == 0) {
    view.kind = DataKind::empty;
    return;
  }
  if (k0 > b - OBTREE_RECORD_FIELD_BYTES) obtree_fail(OBTREE_MSG_BAD_RECORD);
  std::uint32_t d0 = obtree_get_u32(d + 4 + k0);
  if (!obtree_is_small(op.h, k0, d0)) {
    std::uint32_t klen, dlen;
    obtree_big_lengths(op.h, d, klen, dlen);
    view.kind = DataKind::big;
    view.records.push_back({klen, d + 4, dlen, nullptr});
    return;
  }
  view.kind = DataKind::packed;
  for (std::uint32_t o = 0;;) {
    if (b - o < 4) obtree_fail(OBTREE_MSG_BAD_DATA);
    std::uint32_t k = obtree_get_u32(d + o);
    if (k == 0) {
      view.end = o;
      return;
    }
    if (k > b - o - OBTREE_RECORD_FIELD_BYTES) obtree_fail(OBTREE_MSG_BAD_DATA);
    std::uint32_t dl = obtree_get_u32(d + o + 4 + k);
    if (!obtree_is_small(op.h, k, dl) || dl > b - o - OBTREE_RECORD_FIELD_BYTES - k)
      obtree_fail(OBTREE_MSG_BAD_DATA);
    view.records.push_back({k, d + o + 4, dl, d + o + 8 + k});
    o += OBTREE_RECORD_FIELD_BYTES + k + dl;
  }
}

void read_data(Operation& op, std::uint32_t block) {
  obtree_read_block(op.h, block, op.buffer.data());
  parse_data(op);
}

void write_packed(Operation& op, std::uint32_t block, const Span* records, std::size_t n) {
  Bytes out(op.b, 0);
  std::uint64_t o = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Span& r = records[i];
    if (o + OBTREE_RECORD_FIELD_BYTES + r.klen + r.dlen + 4 > op.b) obtree_fail(OBTREE_MSG_BAD_DATA);
    obtree_put_u32(out.data() + o, r.klen);
    std::memcpy(out.data() + o + 4, r.key, r.klen);
    obtree_put_u32(out.data() + o + 4 + r.klen, r.dlen);
    if (r.dlen > 0) std::memcpy(out.data() + o + 8 + r.klen, r.data, r.dlen);
    o += OBTREE_RECORD_FIELD_BYTES + r.klen + r.dlen;
  }
  obtree_write_block(op.h, block, out.data());
}

std::uint32_t new_packed(Operation& op, const Span* records, std::size_t n) {
  std::uint32_t block = obtree_store_alloc(op.h);
  write_packed(op, block, records, n);
  return block;
}

// A record of its own: a packed block when small, else a big record.
std::uint32_t new_record(Operation& op, const Span& r) {
  if (obtree_is_small(op.h, r.klen, r.dlen)) return new_packed(op, &r, 1);
  return obtree_store_write_record(op.h, r.klen, r.key, r.dlen, r.data);
}

Entry entry_of(std::uint32_t child, std::uint32_t klen, const std::uint8_t* key) {
  return {child, Bytes(key, key + klen)};
}

// Splits the data block at level 0 that holds records into a left and a right block.
void split_packed(Operation& op, const std::vector<Span>& records) {
  std::uint32_t left = obtree_store_alloc(op.h);
  std::uint64_t length = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    length += OBTREE_RECORD_FIELD_BYTES + records[i].klen + records[i].dlen;
    if (length > op.b / 2 && i + 1 < records.size()) {
      write_packed(op, left, records.data(), i + 1);
      std::vector<Entry> pairs{entry_of(left, records[i].klen, records[i].key)};
      std::uint32_t right = new_packed(op, records.data() + i + 1, records.size() - i - 1);
      node_insert(op, 1, pairs, right);
      op.free_blocks.push_back(op.block[0]);
      return;
    }
  }
  // Everything fitted after all: the left block takes the place of the old one.
  write_packed(op, left, records.data(), records.size());
  replace_child(op, 1, left);
  op.free_blocks.push_back(op.block[0]);
}

// Puts big record R in place of the packed block's record at f (or before the record at f
// when replacing is false), with blocks of their own for the records on either side.
void place_big(Operation& op, std::uint32_t big, std::uint32_t klen, const std::uint8_t* key,
               std::size_t f, bool replacing) {
  const std::vector<Span>& records = op.view.records;
  std::size_t after = replacing ? f + 1 : f;
  std::vector<Entry> pairs;
  if (f > 0) {
    std::uint32_t lower = new_packed(op, records.data(), f);
    pairs.push_back(entry_of(lower, records[f - 1].klen, records[f - 1].key));
  }
  std::uint32_t last = big;
  if (after < records.size()) {
    std::uint32_t upper = new_packed(op, records.data() + after, records.size() - after);
    pairs.push_back(entry_of(big, klen, key));
    last = upper;
  }
  if (pairs.empty())
    replace_child(op, 1, big);
  else
    node_insert(op, 1, pairs, last);
  op.free_blocks.push_back(op.block[0]);
}

// ---- Paths ----

// From the root to the data block for key (or the first data block when key is null),
// recording the block, the entry taken and the children of every node level.
void descend(Operation& op, std::uint32_t klen, const std::uint8_t* key) {
  std::uint32_t block = op.root();
  obtree_check_block(op.h, block);
  for (int level = op.depth(); level >= 1; --level) {
    op.block[level] = block;
    obtree_read_block(op.h, block, op.buffer.data());
    std::vector<std::uint32_t>& children = op.children[level];
    children.clear();
    std::uint32_t chosen = UINT32_MAX;
    const std::uint8_t* node = op.buffer.data();
    std::uint32_t o = 0;
    for (std::uint32_t i = 0;; ++i) {
      if (op.b - o < OBTREE_NODE_ENTRY_BYTES) obtree_fail(OBTREE_MSG_BAD_NODE);
      std::uint32_t child = obtree_get_u32(node + o);
      std::uint32_t len = obtree_get_u32(node + o + 4);
      obtree_check_block(op.h, child);
      if (len > op.b - o - OBTREE_NODE_ENTRY_BYTES) obtree_fail(OBTREE_MSG_BAD_NODE);
      children.push_back(child);
      if (len == 0) {
        if (chosen == UINT32_MAX) chosen = i;
        break;
      }
      if (chosen == UINT32_MAX && key != nullptr && op.cmp(klen, key, len, node + o + 8) <= 0)
        chosen = i;
      if (chosen == UINT32_MAX && key == nullptr) chosen = i;
      o += OBTREE_NODE_ENTRY_BYTES + len;
    }
    op.index[level] = chosen;
    block = children[chosen];
  }
  op.block[0] = block;
}

// Steps the path to the next (or previous) data block; false past the end of the tree. A tree
// whose walk visits more data blocks than the file holds is damaged.
bool step_block(Operation& op, bool forward, std::uint64_t& visited) {
  if (++visited > op.h->file_blocks) obtree_fail(OBTREE_MSG_LOOP);
  int level = 1;
  for (; level <= op.depth(); ++level) {
    std::uint32_t i = op.index[level];
    if (forward ? i + 1 < op.children[level].size() : i > 0) break;
  }
  if (level > op.depth()) return false;
  if (forward)
    ++op.index[level];
  else
    --op.index[level];
  for (int l = level - 1; l >= 1; --l) {
    std::uint32_t block = op.children[l + 1][op.index[l + 1]];
    op.block[l] = block;
    obtree_read_block(op.h, block, op.buffer.data());
    op.children[l].clear();
    parse_node(op, op.buffer.data(), nullptr, &op.children[l]);
    op.index[l] = forward ? 0 : static_cast<std::uint32_t>(op.children[l].size() - 1);
  }
  op.block[0] = op.children[1][op.index[1]];
  return true;
}

// Calls fn with record i of the data block just read; a big record is read in full.
int call_record(Operation& op, std::size_t i, ObtreeRecordFn fn, void* user) {
  if (op.view.kind == DataKind::big) {
    Bytes record;
    std::uint32_t klen, dlen;
    obtree_store_read_record(op.h, op.buffer.data(), record, klen, dlen);
    return fn(user, klen, record.data(), dlen, record.data() + klen);
  }
  const Span& r = op.view.records[i];
  return fn(user, r.klen, r.key, r.dlen, r.data);
}

// Once the header is written the change is made: a later failure only leaks blocks.
void finish(Operation& op, bool& committed) {
  if (op.h->header_dirty) obtree_write_header(op.h);
  committed = true;
  if (op.free_blocks.empty() && op.free_records.empty()) return;
  for (std::uint32_t block : op.free_blocks) obtree_store_free(op.h, block);
  for (std::uint32_t first : op.free_records)
    obtree_store_free_record(op.h, first, op.buffer.data());
  obtree_write_header(op.h);
}

// Runs a modifying operation; a failure puts the tree's root and depth back, so that a later
// header write cannot point the tree at a half-made change.
template <class Body>
void modify(ObtreeHandle* h, int tree, Body body) {
  std::uint32_t root = 0;
  int depth = 0;
  bool valid_tree = tree >= 0 && tree < h->tree_count;
  if (valid_tree) {
    root = h->roots[tree];
    depth = h->depths[tree];
  }
  bool committed = false;
  bool ok = obtree_guard(h, [&] {
    Operation op(h, tree);
    body(op);
    finish(op, committed);
  });
  if (!ok && valid_tree && !committed) {
    h->roots[tree] = root;
    h->depths[tree] = depth;
  }
}

// Index of the record with an equal key in the packed block read, or the record count.
std::size_t find_equal(Operation& op, std::uint32_t klen, const std::uint8_t* key) {
  const std::vector<Span>& records = op.view.records;
  for (std::size_t i = 0; i < records.size(); ++i) {
    int c = op.cmp(klen, key, records[i].klen, records[i].key);
    if (c == 0) return i;
    if (c < 0) break;
  }
  return records.size();
}

}  // namespace

void obtree_insert(ObtreeHandle* handle, int tree, std::uint32_t klen, const std::uint8_t* key,
                   std::uint32_t dlen, const std::uint8_t* data) {
  modify(handle, tree, [&](Operation& op) {
    if (klen == 0 || klen > obtree_max_key(op.h)) obtree_fail(OBTREE_MSG_KEY_LENGTH);
    Span record{klen, key, dlen, data};
    bool small = obtree_is_small(op.h, klen, dlen);
    if (op.root() == 0) {
      op.root() = new_record(op, record);
      op.depth() = 0;
      op.h->header_dirty = 1;
      return;
    }
    descend(op, klen, key);
    read_data(op, op.block[0]);
    std::vector<Span>& records = op.view.records;
    if (op.view.kind == DataKind::big) {
      std::uint32_t own = new_record(op, record);
      const Span& k0 = records[0];
      if (op.cmp(klen, key, k0.klen, k0.key) < 0)
        node_insert(op, 1, {entry_of(own, klen, key)}, op.block[0]);
      else
        node_insert(op, 1, {entry_of(op.block[0], k0.klen, k0.key)}, own);
      return;
    }
    std::size_t p = 0;
    while (p < records.size() && op.cmp(klen, key, records[p].klen, records[p].key) >= 0) ++p;
    if (small) {
      std::vector<Span> placed(records.begin(), records.begin() + p);
      placed.push_back(record);
      placed.insert(placed.end(), records.begin() + p, records.end());
      if (std::uint64_t{op.view.end} + klen + dlen + 12 < op.b)
        write_packed(op, op.block[0], placed.data(), placed.size());
      else
        split_packed(op, placed);
      return;
    }
    std::uint32_t big = obtree_store_write_record(op.h, klen, key, dlen, data);
    if (op.view.kind == DataKind::empty) {
      replace_child(op, 1, big);
      op.free_blocks.push_back(op.block[0]);
    } else if (p == 0) {
      node_insert(op, 1, {entry_of(big, klen, key)}, op.block[0]);
    } else {
      place_big(op, big, klen, key, p, false);
    }
  });
}

void obtree_update(ObtreeHandle* handle, int tree, std::uint32_t klen, const std::uint8_t* key,
                   std::uint32_t dlen, const std::uint8_t* data) {
  modify(handle, tree, [&](Operation& op) {
    if (op.root() == 0) obtree_fail(OBTREE_MSG_UPDATE_NOT_FOUND);
    descend(op, klen, key);
    read_data(op, op.block[0]);
    std::vector<Span>& records = op.view.records;
    Span record{klen, key, dlen, data};
    bool small = obtree_is_small(op.h, klen, dlen);
    if (op.view.kind == DataKind::empty) obtree_fail(OBTREE_MSG_NOT_FOUND);
    if (op.view.kind == DataKind::big) {
      if (op.cmp(klen, key, records[0].klen, records[0].key) != 0) obtree_fail(OBTREE_MSG_NOT_FOUND);
      std::uint32_t own = new_record(op, record);
      replace_child(op, 1, own);
      op.free_records.push_back(op.block[0]);
      return;
    }
    std::size_t f = find_equal(op, klen, key);
    if (f == records.size()) obtree_fail(OBTREE_MSG_NOT_FOUND);
    if (small) {
      std::uint64_t grown = std::uint64_t{op.view.end} + klen + dlen + 4;
      std::uint64_t old = std::uint64_t{records[f].klen} + records[f].dlen;
      std::vector<Span> placed = records;
      placed[f] = record;
      if (grown - old <= op.b)
        write_packed(op, op.block[0], placed.data(), placed.size());
      else
        split_packed(op, placed);
      return;
    }
    std::uint32_t big = obtree_store_write_record(op.h, klen, key, dlen, data);
    place_big(op, big, klen, key, f, true);
  });
}

void obtree_delete(ObtreeHandle* handle, int tree, std::uint32_t klen, const std::uint8_t* key) {
  modify(handle, tree, [&](Operation& op) {
    if (op.root() == 0) obtree_fail(OBTREE_MSG_NOT_FOUND);
    descend(op, klen, key);
    read_data(op, op.block[0]);
    std::vector<Span>& records = op.view.records;
    if (op.view.kind == DataKind::empty) obtree_fail(OBTREE_MSG_NOT_FOUND);
    if (op.view.kind == DataKind::big) {
      if (op.cmp(klen, key, records[0].klen, records[0].key) != 0) obtree_fail(OBTREE_MSG_NOT_FOUND);
      std::uint32_t empty = new_packed(op, nullptr, 0);
      replace_child(op, 1, empty);
      op.free_records.push_back(op.block[0]);
      return;
    }
    std::size_t f = find_equal(op, klen, key);
    if (f == records.size()) obtree_fail(OBTREE_MSG_NOT_FOUND);
    std::vector<Span> rest = records;
    rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(f));
    write_packed(op, op.block[0], rest.data(), rest.size());
  });
}

int obtree_lookup(ObtreeHandle* handle, int tree, std::uint32_t klen, const std::uint8_t* key,
                  ObtreeRecordFn fn, void* user) {
  int result = 0;
  obtree_guard(handle, [&] {
    Operation op(handle, tree);
    if (op.root() == 0) return;
    descend(op, klen, key);
    read_data(op, op.block[0]);
    if (op.view.kind == DataKind::empty) return;
    if (op.view.kind == DataKind::big) {
      if (op.cmp(klen, key, op.view.records[0].klen, op.view.records[0].key) == 0)
        result = call_record(op, 0, fn, user);
      return;
    }
    std::size_t f = find_equal(op, klen, key);
    if (f < op.view.records.size()) result = call_record(op, f, fn, user);
  });
  return result;
}

namespace {

// Calls fn record by record from record start of the data block read, forwards or backwards
// through the tree, until fn answers 0 or the tree ends.
void scan(Operation& op, std::ptrdiff_t start, bool forward, ObtreeRecordFn fn, void* user,
          std::uint64_t& visited) {
  for (;;) {
    std::ptrdiff_t n = static_cast<std::ptrdiff_t>(op.view.records.size());
    if (op.view.kind == DataKind::empty) n = 0;
    for (std::ptrdiff_t i = start; forward ? i < n : i >= 0; i += forward ? 1 : -1) {
      if (call_record(op, static_cast<std::size_t>(i), fn, user) == 0) return;
    }
    if (!step_block(op, forward, visited)) return;
    read_data(op, op.block[0]);
    start = forward ? 0
                    : static_cast<std::ptrdiff_t>(op.view.kind == DataKind::empty
                                                      ? 0
                                                      : op.view.records.size()) - 1;
  }
}

}  // namespace

namespace {

// A scan from the record key leads to (the first record when key is null), in either direction.
void scan_tree(ObtreeHandle* handle, int tree, std::uint32_t klen, const std::uint8_t* key,
               bool forward, ObtreeRecordFn fn, void* user) {
  obtree_guard(handle, [&] {
    Operation op(handle, tree);
    if (op.root() == 0) return;
    descend(op, klen, key);
    read_data(op, op.block[0]);
    const std::vector<Span>& records = op.view.records;
    // Forwards: the first record not before the key; backwards: the last one not after it.
    std::ptrdiff_t start = forward ? 0 : -1;
    for (std::size_t i = 0; key != nullptr && i < records.size(); ++i) {
      int c = op.cmp(klen, key, records[i].klen, records[i].key);
      if (forward ? c <= 0 : c < 0) break;
      start = static_cast<std::ptrdiff_t>(forward ? i + 1 : i);
    }
    std::uint64_t visited = 0;
    scan(op, start, forward, fn, user, visited);
  });
}

}  // namespace

void obtree_scan_all(ObtreeHandle* handle, int tree, ObtreeRecordFn fn, void* user) {
  scan_tree(handle, tree, 0, nullptr, true, fn, user);
}

void obtree_scan_from(ObtreeHandle* handle, int tree, std::uint32_t klen, const std::uint8_t* key,
                      ObtreeRecordFn fn, void* user) {
  scan_tree(handle, tree, klen, key, true, fn, user);
}

void obtree_scan_back(ObtreeHandle* handle, int tree, std::uint32_t klen, const std::uint8_t* key,
                      ObtreeRecordFn fn, void* user) {
  scan_tree(handle, tree, klen, key, false, fn, user);
}
