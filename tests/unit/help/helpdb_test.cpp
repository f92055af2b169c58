// Help database files: creation, attributes, locks between processes, help sets, topics with
// their indexes, the browser tree, concurrent writers, killed writers and damaged files.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstring>
#include <optional>
#include <random>
#include <set>

#include "kernel/arena/arena.h"
#include "tests/unit/help/fixture.h"
#include "tty/help/helpdb.h"
#include "tty/help/limits.h"

namespace {

// Drives the help database through its public calls and then reads the file back with the separate
// checker, so a mistake shared by the library's reader and writer cannot hide. The fixture gives
// each test its own directory and an empty message list, and its helpers turn plain strings into
// the linked structures the library takes. Refused changes are tested by comparing the file's
// bytes before and after. Tests about locking and crashes fork children, which leave through _exit
// or are killed so that they never go on to run the parent's remaining tests.
std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Ids are stored as two bytes, low byte first: 300 becomes 44, 1.
Bytes id_bytes(std::uint32_t id) {
  return Bytes{static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8)};
}

// The records of one tree of a help database, read by the checker.
std::vector<Record> tree_of(const std::string& path, int tree) {
  // A damaged file fails the test here without stopping it, and a tree number past the end gives
  // no records instead of an invalid index.
  CheckedFile checked = check_obtree_file(path);
  EXPECT_EQ(checked.error, "");
  return tree < static_cast<int>(checked.trees.size()) ? checked.trees[tree] : std::vector<Record>{};
}

// Compares whole keys byte for byte rather than by the tree's own order, and returns a copy. A
// record with empty data is still found, which differs from no record at all.
std::optional<Bytes> find(const std::vector<Record>& records, const Bytes& key) {
  for (const Record& r : records)
    if (r.first == key) return r.second;
  return std::nullopt;
}

class HelpDbTest : public ::testing::Test {
 protected:
  // The message list is shared by the whole process, and a DISABLELOCKING inherited from the
  // environment would switch off the locks under test, so both are reset.
  void SetUp() override {
    reported.clear();
    unsetenv("DISABLELOCKING");
    path_ = dir_.file("orvex.hdb");
  }
  void TearDown() override { unsetenv("DISABLELOCKING"); }

  void make_db(int replaceable = 1) {
    ASSERT_EQ(help_create(path_.c_str(), replaceable, nullptr, record_message), 0);
  }
  // Builds the word and alias lists as vectors whose elements point to their successors. Both are
  // sized before any link is set, because growing them would move the elements. The names point
  // into the by-value parameters, which live until the call returns. Empty lists are passed as
  // null, and an empty path means the fixture's own database.
  int insert(const std::string& topic, const std::string& text,
             std::vector<std::pair<std::string, int>> words = {},
             std::vector<std::string> aliases = {}, const char* description = nullptr,
             const char* parent = nullptr, const std::string& path = "") {
    std::vector<HelpWord> w(words.size());
    for (std::size_t i = 0; i < words.size(); ++i)
      w[i] = HelpWord{words[i].second, i + 1 < words.size() ? &w[i + 1] : nullptr, words[i].first.c_str()};
    std::vector<HelpAlias> a(aliases.size());
    for (std::size_t i = 0; i < aliases.size(); ++i)
      a[i] = HelpAlias{0, i + 1 < aliases.size() ? &a[i + 1] : nullptr, aliases[i].c_str()};
    return help_insert((path.empty() ? path_ : path).c_str(), topic.c_str(),
                       static_cast<std::uint32_t>(text.size()),
                       reinterpret_cast<const std::uint8_t*>(text.data()), parent,
                       a.empty() ? nullptr : a.data(), w.empty() ? nullptr : w.data(), description,
                       1, record_message);
  }
  // The id is the first two bytes of the name's record. The result is 0 when the topic is missing,
  // so callers can assert that it is not.
  std::uint32_t id_of(const std::string& topic) {
    std::optional<Bytes> record = find(tree_of(path_, HELP_TREE_NAMES), bytes_of(topic));
    if (!record || record->size() < 2) return 0;
    return (*record)[0] | ((*record)[1] << 8);
  }
  // A file of twelve trees without a "version": a database of the first release.
  void make_version_1() {
    // Written with plain obtree calls because help_create would add the version property. One
    // topic with id 1 goes into the three trees that hold its name, its id and its text.
    int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
    ObtreeHandle* h = obtree_create(fd, HELP_TREE_COUNT, help_tree_compare, record_error);
    std::uint8_t id[2] = {1, 0};
    obtree_insert(h, HELP_TREE_NAMES, 3, reinterpret_cast<const std::uint8_t*>("old"), 2, id);
    obtree_insert(h, HELP_TREE_ID_NAMES, 2, id, 3, reinterpret_cast<const std::uint8_t*>("old"));
    obtree_insert(h, HELP_TREE_TEXTS, 2, id, 4, reinterpret_cast<const std::uint8_t*>("text"));
    obtree_close(h);
    ::close(fd);
  }

  ScratchDir dir_;
  std::string path_;
};

TEST_F(HelpDbTest, NewDatabaseHoldsOnlyItsVersion) {
  make_db();
  CheckedFile checked = check_obtree_file(path_);
  ASSERT_EQ(checked.error, "");
  ASSERT_EQ(checked.trees.size(), 12u);
  // Property values are stored with their terminator, so version 2 is the character 2 followed by
  // a zero byte.
  EXPECT_EQ(checked.trees[0], (std::vector<Record>{{bytes_of("version"), Bytes{'2', 0}}}));
  for (int t = 1; t < 12; ++t) EXPECT_TRUE(checked.trees[t].empty());

  // A production file with a copyright; creating it again leaves it as it is.
  std::string other = dir_.file("production.hdb");
  ASSERT_EQ(help_create(other.c_str(), 0, "(c) us", record_message), 0);
  EXPECT_EQ(tree_of(other, 0), (std::vector<Record>{{bytes_of("copyright"), bytes_of(std::string("(c) us", 7))},
                                                    {bytes_of("noreplace"), Bytes{0}},
                                                    {bytes_of("version"), Bytes{'2', 0}}}));
  ASSERT_EQ(insert("t", "text", {}, {}, nullptr, nullptr, other), 0);
  Bytes before = file_bytes(other);
  ASSERT_EQ(help_create(other.c_str(), 1, nullptr, record_message), 0);
  EXPECT_EQ(file_bytes(other), before);
  EXPECT_TRUE(reported.empty());
}

// A creation cut short after the header gets its properties; a file that is no database is
// reported and left as it is.
TEST_F(HelpDbTest, CreationFinishesHalfMadeFilesOnly) {
  int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
  // This leaves a valid header and empty trees but no version, the state make_db then has to
  // complete.
  obtree_close(obtree_create(fd, HELP_TREE_COUNT, help_tree_compare, record_error));
  ::close(fd);
  make_db();
  EXPECT_EQ(tree_of(path_, 0), (std::vector<Record>{{bytes_of("version"), Bytes{'2', 0}}}));

  std::string other = dir_.file("notes.txt");
  FILE* out = std::fopen(other.c_str(), "w");
  std::fputs("some notes of the user\n", out);
  std::fclose(out);
  Bytes before = file_bytes(other);
  // The exact comparison of the message list below also shows that completing the half-made file
  // reported nothing.
  EXPECT_EQ(help_create(other.c_str(), 1, nullptr, record_message), -1);
  EXPECT_EQ(reported, std::vector<std::string>{"during create " + other +
                                               " - bad header in obtree_open - corrupt data file"});
  EXPECT_EQ(file_bytes(other), before);
}

TEST_F(HelpDbTest, Attributes) {
  make_db();
  char buffer[16];
  // Reading an attribute that is not set gives null without a message; the check for an empty list
  // further down relies on this.
  EXPECT_EQ(help_get_attributes(path_.c_str(), "readonly", buffer, 16, record_message), nullptr);
  ASSERT_EQ(help_set_attributes(path_.c_str(), "readonly", "yes", record_message), 0);
  // The value given for readonly is not kept: it was set to yes but reads back as an empty string,
  // so its presence alone counts.
  EXPECT_STREQ(help_get_attributes(path_.c_str(), "readonly", buffer, 16, record_message), "");
  // A null value deletes the attribute. This has to work while readonly is set, or the mark could
  // never be taken off again.
  ASSERT_EQ(help_set_attributes(path_.c_str(), "readonly", nullptr, record_message), 0);
  EXPECT_EQ(help_get_attributes(path_.c_str(), "readonly", buffer, 16, record_message), nullptr);

  ASSERT_EQ(help_set_attributes(path_.c_str(), "colour", "blue", record_message), 0);
  // Setting an existing attribute replaces its value.
  ASSERT_EQ(help_set_attributes(path_.c_str(), "colour", "green", record_message), 0);
  EXPECT_STREQ(help_get_attributes(path_.c_str(), "colour", buffer, 16, record_message), "green");
  // The filler shows how far the call writes: with room for 3 bytes it stores g, r and e, and the
  // fourth byte is still x.
  std::memset(buffer, 'x', sizeof buffer);
  ASSERT_EQ(help_get_attributes(path_.c_str(), "colour", buffer, 3, record_message), buffer);
  EXPECT_EQ(std::string(buffer, 4), "grex");  // no terminator when the value fills the buffer
  ASSERT_EQ(help_set_attributes(path_.c_str(), "colour", nullptr, record_message), 0);
  EXPECT_EQ(help_get_attributes(path_.c_str(), "colour", buffer, 16, record_message), nullptr);
  EXPECT_TRUE(reported.empty());

  // Deleting an attribute that is absent is an error, unlike reading one.
  EXPECT_EQ(help_set_attributes(path_.c_str(), "colour", nullptr, record_message), -1);
  EXPECT_EQ(reported, std::vector<std::string>{"during setting attributes of " + path_ +
                                               " - deleting non-existant attribute"});
  EXPECT_EQ(help_get_attributes(dir_.file("none").c_str(), "x", buffer, 16, record_message), nullptr);
  EXPECT_EQ(reported.back(), "during getting attributes of " + dir_.file("none") +
                                 " - could not open help database");
}

// A writer in another process holds the lock: readers wait for it, unless locking is disabled.
TEST_F(HelpDbTest, LocksAreSharedBetweenProcesses) {
  make_db();
  ASSERT_EQ(help_set_attributes(path_.c_str(), "colour", "blue", record_message), 0);
  // The attribute is set before the lock is taken, as that call needs the lock too and would wait
  // for a holder that this same process must release.
  WriteLockHolder holder(path_);
  ASSERT_TRUE(holder.held());

  // Without this the read would block for good, since the holder is let go further down in this
  // process.
  setenv("DISABLELOCKING", "1", 1);
  char buffer[16];
  EXPECT_STREQ(help_get_attributes(path_.c_str(), "colour", buffer, 16, record_message), "blue");
  // Must come before the fork, because the child inherits the environment and has to respect the
  // lock.
  unsetenv("DISABLELOCKING");

  pid_t reader = fork();
  if (reader == 0) {
    char b[16];
    _exit(help_get_attributes(path_.c_str(), "colour", b, 16, record_message) != nullptr ? 0 : 1);
  }
  // Gives the reader 200 ms to reach the lock. WNOHANG then returns 0 while the child is still
  // running, which is taken as waiting; a finished child would give its pid.
  usleep(200000);
  int status = 0;
  EXPECT_EQ(waitpid(reader, &status, WNOHANG), 0) << "the reader did not wait for the writer";
  holder.release();
  ASSERT_EQ(waitpid(reader, &status, 0), reader);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(HelpDbTest, HelpSetsOpenWhatExists) {
  make_db();
  std::string missing1 = dir_.file("a.hdb"), missing2 = dir_.file("c.hdb");
  const char* paths[] = {missing1.c_str(), path_.c_str(), missing2.c_str(), nullptr};
  HelpSet* set = help_init(paths, record_message);
  ASSERT_NE(set, nullptr);
  // Missing files are passed over and take no slot, so the second path ends up as database 0.
  EXPECT_EQ(set->count, 1);
  EXPECT_EQ(set->databases[0].version, 2);
  help_shutdown(set);

  const char* none[] = {missing1.c_str(), nullptr};
  EXPECT_EQ(help_init(none, record_message), nullptr);
  // One message in the list also means that the two files missing from the first set were not
  // reported.
  EXPECT_EQ(reported, std::vector<std::string>{"during help initialization - could not open any help files"});
}

TEST_F(HelpDbTest, IdOrderIsSigned) {
  struct Case {
    // Ids compare as signed 16-bit numbers: 40000 counts as -25536 and comes before 100, while
    // 65535 is -1 and comes after 32768, which is -32768.
    std::uint32_t a, b;
    int sign;
  } cases[] = {{40000, 100, -1}, {100, 40000, 1}, {7, 7, 0}, {1, 2, -1}, {65535, 32768, 1}};
  for (const Case& c : cases) {
    Bytes a = id_bytes(c.a), b = id_bytes(c.b);
    int r = help_compare_ids(2, a.data(), 2, b.data());
    // Reduces the result to -1, 0 or 1, so the comparison may return any magnitude.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " " << c.b;
  }
  // Byte order: a C string comparison over the shorter length, then the shorter first.
  EXPECT_LT(help_compare_bytes(2, reinterpret_cast<const std::uint8_t*>("ab"), 3,
                               reinterpret_cast<const std::uint8_t*>("abc")), 0);
  // Bytes compare as unsigned: 0xe9 is 233, above the 122 of z. As a signed char it would be -23
  // and sort first.
  EXPECT_GT(help_compare_bytes(1, reinterpret_cast<const std::uint8_t*>("\xe9"), 1,
                               reinterpret_cast<const std::uint8_t*>("z")), 0);
}

TEST_F(HelpDbTest, OldVersionsRefuseEveryChange) {
  make_version_1();
  // Taken once for the three refused calls, so a write by any of them shows in the comparison at
  // the end.
  Bytes before = file_bytes(path_);
  EXPECT_EQ(insert("new", "text"), -1);
  EXPECT_EQ(help_delete(path_.c_str(), "old", record_message), -1);
  EXPECT_EQ(help_add_to_browser(path_.c_str(), "A/b", "old", nullptr, record_message), -1);
  EXPECT_EQ(reported, (std::vector<std::string>{
                          "during insert of new - incorrect .hdb file version - cannot update old versions",
                          "during delete of old - incorrect .hdb file version",
                          "during addtobrowser of A/b - incorrect .hdb file version"}));
  EXPECT_EQ(file_bytes(path_), before);
  // It can still be read in a set, and the browser passes it over.
  const char* paths[] = {path_.c_str(), nullptr};
  HelpSet* set = help_init(paths, record_message);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->databases[0].version, 1);
  Arena* arena = arena_create(0, "test");
  EXPECT_EQ(help_browser(set, arena, ""), nullptr);
  arena_destroy(arena);
  help_shutdown(set);
}

TEST_F(HelpDbTest, InsertionFillsEveryIndex) {
  make_db();
  // Longer than the 80 characters kept in the index of tree 6, so the full copy in tree 2 and the
  // cut one can be told apart.
  std::string description(100, 'D');
  ASSERT_EQ(insert("a,b,c", "the text", {{"int", 3}, {"sum", 1}}, {"alias", "x,y"},
                   description.c_str(), "parent"), 0);
  std::uint32_t id = id_of("a,b,c");
  ASSERT_NE(id, 0u);
  Bytes key = id_bytes(id);
  EXPECT_EQ(*find(tree_of(path_, 1), bytes_of("a,b,c")), (Bytes{key[0], key[1], 1, 0}));
  // The explicit length 6 keeps the zero byte that separates the name from the description.
  EXPECT_EQ(text_of(*find(tree_of(path_, 2), key)), std::string("a,b,c\0", 6) + description + '\0');
  EXPECT_EQ(text_of(*find(tree_of(path_, 3), key)), "the text");
  EXPECT_EQ(text_of(*find(tree_of(path_, 4), key)), std::string("parent\0", 7));
  Bytes word = *find(tree_of(path_, 5), bytes_of("int"));
  // A word's record starts with its total in three bytes, followed by four bytes per topic: the id
  // and that topic's own count. With one topic, both numbers are 3.
  EXPECT_EQ(word, (Bytes{3, 0, 0, key[0], key[1], 3, 0}));
  std::string index_entry = std::string(reinterpret_cast<char*>(key.data()), 2) +
                            description.substr(0, 80) + '\0';
  EXPECT_EQ(text_of(*find(tree_of(path_, 6), bytes_of("a,b,c"))), index_entry);
  EXPECT_EQ(text_of(*find(tree_of(path_, 6), bytes_of("alias"))), index_entry);
  // Tree 7 holds names with their comma-separated parts reversed, so a,b,c is found under c,b,a.
  // The final byte is 1 for the topic's own name and 0 for an alias.
  EXPECT_EQ(*find(tree_of(path_, 7), bytes_of("c,b,a")), (Bytes{key[0], key[1], 1}));
  EXPECT_EQ(*find(tree_of(path_, 7), bytes_of("y,x")), (Bytes{key[0], key[1], 0}));
  // Trees 8 and 10 list the topic's words and aliases by id, each name ending in a zero byte.
  EXPECT_EQ(text_of(*find(tree_of(path_, 8), key)), std::string("int\0sum\0", 8));
  EXPECT_EQ(text_of(*find(tree_of(path_, 10), key)), std::string("alias\0x,y\0", 10));
  EXPECT_TRUE(reported.empty());
}

// Replacing gives a new id and leaves nothing of the old one; totals follow the topics.
TEST_F(HelpDbTest, ReplacementAndDeletionKeepIndexesConsistent) {
  make_db();
  ASSERT_EQ(insert("first", "one", {{"word", 3}}, {"alias1"}, "d1", "p"), 0);
  ASSERT_EQ(insert("second", "two", {{"word", 2}}), 0);
  std::uint32_t first = id_of("first"), second = id_of("second");
  Bytes total = *find(tree_of(path_, 5), bytes_of("word"));
  // Three bytes of total and two entries of four bytes make 11; the total is 3 + 2 = 5.
  ASSERT_EQ(total.size(), 11u);
  EXPECT_EQ(total[0], 5);
  // Entries ascend by id.
  std::uint32_t low = std::min(first, second);
  EXPECT_EQ(total[3] | (total[4] << 8), low);

  // Changes the alias and description and leaves out the parent, so anything left from the first
  // insertion stands out under the old id or the old alias.
  ASSERT_EQ(insert("first", "one again", {{"word", 3}}, {"alias2"}, "d2"), 0);
  std::uint32_t replaced = id_of("first");
  EXPECT_NE(replaced, first);
  for (int tree : {2, 3, 4, 8, 10}) EXPECT_FALSE(find(tree_of(path_, tree), id_bytes(first))) << tree;
  EXPECT_FALSE(find(tree_of(path_, 6), bytes_of("alias1")));
  EXPECT_TRUE(find(tree_of(path_, 6), bytes_of("alias2")));
  // Two bytes of id, then d2 and its terminator.
  EXPECT_EQ(find(tree_of(path_, 6), bytes_of("first"))->size(), 2u + 3u);
  // The old count goes out and the new one comes in: 5 - 3 + 3 is 5 again. Adding without
  // subtracting would give 8.
  EXPECT_EQ((*find(tree_of(path_, 5), bytes_of("word")))[0], 5);

  ASSERT_EQ(help_delete(path_.c_str(), "first", record_message), 0);
  // Only the second topic's entry remains, and the total has dropped to its count of 2.
  EXPECT_EQ(*find(tree_of(path_, 5), bytes_of("word")), (Bytes{2, 0, 0, id_bytes(second)[0], id_bytes(second)[1], 2, 0}));
  ASSERT_EQ(help_delete(path_.c_str(), "second", record_message), 0);
  CheckedFile checked = check_obtree_file(path_);
  ASSERT_EQ(checked.error, "");
  // Starts at 1 because tree 0 still holds the version property.
  for (int t = 1; t < 12; ++t) EXPECT_TRUE(checked.trees[t].empty()) << t;
  EXPECT_TRUE(reported.empty());

  EXPECT_EQ(help_delete(path_.c_str(), "first", record_message), -1);
  EXPECT_EQ(reported.back(), "during delete of first - topic not found");
}

TEST_F(HelpDbTest, ProductionFilesTakeNewTopicsOnly) {
  make_db(0);
  ASSERT_EQ(insert("t", "text", {{"w", 1}}, {"a"}), 0);
  // A production file leaves out the lists of a topic's words and aliases, which a replaceable one
  // stores under the same id.
  EXPECT_FALSE(find(tree_of(path_, 8), id_bytes(id_of("t"))));
  EXPECT_FALSE(find(tree_of(path_, 10), id_bytes(id_of("t"))));
  Bytes before = file_bytes(path_);
  EXPECT_EQ(insert("t", "again"), -1);
  EXPECT_EQ(help_delete(path_.c_str(), "t", record_message), -1);
  EXPECT_EQ(reported, (std::vector<std::string>{"during insert of t - cannot update topic in production help file",
                                                "during delete of t - cannot delete from production help file"}));
  EXPECT_EQ(file_bytes(path_), before);
  // Production mode refuses replacement and deletion but not a name that is new.
  EXPECT_EQ(insert("u", "text"), 0);

  // An empty value is enough to make the file read only, and from then on new topics are refused
  // as well. The reference bytes are taken again because topic u and this attribute changed the
  // file.
  ASSERT_EQ(help_set_attributes(path_.c_str(), "readonly", "", record_message), 0);
  before = file_bytes(path_);
  EXPECT_EQ(insert("v", "text"), -1);
  EXPECT_EQ(reported.back(), "during insert of v - attempt to insert into read only help file");
  EXPECT_EQ(file_bytes(path_), before);
}

TEST_F(HelpDbTest, LongNamesAreRefusedAndLongSubjectsCut) {
  make_db();
  Bytes before = file_bytes(path_);
  std::string topic(2000, 'n');
  EXPECT_EQ(insert(topic, "text"), -1);
  // The message quotes at most 400 characters of the 2000 in the topic.
  EXPECT_EQ(reported.back(), "during insert of " + topic.substr(0, 400) + " - key too long or empty");
  EXPECT_EQ(file_bytes(path_), before);
  // An empty alias refuses the whole insertion, and the topic itself must not be left behind.
  EXPECT_EQ(insert("ok", "text", {}, {""}), -1);
  EXPECT_EQ(file_bytes(path_), before);
  // A long description is dropped from the name record rather than making it huge.
  std::string name(480, 'm'), description(700, 'd');
  ASSERT_EQ(insert(name, "text", {}, {}, description.c_str()), 0);
  // The two zero bytes end the name and an empty description; the 700 characters are gone rather
  // than cut short.
  EXPECT_EQ(text_of(*find(tree_of(path_, 2), id_bytes(id_of(name)))), name + std::string(2, '\0'));
}

TEST_F(HelpDbTest, BrowserTree) {
  make_db();
  ASSERT_EQ(help_add_to_browser(path_.c_str(), "Graphics/2D/plot", "plot", "draws", record_message), 0);
  std::vector<Record> tree9 = tree_of(path_, 9);
  // A browser key starts with its depth, so entries of one level sort together. A leaf's record is
  // a 1, the topic and the description, each string terminated: 1 + 5 + 6 = 12 bytes.
  EXPECT_EQ(tree9, (std::vector<Record>{{bytes_of("\x01Graphics"), Bytes{0, 1, 0, 0}},
                                        {bytes_of("\x02Graphics/2D"), Bytes{0, 1, 0, 0}},
                                        {bytes_of("\x03Graphics/2D/plot"), bytes_of(std::string("\x01plot\0draws\0", 12))}}));
  // Tree 11 maps the topic back to its place in the browser.
  EXPECT_EQ(tree_of(path_, 11), (std::vector<Record>{{bytes_of("plot"), bytes_of("Graphics/2D/plot")}}));

  // A slash after a backslash belongs to the name, so A\/B is one folder at depth 1 and x is at
  // depth 2.
  ASSERT_EQ(help_add_to_browser(path_.c_str(), "A\\/B/x", "x", nullptr, record_message), 0);
  // The literal is split because A is a hexadecimal digit and would otherwise be read as part of
  // the escape.
  EXPECT_TRUE(find(tree_of(path_, 9), bytes_of("\x01" "A\\/B")));
  EXPECT_TRUE(find(tree_of(path_, 9), bytes_of("\x02" "A\\/B/x")));

  Bytes before = file_bytes(path_);
  // Plot is already a topic, so it cannot serve as a folder for another entry, and no part of the
  // new path may be written.
  EXPECT_EQ(help_add_to_browser(path_.c_str(), "Graphics/2D/plot/more", "m", nullptr, record_message), -1);
  EXPECT_EQ(reported.back(), "during addtobrowser of Graphics/2D/plot/more - browser entry prefix contains a help topic");
  EXPECT_EQ(file_bytes(path_), before);

  const char* paths[] = {path_.c_str(), nullptr};
  HelpSet* set = help_init(paths, record_message);
  ASSERT_NE(set, nullptr);
  Arena* arena = arena_create(0, "test");
  // Turns each entry into kind:name:topic:description, with 1 for a folder and 2 for a topic. A
  // folder has a null topic, shown as empty.
  auto listing = [&](const char* folder) {
    std::vector<std::string> items;
    for (HelpBrowserEntry* e = help_browser(set, arena, folder); e != nullptr; e = e->next)
      items.push_back(std::to_string(e->kind) + ":" + e->name + ":" + (e->topic ? e->topic : "") +
                      ":" + e->description);
    return items;
  };
  EXPECT_EQ(listing(""), (std::vector<std::string>{"1:A\\/B::", "1:Graphics::"}));
  EXPECT_EQ(listing("Graphics"), std::vector<std::string>{"1:2D::"});
  // A trailing slash names the same folder.
  EXPECT_EQ(listing("Graphics/"), std::vector<std::string>{"1:2D::"});
  EXPECT_EQ(listing("Graphics/2D"), std::vector<std::string>{"2:plot:plot:draws"});
  EXPECT_EQ(listing("A\\/B"), std::vector<std::string>{"2:x:x:"});
  char buffer[5];
  // The location Graphics/2D/plot is cut to four characters and a terminator to fit 5 bytes; with
  // room for 1 the call gives null instead.
  EXPECT_STREQ(help_browser_location(set, "plot", buffer, 5), "Grap");
  EXPECT_EQ(help_browser_location(set, "plot", buffer, 1), nullptr);
  EXPECT_EQ(help_browser_location(set, "none", buffer, 5), nullptr);
  // A change made after the set was opened shows: each query reloads the header under its lock.
  ASSERT_EQ(help_add_to_browser(path_.c_str(), "Graphics/3D/plot3d", "plot3d", nullptr, record_message), 0);
  EXPECT_EQ(listing("Graphics"), (std::vector<std::string>{"1:2D::", "1:3D::"}));
  help_shutdown(set);
  arena_destroy(arena);

  // Removing the last entry of 2D removes that folder too, but Graphics stays because it still
  // contains 3D.
  ASSERT_EQ(help_delete_from_browser(path_.c_str(), "Graphics/2D/plot", record_message), 0);
  tree9 = tree_of(path_, 9);
  EXPECT_EQ(*find(tree9, bytes_of("\x01Graphics")), (Bytes{0, 1, 0, 0}));
  EXPECT_FALSE(find(tree9, bytes_of("\x02Graphics/2D")));
  EXPECT_FALSE(find(tree9, bytes_of("\x03Graphics/2D/plot")));
  EXPECT_FALSE(find(tree_of(path_, 11), bytes_of("plot")));
  // This empties 3D and then Graphics, so the removal goes up two levels.
  ASSERT_EQ(help_delete_from_browser(path_.c_str(), "Graphics/3D/plot3d", record_message), 0);
  EXPECT_EQ(tree_of(path_, 9).size(), 2u);  // only A\/B and its leaf are left
  EXPECT_EQ(tree_of(path_, 11).size(), 1u);
  before = file_bytes(path_);
  EXPECT_EQ(help_delete_from_browser(path_.c_str(), "A\\/B/y", record_message), -1);
  EXPECT_EQ(reported.back(), "during deletefrombrowser of A\\/B/y - not found");
  EXPECT_EQ(file_bytes(path_), before);
}

// Eight processes make the file when it is missing and add their own topics.
TEST_F(HelpDbTest, ConcurrentWritersLoseNothing) {
  constexpr int WRITERS = 8, TOPICS = 6;
  std::vector<pid_t> children;
  for (int w = 0; w < WRITERS; ++w) {
    pid_t pid = fork();
    if (pid == 0) {
      int failures = 0;
      for (int t = 0; t < TOPICS; ++t) {
        // Repeated before every insertion so that the processes race to create the file and later
        // find it already there.
        if (help_create(path_.c_str(), 1, nullptr, record_message) != 0) ++failures;
        std::string topic = "w" + std::to_string(w) + "t" + std::to_string(t);
        if (insert(topic, std::string(300 * t, 'x'), {{"shared", 1}, {topic, 2}}) != 0) ++failures;
      }
      // The failure count is the exit status; at most 12 are possible, well within the 8 bits a
      // status carries.
      _exit(failures);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  CheckedFile checked = check_obtree_file(path_);
  ASSERT_EQ(checked.error, "");
  EXPECT_EQ(checked.trees[1].size(), std::size_t{WRITERS * TOPICS});
  std::optional<Bytes> shared = find(checked.trees[5], bytes_of("shared"));
  ASSERT_TRUE(shared);
  // Every topic adds 1 to the shared word, so two writers starting from the same old record would
  // leave less than 48. That total fits in the first byte.
  EXPECT_EQ((*shared)[0], WRITERS * TOPICS);
  EXPECT_EQ(checked.trees[3].size(), std::size_t{WRITERS * TOPICS});
}

// A writer killed at random moments leaves a file that opens, checks, and holds each topic
// whole or not at all.
TEST_F(HelpDbTest, KilledWriterLeavesWholeTopics) {
  make_db();
  // A fixed seed repeats the delays, though where each kill lands still depends on scheduling.
  std::mt19937 random(4242);
  for (int round = 0; round < 6; ++round) {
    pid_t pid = fork();
    if (pid == 0) {
      // The loop has no end; the kill is what stops it. Names repeat after 40 topics and every
      // fifth is deleted, so kills can fall in insertions, replacements and deletions.
      for (int t = 0;; ++t) {
        std::string topic = "r" + std::to_string(round) + "t" + std::to_string(t % 40);
        std::string text(t * 37 % 3000, static_cast<char>('a' + t % 26));
        insert(topic, text, {{"common", 1}, {"w" + std::to_string(t % 9), 1}});
        if (t % 5 == 4) help_delete(path_.c_str(), topic.c_str(), record_message);
      }
    }
    // Between 20 and 170 ms, so the kill comes at different stages of the writer's work.
    usleep(20000 + random() % 150000);
    kill(pid, SIGKILL);
    int status = 0;
    // The child must be gone before the file is read, or the checker, which takes no lock, could
    // see a change in progress.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    CheckedFile checked = check_obtree_file(path_);
    ASSERT_EQ(checked.error, "") << "round " << round;
    for (const Record& name : checked.trees[1]) {
      Bytes id(name.second.begin(), name.second.begin() + 2);
      // Each surviving name must lead to a name record and a text under its id. The text may be
      // empty, as with the writer's first topic, so presence is checked and not length.
      std::optional<Bytes> names = find(checked.trees[2], id);
      std::optional<Bytes> text = find(checked.trees[3], id);
      ASSERT_TRUE(names) << text_of(name.first);
      ASSERT_TRUE(text) << text_of(name.first);
      EXPECT_EQ(text_of(*names).substr(0, name.first.size()), text_of(name.first));
    }
    // The file still takes changes.
    ASSERT_EQ(insert("after" + std::to_string(round), "text"), 0);
  }
}

// Byte flips and truncations of a real help file: every operation answers or reports.
TEST_F(HelpDbTest, DamagedDatabasesAreReported) {
  make_db();
  for (int t = 0; t < 40; ++t)
    ASSERT_EQ(insert(numbered("topic", t), std::string(t * 61 % 1800, 'x'),
                     {{numbered("w", t % 5), 2}}, {numbered("al", t)}), 0);
  ASSERT_EQ(help_add_to_browser(path_.c_str(), "A/B/topic1", "topic1", "d", record_message), 0);
  // Every round starts from this undamaged copy, so damage and later changes do not build up.
  Bytes good = file_bytes(path_);
  std::mt19937 random(99);
  std::string damaged = dir_.file("damaged.hdb");
  Arena* arena = arena_create(0, "test");
  for (int round = 0; round < 60; ++round) {
    Bytes bad = good;
    // Every fourth round cuts the file to a random shorter length, possibly 0; the others
    // overwrite one to six bytes, and a chosen byte may happen to get its old value.
    if (round % 4 == 3)
      bad.resize(random() % bad.size());
    else
      for (int f = 0; f < 1 + round % 6; ++f) bad[random() % bad.size()] = static_cast<std::uint8_t>(random());
    FILE* out = std::fopen(damaged.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    if (!bad.empty()) std::fwrite(bad.data(), 1, bad.size(), out);
    std::fclose(out);
    const char* paths[] = {damaged.c_str(), nullptr};
    HelpSet* set = help_init(paths, record_message);
    // The set may fail to open, and then the queries are skipped; the changes below are tried
    // either way, as they open the file by its path.
    if (set != nullptr) {
      help_browser(set, arena, "A/B");
      char buffer[64];
      help_browser_location(set, "topic1", buffer, 64);
      help_shutdown(set);
    }
    // Results are ignored here and below: with random damage a call may succeed or fail, and what
    // matters is that it returns.
    insert("topic7", "new text", {{"w2", 1}}, {}, nullptr, nullptr, damaged);
    help_delete(damaged.c_str(), "topic3", record_message);
    help_add_to_browser(damaged.c_str(), "A/C/x", "x", nullptr, record_message);
    help_delete_from_browser(damaged.c_str(), "A/B/topic1", record_message);
  }
  arena_destroy(arena);
  // Shows that some damage was noticed; which rounds report depends on where the bytes fell.
  EXPECT_FALSE(reported.empty());
}

}  // namespace
