// obtree files: the bytes of the format, the free list, splits, record sizes, scans, a model
// check against std::multimap, and damaged files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>

#include "tests/unit/help/fixture.h"
#include "tty/help/helpdb.h"
#include "tty/help/obtree.h"

namespace {

constexpr int TREES = 12;
// One comparison per tree, so the array must have at least as many entries as a tree count passed
// with it; create(11) leaves the last one unused.
const ObtreeCompare byte_order[TREES] = {
    help_compare_bytes, help_compare_bytes, help_compare_bytes, help_compare_bytes,
    help_compare_bytes, help_compare_bytes, help_compare_bytes, help_compare_bytes,
    help_compare_bytes, help_compare_bytes, help_compare_bytes, help_compare_bytes};

// Decodes four bytes, lowest first: 0, 4, 0, 0 gives 1024. The top byte is widened to unsigned
// before its shift, since 128 or more shifted by 24 would not fit an int. The caller must keep o +
// 4 within f.
std::uint32_t u32_at(const Bytes& f, std::size_t o) {
  return f[o] | (f[o + 1] << 8) | (f[o + 2] << 16) | (std::uint32_t{f[o + 3]} << 24);
}

// Called once per record; appends a copy to the vector behind user, so the result does not depend
// on the buffers passed in. The answer is 1 each time, and with it the scans run on to their last
// record.
int collect(void* user, std::uint32_t klen, const std::uint8_t* key, std::uint32_t dlen,
            const std::uint8_t* data) {
  static_cast<std::vector<Record>*>(user)->emplace_back(Bytes(key, key + klen),
                                                        Bytes(data, data + dlen));
  return 1;
}

// Gives each test an empty file and a descriptor of its own. Tests write through h_ and then read
// the same file through path_, as raw blocks or with the structure checker, so they judge the
// bytes in the file and not what the handle remembers. insert, update and erase return nothing:
// errors gather in reported, and a test that cares must look there.
class ObtreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // reported is not a member, so messages of an earlier test would otherwise count in this one.
    reported.clear();
    path_ = dir_.file("tree.db");
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override {
    // The handle goes first because it works on fd_. Closing it leaves the descriptor open, which
    // is what lets reopen use fd_ again.
    obtree_close(h_);
    ::close(fd_);
  }
  void create(int trees = TREES) {
    h_ = obtree_create(fd_, trees, byte_order, record_error);
    ASSERT_NE(h_, nullptr);
  }
  void reopen() {
    obtree_close(h_);
    // A tree count of 0 accepts whatever count the header holds, so this also works for files made
    // with fewer than TREES trees.
    h_ = obtree_open(fd_, 0, byte_order, record_error);
    ASSERT_NE(h_, nullptr);
  }
  void insert(const std::string& key, const std::string& data, int tree = 0) {
    obtree_insert(h_, tree, static_cast<std::uint32_t>(key.size()),
                  reinterpret_cast<const std::uint8_t*>(key.data()),
                  static_cast<std::uint32_t>(data.size()),
                  reinterpret_cast<const std::uint8_t*>(data.data()));
  }
  void update(const std::string& key, const std::string& data, int tree = 0) {
    obtree_update(h_, tree, static_cast<std::uint32_t>(key.size()),
                  reinterpret_cast<const std::uint8_t*>(key.data()),
                  static_cast<std::uint32_t>(data.size()),
                  reinterpret_cast<const std::uint8_t*>(data.data()));
  }
  void erase(const std::string& key, int tree = 0) {
    obtree_delete(h_, tree, static_cast<std::uint32_t>(key.size()),
                  reinterpret_cast<const std::uint8_t*>(key.data()));
  }
  // The data lookup finds, or "<none>".
  std::string lookup(const std::string& key, int tree = 0) {
    std::vector<Record> found;
    int r = obtree_lookup(h_, tree, static_cast<std::uint32_t>(key.size()),
                          reinterpret_cast<const std::uint8_t*>(key.data()), collect, &found);
    // A record without data gives an empty string, so a miss needs a text of its own.
    if (r == 0 || found.empty()) return "<none>";
    return std::string(found[0].second.begin(), found[0].second.end());
  }
  // Returns keys in the order visited: ascending from the first key not below the given one or,
  // with back, descending from the last key not above it. Equal keys appear once per record.
  std::vector<std::string> keys_from(const std::string& key, bool back, int tree = 0) {
    std::vector<Record> found;
    auto k = reinterpret_cast<const std::uint8_t*>(key.data());
    auto n = static_cast<std::uint32_t>(key.size());
    if (back)
      obtree_scan_back(h_, tree, n, k, collect, &found);
    else
      obtree_scan_from(h_, tree, n, k, collect, &found);
    std::vector<std::string> keys;
    for (const Record& r : found) keys.emplace_back(r.first.begin(), r.first.end());
    return keys;
  }
  // Reads the file afresh on each call, so writes show up while the handle is still open. Block 0
  // is the header; block n needs a file of at least n + 1 blocks.
  Bytes block(std::uint32_t n) {
    Bytes f = file_bytes(path_);
    return Bytes(f.begin() + n * 1024, f.begin() + (n + 1) * 1024);
  }
  void expect_sound() {
    CheckedFile checked = check_obtree_file(path_, byte_order);
    EXPECT_EQ(checked.error, "");
    EXPECT_EQ(checked.leaked_blocks, 0u);
  }

  ScratchDir dir_;
  std::string path_;
  int fd_ = -1;
  ObtreeHandle* h_ = nullptr;
};

TEST_F(ObtreeTest, NewFileIsOneHeaderBlock) {
  create();
  Bytes f = file_bytes(path_);
  ASSERT_EQ(f.size(), 1024u);
  // The whole block is compared, so every byte not set below must be zero, among them the root and
  // depth of tree 0 at offsets 16 and 20.
  Bytes expected(1024, 0);
  expected[1] = 4;   // 1024
  expected[4] = 1;   // next unused block
  expected[12] = 12; // trees
  EXPECT_EQ(f, expected);
}

TEST_F(ObtreeTest, FirstRecordMakesAPackedRoot) {
  create();
  insert("k", "d");
  Bytes b = block(1);
  Bytes expected(1024, 0);
  // Key length, key, data length, data, then a key length of 0 that ends the records of the block.
  // A record costs 8 bytes beyond its key and data, and the end mark 4 more.
  const std::uint8_t head[] = {1, 0, 0, 0, 'k', 1, 0, 0, 0, 'd', 0, 0, 0, 0};
  std::copy(std::begin(head), std::end(head), expected.begin());
  EXPECT_EQ(b, expected);
  Bytes f = file_bytes(path_);
  EXPECT_EQ(u32_at(f, 16), 1u);  // root of tree 0
  EXPECT_EQ(u32_at(f, 20), 0u);  // depth
  // The next unused block moves from 1 to 2 once the root has taken block 1.
  EXPECT_EQ(u32_at(f, 4), 2u);
}

// Where a record goes by its size: shared packed block, one big block, or a chain.
TEST_F(ObtreeTest, RecordSizeThresholds) {
  struct Case {
    std::size_t key, data;
    bool packed;
    std::uint32_t blocks;  // blocks the record takes
  } cases[] = {{10, 489, true, 1},    // k + d + 12 = 511
               {10, 490, false, 1},   // 512: big, one block
               {10, 1006, false, 1},  // k + d + 8 = 1024
               {10, 1007, false, 2},  // 1025: a first block and one more
               {20, 5000, false, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    obtree_close(h_);
    // Emptying the file makes each case start at block 1, which the checks on the first block rely
    // on.
    ASSERT_EQ(::ftruncate(fd_, 0), 0);
    create();
    std::string key(c.key, 'k'), data(c.data, 'x');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
    insert(key, data);
    Bytes f = file_bytes(path_);
    // The header is block 0, so the next unused number is one more than the blocks the record
    // took. With key 20 and data 5000 the first block holds 992 bytes, and the other 4008 need
    // four more.
    EXPECT_EQ(u32_at(f, 4), 1 + c.blocks);
    Bytes first = block(1);
    EXPECT_EQ(u32_at(first, 0), c.key);
    EXPECT_EQ(u32_at(first, 4 + c.key), c.data);
    if (c.packed) {
      EXPECT_EQ(u32_at(first, 8 + c.key + c.data), 0u);
    }
    if (c.blocks == 2) {
      // In a chain the last 4 bytes of the first block hold the number of the next, leaving 1024 -
      // key - 12 for data. With key 10 and data 1007 that is 1002 bytes here and 5 in the second
      // block, whose remainder must be zero.
      std::size_t chunk = 1024 - c.key - 12;
      EXPECT_EQ(u32_at(first, 1020), 2u);
      Bytes second = block(2);
      EXPECT_EQ(std::string(second.begin(), second.begin() + (c.data - chunk)), data.substr(chunk));
      EXPECT_TRUE(std::all_of(second.begin() + (c.data - chunk), second.end(),
                              [](std::uint8_t x) { return x == 0; }));
    }
    EXPECT_EQ(lookup(key), data);
    expect_sound();
  }
}

TEST_F(ObtreeTest, FreeListIsAStack) {
  create();
  for (std::uint32_t i = 1; i <= 8; ++i) EXPECT_EQ(obtree_alloc_block(h_), i);
  obtree_free_block(h_, 5);
  obtree_free_block(h_, 7);
  // A freed block keeps the link to the one freed before it in its first 4 bytes.
  EXPECT_EQ(u32_at(block(7), 0), 5u);
  EXPECT_EQ(obtree_alloc_block(h_), 7u);
  EXPECT_EQ(obtree_alloc_block(h_), 5u);
  // With the list used up, the number comes from the end of the file again: 1 to 8 were given out
  // before, so 9 follows and the file grows to ten blocks.
  EXPECT_EQ(obtree_alloc_block(h_), 9u);
  EXPECT_EQ(file_bytes(path_).size(), 10u * 1024);
  EXPECT_TRUE(reported.empty());
}

TEST_F(ObtreeTest, TreeCountMismatch) {
  create(11);
  obtree_close(h_);
  // A nonzero count must match the header exactly. The failed open leaves h_ null, so the handle
  // closed above is not closed again in TearDown.
  h_ = obtree_open(fd_, 12, byte_order, record_error);
  EXPECT_EQ(h_, nullptr);
  EXPECT_EQ(reported, std::vector<std::string>{"size mismatch in obtree_open - corrupt data file"});
  h_ = obtree_open(fd_, 0, byte_order, record_error);
  ASSERT_NE(h_, nullptr);
  EXPECT_EQ(obtree_tree_count(h_), 11);
}

TEST_F(ObtreeTest, TruncatedBlockReportsReadFailed) {
  create();
  insert("key", std::string(3000, 'x'));
  // The record takes blocks 1 to 3. The cut keeps the header and block 1 whole but only 100 bytes
  // of block 2, so opening works and the lookup fails while following the chain.
  ASSERT_EQ(::ftruncate(fd_, 1024 * 2 + 100), 0);
  reopen();
  EXPECT_EQ(lookup("key"), "<none>");
  EXPECT_EQ(reported, std::vector<std::string>{"read failed"});
}

TEST_F(ObtreeTest, PackedBlockSplitsUnderANewRoot) {
  create();
  // With a key of 6 letters a record takes 8 + 6 + 90 = 104 bytes. Nine and the end mark make 940;
  // a tenth would make 1044, more than a block. The loop stops once the depth at offset 20 is no
  // longer 0.
  std::string data(90, 'd');
  int n = 0;
  while (u32_at(file_bytes(path_), 20) == 0) insert("key" + std::to_string(100 + n++), data);
  Bytes f = file_bytes(path_);
  EXPECT_EQ(u32_at(f, 20), 1u);
  std::uint32_t root = u32_at(f, 16);
  // An inner node is a run of child number, key length and key. The last child has a key length of
  // 0 and no key, and takes what lies above the last separator.
  Bytes node = block(root);
  std::uint32_t left = u32_at(node, 0), len = u32_at(node, 4);
  std::string separator(node.begin() + 8, node.begin() + 8 + len);
  std::uint32_t right = u32_at(node, 8 + len);
  EXPECT_EQ(u32_at(node, 12 + len), 0u);  // the last entry
  // The left block ends with the separator's record, the right one starts after it.
  Bytes l = block(left);
  // Steps from record to record by their lengths up to the zero key length, keeping the start of
  // the last record in last.
  std::size_t o = 0, last = 0;
  while (u32_at(l, o) != 0) {
    last = o;
    o += 8 + u32_at(l, o) + u32_at(l, o + 4 + u32_at(l, o));
  }
  EXPECT_EQ(std::string(l.begin() + last + 4, l.begin() + last + 4 + u32_at(l, last)), separator);
  EXPECT_NE(right, left);
  // The separator is itself a stored key, so a search for a key equal to it has to go left.
  EXPECT_EQ(lookup(separator), data);
  EXPECT_EQ(n, 10);  // nine records of 104 bytes fill a block; the tenth splits it
  expect_sound();
}

TEST_F(ObtreeTest, BigRecordBetweenKeysSplitsIntoThree) {
  create();
  insert("a", "1");
  insert("c", "3");
  // The record sorts between two keys that share a packed block. It cannot join them, so the block
  // is divided around it and the big block gets an entry of its own in the new root.
  insert("b", std::string(2000, 'b'));
  Bytes f = file_bytes(path_);
  ASSERT_EQ(u32_at(f, 20), 1u);
  Bytes node = block(u32_at(f, 16));
  // (lower, "a"), (big, "b"), last -> upper
  EXPECT_EQ(u32_at(node, 4), 1u);
  EXPECT_EQ(node[8], 'a');
  // With one-letter keys an entry takes 4 + 4 + 1 = 9 bytes, so the children stand at 0, 9 and 18
  // and the key lengths at 4, 13 and 22.
  EXPECT_EQ(u32_at(node, 13), 1u);
  EXPECT_EQ(node[17], 'b');
  EXPECT_EQ(u32_at(node, 22), 0u);
  EXPECT_EQ(block(u32_at(node, 0))[4], 'a');
  EXPECT_EQ(u32_at(block(u32_at(node, 9)), 0), 1u);
  EXPECT_EQ(block(u32_at(node, 9))[4], 'b');
  EXPECT_EQ(block(u32_at(node, 18))[4], 'c');
  EXPECT_EQ(keys_from("", false), (std::vector<std::string>{"a", "b", "c"}));
  // The old packed block went to the free list, after the header pointed past it.
  CheckedFile checked = check_obtree_file(path_, byte_order);
  EXPECT_EQ(checked.error, "");
  EXPECT_EQ(checked.free_blocks, 1u);
}

TEST_F(ObtreeTest, MissingKeysAndEmptyTrees) {
  create();
  // The message depends on the tree: one that never had a record reports "update not found", one
  // with records just "not found".
  update("x", "1");
  EXPECT_EQ(reported.back(), "update not found");
  insert("a", "1");
  insert("big", std::string(900, 'b'));
  update("x", "1");
  EXPECT_EQ(reported.back(), "not found");
  erase("x");
  EXPECT_EQ(reported.back(), "not found");
  erase("a");
  erase("big");
  EXPECT_EQ(lookup("a"), "<none>");
  EXPECT_EQ(lookup("big"), "<none>");
  EXPECT_TRUE(keys_from("", false).empty());
  EXPECT_TRUE(keys_from("zzz", true).empty());
  // Just the three calls above reported something. Lookups and scans that find nothing, even in a
  // tree emptied by deletes, are no errors.
  EXPECT_EQ(reported.size(), 3u);
  expect_sound();
}

TEST_F(ObtreeTest, EqualKeysAreBothKept) {
  create();
  insert("k", "first");
  insert("k", "second");
  // Of equal keys, the one inserted first is found here; the second insert adds a record and
  // replaces nothing.
  EXPECT_EQ(lookup("k"), "first");
  EXPECT_EQ(keys_from("k", false), (std::vector<std::string>{"k", "k"}));
}

TEST_F(ObtreeTest, ScansStopAtBothEnds) {
  create();
  // Data lengths cycle through 0, 40, up to 240 bytes, so the 200 records spread over many blocks
  // and the scans have to cross from one to the next.
  for (int i = 0; i < 200; ++i) insert(numbered("m", 1000 + i), std::string(i % 7 * 40, 'v'));
  EXPECT_TRUE(keys_from("n", false).empty());
  EXPECT_TRUE(keys_from("l", true).empty());
  EXPECT_EQ(keys_from("l", false).size(), 200u);
  std::vector<std::string> back = keys_from("n", true);
  ASSERT_EQ(back.size(), 200u);
  EXPECT_EQ(back.front(), "m1199");
  EXPECT_EQ(back.back(), "m1000");
  // Both directions include a key equal to the start. When the start is not stored, as with
  // "m1100x" below, the scan begins at the nearest key in its direction.
  EXPECT_EQ(keys_from("m1100", true).front(), "m1100");
  EXPECT_EQ(keys_from("m1100x", false).front(), "m1101");
  expect_sound();
}

TEST_F(ObtreeTest, OverlongKeyIsRefusedBeforeAnyWrite) {
  create();
  insert("a", "1");
  Bytes before = file_bytes(path_);
  insert(std::string(obtree_max_key(h_) + 1, 'k'), "x");
  insert("", "x");
  EXPECT_EQ(reported, (std::vector<std::string>{"key too long or empty", "key too long or empty"}));
  EXPECT_EQ(file_bytes(path_), before);
  // The limit itself is allowed: the message count stays at 2.
  insert(std::string(obtree_max_key(h_), 'k'), "x");
  EXPECT_EQ(reported.size(), 2u);
}

// Seeded random inserts, updates and deletes of keys and data of many sizes against a
// multimap, with lookups, scans and the structure checker after every batch.
TEST_F(ObtreeTest, AgreesWithAMultimapModel) {
  create();
  // The fixed seed makes a failure repeatable. Adding, removing or reordering a draw changes every
  // later step of the run.
  std::mt19937 random(12345);
  std::multimap<std::string, std::string> model;
  // Keys that were inserted while already present. They stay here even after deletes, and the
  // lookups after each batch skip them, since which of the equal records comes first is not
  // modelled.
  std::set<std::string> duplicated;
  // Draws from 0 to n - 1. n must not be 0, as n - 1 would wrap to the largest value; existing_key
  // therefore needs a model with entries.
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  auto random_key = [&] {
    // One key in twenty has 100 to 449 letters, the others 1 to 12. Six letters make chance
    // repeats of short keys likely.
    std::size_t length = pick(20) == 0 ? 100 + pick(350) : 1 + pick(12);
    std::string key;
    for (std::size_t i = 0; i < length; ++i) key += static_cast<char>('a' + pick(6));
    return key;
  };
  auto random_data = [&] {
    // The ranges sit around the limits of the format: 480 to 519 near the 512 where a record
    // leaves the packed block, 900 to 1199 near one full block, 1500 and up for chains. All sizes
    // are drawn on each call, though one is used.
    std::size_t sizes[] = {0, 1 + pick(40), 100 + pick(400), 480 + pick(40), 900 + pick(300), 1500 + pick(2500)};
    std::string data(sizes[pick(6)], '\0');
    for (char& c : data) c = static_cast<char>(pick(256));
    return data;
  };
  auto existing_key = [&] {
    auto it = model.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(pick(model.size())));
    return it->first;
  };
  for (int batch = 0; batch < 20; ++batch) {
    for (int step = 0; step < 60; ++step) {
      std::size_t action = pick(10);
      // An empty model forces an insert, so the update and delete branches have a key to pick.
      if (model.empty() || action < 5) {
        std::string key = pick(15) == 0 && !model.empty() ? existing_key() : random_key();
        if (model.count(key) > 0) duplicated.insert(key);
        std::string data = random_data();
        insert(key, data);
        model.emplace(key, data);
      } else if (action < 7) {
        std::string key = existing_key();
        // The data read first tells which of several equal keys the tree is about to change, and
        // the same one is then changed in the model. If two hold the same data, either will do.
        std::string old = lookup(key);
        if (old == "<none>") continue;
        std::string data = random_data();
        update(key, data);
        auto range = model.equal_range(key);
        for (auto it = range.first; it != range.second; ++it)
          if (it->second == old) {
            it->second = data;
            break;
          }
      } else {
        std::string key = existing_key();
        std::string old = lookup(key);
        // A miss leaves tree and model both untouched. For a key that never had a duplicate, the
        // lookups after the batch would show it.
        if (old == "<none>") continue;
        erase(key);
        auto range = model.equal_range(key);
        for (auto it = range.first; it != range.second; ++it)
          if (it->second == old) {
            model.erase(it);
            break;
          }
      }
    }
    ASSERT_TRUE(reported.empty()) << reported.front();
    CheckedFile checked = check_obtree_file(path_, byte_order);
    ASSERT_EQ(checked.error, "") << "batch " << batch;
    EXPECT_EQ(checked.leaked_blocks, 0u);
    std::vector<Record> expected;
    for (const auto& [k, v] : model) expected.emplace_back(bytes_of(k), bytes_of(v));
    // Records with equal keys may come in another order than in the model, so both sides are
    // sorted by key and data before comparing.
    auto sorted = [](std::vector<Record> r) {
      std::sort(r.begin(), r.end());
      return r;
    };
    EXPECT_EQ(sorted(checked.trees[0]), sorted(expected));
    std::vector<Record> scanned;
    obtree_scan_all(h_, 0, collect, &scanned);
    EXPECT_EQ(sorted(scanned), sorted(expected));
    for (const auto& [k, v] : model)
      if (model.count(k) == 1 && !duplicated.count(k)) {
        ASSERT_EQ(lookup(k), v) << k;
      }
    // Probe keys end in a letter no stored key holds, so no separator equals them.
    for (int probe = 0; probe < 5; ++probe) {
      std::string key = random_key().substr(0, 1 + pick(4)) + "z";
      std::vector<std::string> want_from, want_back;
      for (const auto& [k, v] : model) (k >= key ? want_from : want_back).push_back(k);
      std::reverse(want_back.begin(), want_back.end());
      EXPECT_EQ(keys_from(key, false), want_from);
      EXPECT_EQ(keys_from(key, true), want_back);
    }
    // From here on the work continues with a new handle, which knows no more than the file tells
    // it.
    if (batch % 5 == 4) reopen();
  }
}

// Byte flips and truncations of a real file: every operation ends with an answer or an error.
TEST_F(ObtreeTest, DamagedFilesGiveErrorsNotCrashes) {
  create();
  std::mt19937 random(777);
  // 7919 shares no factor with 1000, so the 300 keys are all different and arrive in scattered
  // order. Every eleventh record is a chain, and the deletes remove the first 100 inserted.
  for (int i = 0; i < 300; ++i)
    insert("key" + std::to_string(i * 7919 % 1000), std::string(i % 11 == 0 ? 1500 : i % 90, 'q'));
  for (int i = 0; i < 100; ++i) erase("key" + std::to_string(i * 7919 % 1000));
  obtree_close(h_);
  // Without this TearDown would close the same handle twice.
  h_ = nullptr;
  Bytes good = file_bytes(path_);
  std::string damaged = dir_.file("damaged.db");
  for (int round = 0; round < 100; ++round) {
    Bytes bad = good;
    if (round % 5 == 4) {
      bad.resize(std::uniform_int_distribution<std::size_t>(0, bad.size() - 1)(random));
    } else {
      // One to eight bytes change. In every third round the positions fold into the first 64
      // bytes, which hold the block size, next unused block, tree count and the root and depth of
      // tree 0.
      int flips = 1 + round % 8;
      for (int f = 0; f < flips; ++f) {
        std::size_t at = std::uniform_int_distribution<std::size_t>(0, bad.size() - 1)(random);
        // Most flips hit the fields a reader follows: lengths, links, the header.
        if (round % 3 == 0) at = at % 64;
        bad[at] = static_cast<std::uint8_t>(random());
      }
    }
    {
      FILE* out = std::fopen(damaged.c_str(), "wb");
      ASSERT_NE(out, nullptr);
      if (!bad.empty()) std::fwrite(bad.data(), 1, bad.size(), out);
      std::fclose(out);
    }
    int fd = ::open(damaged.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ObtreeHandle* h = obtree_open(fd, 0, byte_order, record_error);
    // The damage may have changed the tree count, and the calls below all use tree 0.
    if (h != nullptr && obtree_tree_count(h) > 0) {
      std::vector<Record> all;
      obtree_scan_all(h, 0, collect, &all);
      // "kez" sorts after every key that begins with "key", so the backward scan starts behind
      // them all.
      obtree_scan_back(h, 0, 3, reinterpret_cast<const std::uint8_t*>("kez"), collect, &all);
      std::vector<Record> found;
      obtree_lookup(h, 0, 6, reinterpret_cast<const std::uint8_t*>("key500"), collect, &found);
      std::string data(1400, 'n');
      for (int i = 0; i < 8; ++i) {
        std::string key = "new" + std::to_string(i);
        // The data length runs through 0, 700 and 1400: a packed record, a single big block and a
        // chain. This makes the damaged file allocate and split as well.
        obtree_insert(h, 0, static_cast<std::uint32_t>(key.size()),
                      reinterpret_cast<const std::uint8_t*>(key.data()),
                      static_cast<std::uint32_t>(data.size() / 2 * (i % 3)),
                      reinterpret_cast<const std::uint8_t*>(data.data()));
        obtree_delete(h, 0, 6, reinterpret_cast<const std::uint8_t*>("key777"));
      }
      obtree_scan_all(h, 0, collect, &all);
    }
    obtree_close(h);
    ::close(fd);
  }
  // No single round has to fail, since a flip can hit unused bytes or write the old value. Over
  // all rounds at least one error must have been reported.
  EXPECT_FALSE(reported.empty());
}

}  // namespace
