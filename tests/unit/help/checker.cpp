// The obtree structure checker of the tests.
#include "tests/unit/help/checker.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "tty/help/helpdb.h"

namespace {

// Checks an obtree file without using the library's own reader. The header in block 0 gives the
// block size, block count, free list and a root and depth per tree; a walk then goes down from
// each root through the nodes to the data blocks, which append their records to the result. All
// walks share one set of claimed blocks, so a block reached twice, in a tree or on the free list,
// is an error, and blocks that none reached are counted as leaked. The first failure is the one
// reported.
std::uint32_t u16(const Bytes& f, std::uint64_t o) { return f[o] | (f[o + 1] << 8); }
std::uint32_t u32(const Bytes& f, std::uint64_t o) {
  return f[o] | (f[o + 1] << 8) | (f[o + 2] << 16) | (std::uint32_t{f[o + 3]} << 24);
}

// Holds a reference to the file's bytes, so they must outlive it. b and next must be set from the
// header first, since the offsets and range checks depend on them.
struct Checker {
  explicit Checker(const Bytes& f) : file(f) {}
  const Bytes& file;
  std::uint32_t b = 0;
  std::uint32_t next = 0;
  std::set<std::uint32_t> used;
  std::string error;
  ObtreeCompare compare = help_compare_bytes;

  bool fail(const std::string& why) {
    if (error.empty()) error = why;
    return false;
  }
  // Block 0 is the header and belongs to no tree. Claiming a block before following its links also
  // ends a chain that loops.
  bool claim(std::uint32_t block) {
    if (block == 0 || block >= next) return fail("block number out of range");
    if (!used.insert(block).second) return fail("block " + std::to_string(block) + " used twice");
    return true;
  }
  std::uint64_t at(std::uint32_t block) const { return std::uint64_t{block} * b; }
  bool zeros(std::uint64_t from, std::uint64_t to) {
    for (std::uint64_t i = from; i < to; ++i)
      if (file[i] != 0) return fail("unused bytes are not zero");
    return true;
  }
  int cmp(const Bytes& a, const Bytes& c) {
    return compare(static_cast<std::uint32_t>(a.size()), a.data(),
                   static_cast<std::uint32_t>(c.size()), c.data());
  }
  // Both ends are allowed, so equal keys may stand on both sides of a separator.
  bool in_bounds(const Bytes& key, const Bytes* low, const Bytes* high) {
    if (low != nullptr && cmp(key, *low) < 0) return fail("key below its node's range");
    if (high != nullptr && cmp(key, *high) > 0) return fail("key above its node's range");
    return true;
  }

  bool data_block(std::uint32_t block, const Bytes* low, const Bytes* high,
                  std::vector<Record>& out) {
    if (!claim(block)) return false;
    std::uint64_t base = at(block);
    std::uint32_t k0 = u32(file, base);
    if (k0 == 0) return zeros(base + 4, base + b);
    std::uint32_t d0 = k0 + 8 <= b ? u32(file, base + 4 + k0) : 0;
    // Small records are packed several to a block, while a big one has a block to itself; the
    // first record decides. With b = 64, lengths 5 and 10 give 27, below 32, so packed; 10 and 10
    // give exactly 32, so big.
    if (k0 + 8 <= b && std::uint64_t{k0} + d0 + 12 < b / 2) {
      std::uint64_t o = 0;
      Bytes previous;
      for (;;) {
        if (o + 4 > b) return fail("packed block without its end");
        std::uint32_t k = u32(file, base + o);
        if (k == 0) break;
        if (o + 8 + k > b) return fail("packed key past the block");
        std::uint32_t d = u32(file, base + o + 4 + k);
        if (std::uint64_t{k} + d + 12 >= b / 2) return fail("big record in a packed block");
        if (o + 8 + k + d + 4 > b) return fail("packed record past the block");
        Bytes key(file.begin() + base + o + 4, file.begin() + base + o + 4 + k);
        Bytes data(file.begin() + base + o + 8 + k, file.begin() + base + o + 8 + k + d);
        if (!in_bounds(key, low, high)) return false;
        if (o > 0 && cmp(previous, key) > 0) return fail("packed records out of order");
        previous = key;
        out.emplace_back(key, data);
        o += 8 + k + d;
      }
      return zeros(base + o + 4, base + b);
    }
    // A big record.
    if (k0 > b - 12) return fail("big record key too long");
    std::uint32_t d = u32(file, base + 4 + k0);
    Bytes key(file.begin() + base + 4, file.begin() + base + 4 + k0);
    if (!in_bounds(key, low, high)) return false;
    Bytes data;
    if (std::uint64_t{k0} + d + 8 <= b) {
      data.assign(file.begin() + base + 8 + k0, file.begin() + base + 8 + k0 + d);
      if (!zeros(base + 8 + k0 + d, base + b)) return false;
    } else {
      // Two lengths and a link take 12 bytes. With b = 64, k0 = 10 and d = 150, this block holds
      // 42 data bytes and 108 remain: 60 go to a middle block with its own link, 48 to the last.
      std::uint64_t chunk = b - k0 - 12;
      data.assign(file.begin() + base + 8 + k0, file.begin() + base + 8 + k0 + chunk);
      std::uint64_t remaining = d - chunk;
      std::uint32_t link = u32(file, base + b - 4);
      // The last block has no link, so a remainder of exactly b still fits in it.
      while (remaining > b) {
        if (!claim(link)) return false;
        data.insert(data.end(), file.begin() + at(link), file.begin() + at(link) + b - 4);
        remaining -= b - 4;
        link = u32(file, at(link) + b - 4);
      }
      if (!claim(link)) return false;
      data.insert(data.end(), file.begin() + at(link), file.begin() + at(link) + remaining);
      if (!zeros(at(link) + remaining, at(link) + b)) return false;
    }
    out.emplace_back(key, data);
    return true;
  }

  // A node entry's key is the upper bound of its child and the lower bound of the next one. A key
  // length of 0 marks the last entry, which takes the node's own upper bound instead.
  bool node(std::uint32_t block, int level, const Bytes* low, const Bytes* high,
            std::vector<Record>& out) {
    if (level == 0) return data_block(block, low, high, out);
    if (!claim(block)) return false;
    std::uint64_t base = at(block);
    std::vector<std::pair<std::uint32_t, Bytes>> entries;
    std::uint64_t o = 0;
    for (;;) {
      if (o + 8 > b) return fail("node without its last entry");
      std::uint32_t child = u32(file, base + o);
      std::uint32_t len = u32(file, base + o + 4);
      if (o + 8 + len > b) return fail("node key past the block");
      entries.emplace_back(child, Bytes(file.begin() + base + o + 8, file.begin() + base + o + 8 + len));
      o += 8 + len;
      if (len == 0) break;
    }
    if (!zeros(base + o, base + b)) return false;
    // The bounds passed down point into entries, so it must be complete before the first descent.
    const Bytes* previous = low;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      bool last = i + 1 == entries.size();
      const Bytes* bound = last ? high : &entries[i].second;
      if (!last) {
        if (!in_bounds(entries[i].second, low, high)) return false;
        if (i > 0 && cmp(entries[i - 1].second, entries[i].second) > 0)
          return fail("node keys out of order");
      }
      if (!node(entries[i].first, level - 1, previous, bound, out)) return false;
      if (!last) previous = &entries[i].second;
    }
    return true;
  }
};

}  // namespace

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Opening at the end makes tellg give the size. A file that cannot be opened yields no bytes,
// which the checker reports as too short.
Bytes file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  Bytes bytes(in ? static_cast<std::size_t>(in.tellg()) : 0);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

CheckedFile check_obtree_file(const std::string& path, const ObtreeCompare* compare) {
  CheckedFile result;
  Bytes file = file_bytes(path);
  Checker c(file);
  if (file.size() < 16) {
    result.error = "file shorter than a header";
    return result;
  }
  c.b = u16(file, 0);
  result.block_size = c.b;
  c.next = u32(file, 4);
  result.blocks = c.next;
  std::uint32_t trees = u32(file, 12);
  // The tree table must fit in block 0: twelve trees need 16 + 96 = 112 bytes, so a block of at
  // least 128.
  if (c.b < 64 || (c.b & (c.b - 1)) != 0 || 16 + 8ull * trees > c.b ||
      file.size() < std::uint64_t{c.next} * c.b) {
    result.error = "bad header";
    return result;
  }
  if (!c.zeros(16 + 8ull * trees, c.b)) {
    result.error = c.error;
    return result;
  }
  result.trees.resize(trees);
  for (std::uint32_t t = 0; t < trees; ++t) {
    std::uint32_t root = u32(file, 16 + 8 * t);
    // Depth counts the node levels above the data: a root of depth 0 is itself a data block.
    int depth = static_cast<int>(u32(file, 20 + 8 * t));
    result.depths.push_back(depth);
    if (compare != nullptr) c.compare = compare[t];
    else c.compare = help_tree_compare[t < 12 ? t : 0];
    if (root == 0) {
      if (depth != 0) c.fail("empty tree with a depth");
      continue;
    }
    if (depth > 31) c.fail("tree too deep");
    else c.node(root, depth, nullptr, nullptr, result.trees[t]);
  }
  std::uint32_t free_block = u32(file, 8);
  // Walked after the trees, so a free block that a tree still uses fails its claim.
  while (free_block != 0 && c.error.empty()) {
    if (!c.claim(free_block)) break;
    ++result.free_blocks;
    free_block = u32(file, c.at(free_block));
  }
  result.error = c.error;
  // Block 0 is never claimed, hence the minus one: 10 blocks with 7 claimed leave 2 leaked. After
  // an error the count means little, as an abandoned walk leaves blocks unclaimed.
  result.leaked_blocks = c.next - 1 - static_cast<std::uint32_t>(c.used.size());
  return result;
}
