// Help queries over help sets: search order, plurals, trailing parts, browsing, neighbours,
// parents, copyrights, word scanning and word-search scores, query parsing and topic names,
// and a query waiting for a writer in another process.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/arena/arena.h"
#include "tests/unit/help/fixture.h"
#include "tty/help/helpdb.h"
#include "tty/help/query.h"
#include "tty/help/words.h"

namespace {

std::vector<std::string> names_of(const HelpResult* r) {
  std::vector<std::string> names;
  for (; r != nullptr; r = r->next) names.push_back(r->name);
  return names;
}

std::vector<std::pair<std::string, int>> scores_of(const HelpResult* r) {
  std::vector<std::pair<std::string, int>> scores;
  for (; r != nullptr; r = r->next) scores.emplace_back(r->name, r->score);
  return scores;
}

std::vector<std::pair<std::string, int>> words_of(const HelpWord* w) {
  std::vector<std::pair<std::string, int>> words;
  for (; w != nullptr; w = w->next) words.emplace_back(w->word, w->count);
  return words;
}

// Tests fill databases with db and insert, open them as one set, and query it. Results are lists
// built with arena_, so they are good until TearDown; open is meant to be called once per test,
// because TearDown shuts down just the set in set_.
class HelpSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reported.clear();
    // Cleared before and after each test: the environment belongs to the process, and a value left
    // by a test that stopped early would switch off locking in the next.
    unsetenv("DISABLELOCKING");
    arena_ = arena_create(ARENA_ALIGN8, "help test");
  }
  void TearDown() override {
    if (set_ != nullptr) help_shutdown(set_);
    arena_destroy(arena_);
    unsetenv("DISABLELOCKING");
  }

  // Creates the database on first use only; a second call with the same name returns the path of
  // the existing file with its topics.
  std::string db(const std::string& name) {
    std::string path = dir_.file(name);
    if (::access(path.c_str(), F_OK) != 0) {
      EXPECT_EQ(help_create(path.c_str(), 1, nullptr, record_message), 0);
    }
    return path;
  }
  // Stores a topic whose text is "text of " and its name, which lets a load be checked without
  // keeping the text. Words and aliases become linked lists inside vectors sized beforehand, so
  // the next pointers stay valid; the last one is null, and an empty list is passed as null.
  void insert(const std::string& path, const std::string& topic,
              std::vector<std::pair<std::string, int>> words = {},
              std::vector<std::string> aliases = {}, const char* parent = nullptr,
              const char* description = "about it") {
    std::vector<HelpWord> w(words.size());
    for (std::size_t i = 0; i < words.size(); ++i)
      w[i] = HelpWord{words[i].second, i + 1 < w.size() ? &w[i + 1] : nullptr,
                      words[i].first.c_str()};
    std::vector<HelpAlias> a(aliases.size());
    for (std::size_t i = 0; i < aliases.size(); ++i)
      a[i] = HelpAlias{0, i + 1 < a.size() ? &a[i + 1] : nullptr, aliases[i].c_str()};
    std::string text = "text of " + topic;
    ASSERT_EQ(help_insert(path.c_str(), topic.c_str(), static_cast<std::uint32_t>(text.size()),
                          reinterpret_cast<const std::uint8_t*>(text.data()), parent,
                          a.empty() ? nullptr : a.data(), w.empty() ? nullptr : w.data(),
                          description, 0, record_message),
              0);
  }
  // The order of the paths is the order of the databases in the set. The pointer array ends with a
  // null, which takes the place of a count.
  HelpSet* open(std::vector<std::string> paths) {
    std::vector<const char*> p;
    for (const std::string& s : paths) p.push_back(s.c_str());
    p.push_back(nullptr);
    set_ = help_init(p.data(), record_message);
    return set_;
  }

  ScratchDir dir_;
  Arena* arena_ = nullptr;
  HelpSet* set_ = nullptr;
};

TEST_F(HelpSearchTest, SearchTakesNamesAliasesTrailingPartsAndPlurals) {
  std::string a = db("a.hdb"), b = db("b.hdb");
  insert(a, "plot,options", {}, {"opts"});
  insert(a, "plot3d,options");
  insert(a, "integer");
  insert(a, "class");
  insert(a, "it");
  insert(a, "intro");
  insert(b, "intro");
  insert(b, "x,plot,options");
  ASSERT_NE(open({a, b}), nullptr);

  // Taking the last s off "classs" or "its" would give a stored topic, yet both must find nothing:
  // not every final s is a plural. "intro" is in both databases and comes back once.
  struct Case {
    const char* query;
    std::vector<std::string> found;
  } cases[] = {
      {"plot,options", {"plot,options"}},
      {"opts", {"plot,options"}},
      // Later tree-7 records first; the second database adds what the first lacks.
      {"options", {"plot3d,options", "plot,options", "x,plot,options"}},
      {"plot,options,", {}},
      {"integers", {"integer"}},
      {"classs", {}},
      {"its", {}},
      {"intro", {"intro"}},
      {"nothing", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(names_of(help_search(set_, arena_, c.query)), c.found) << c.query;
  HelpResult* trailing = help_search(set_, arena_, "options");
  ASSERT_NE(trailing, nullptr);
  // A topic found by its trailing part carries the score 1.
  EXPECT_EQ(trailing->score, 1);
  HelpResult* exact = help_search(set_, arena_, "intro");
  ASSERT_NE(exact, nullptr);
  EXPECT_STREQ(exact->description, "about it");
  EXPECT_TRUE(reported.empty());
}

struct Loaded {
  std::string name, text;
  std::uint32_t name_length = 0;
  int calls = 0;
};
// Counts calls, so a test can tell a topic that was not found from one with old contents left in
// Loaded. The text is taken by its length and needs no end mark.
void note_load(void* user, std::uint32_t name_length, const char* name, std::uint32_t length,
               const std::uint8_t* text, int) {
  auto* l = static_cast<Loaded*>(user);
  ++l->calls;
  l->name = name;
  l->name_length = name_length;
  l->text.assign(reinterpret_cast<const char*>(text), length);
}

TEST_F(HelpSearchTest, LoadBrowseNeighboursParentsAndCopyright) {
  std::string a = db("a.hdb"), b = dir_.file("b.hdb");
  ASSERT_EQ(help_create(b.c_str(), 0, "(c) b", record_message), 0);
  insert(a, "plot");
  insert(a, "plot,options", {}, {"plotting"}, "plot");
  insert(a, "a,b,c");
  insert(b, "plot");
  insert(b, "plaza");
  insert(b, "zeta");
  ASSERT_NE(open({a, b}), nullptr);

  Loaded loaded;
  help_load(set_, "plot", note_load, &loaded);
  EXPECT_EQ(loaded.calls, 1);
  // The length counts the terminating zero: four letters and one.
  EXPECT_EQ(loaded.name_length, 5u);
  EXPECT_EQ(loaded.text, "text of plot");
  help_load(set_, "missing", note_load, &loaded);
  // A missing topic makes no call and reports nothing, so the count stays at 1.
  EXPECT_EQ(loaded.calls, 1);

  // Names and aliases beginning with "pl", merged over both databases, each once.
  EXPECT_EQ(names_of(help_browse(set_, arena_, "pl", HELP_BROWSE_PREFIX, 100)),
            (std::vector<std::string>{"plaza", "plot", "plot,options", "plotting"}));
  EXPECT_EQ(names_of(help_browse(set_, arena_, "pl", HELP_BROWSE_PREFIX, 2)),
            (std::vector<std::string>{"plaza", "plot"}));
  // Without a starting name, browsing backwards begins at the end of the merged names. Aliases
  // count as names, so "plotting" comes next after "zeta".
  EXPECT_EQ(names_of(help_browse(set_, arena_, nullptr, HELP_BROWSE_BACKWARDS, 2)),
            (std::vector<std::string>{"zeta", "plotting"}));
  // With no flags the start need not exist: the first name at or after "q" is "zeta".
  EXPECT_EQ(names_of(help_browse(set_, arena_, "q", 0, 1)), std::vector<std::string>{"zeta"});

  EXPECT_EQ(names_of(help_next_topic(set_, arena_, "plot")), std::vector<std::string>{"plot,options"});
  EXPECT_EQ(names_of(help_previous_topic(set_, arena_, "plot")), std::vector<std::string>{"plaza"});
  EXPECT_EQ(help_next_topic(set_, arena_, "zeta"), nullptr);

  EXPECT_EQ(names_of(help_parent_topic(set_, arena_, "plot,options")), std::vector<std::string>{"plot"});
  // No parent was stored for this topic, so its name loses the last part. The result need not be a
  // topic: "a,b" was never inserted. A name without a comma falls back to "index", as the next
  // check shows.
  EXPECT_EQ(names_of(help_parent_topic(set_, arena_, "a,b,c")), std::vector<std::string>{"a,b"});
  EXPECT_EQ(names_of(help_parent_topic(set_, arena_, "plot")), std::vector<std::string>{"index"});

  char buffer[16] = {};
  EXPECT_EQ(help_get_copyright(set_, "plot", buffer, sizeof buffer), nullptr);
  EXPECT_STREQ(help_get_copyright(set_, "zeta", buffer, sizeof buffer), "(c) b");
  EXPECT_TRUE(reported.empty());
}

TEST_F(HelpSearchTest, WordSearchScoresAndNormalises) {
  std::string a = db("a.hdb");
  insert(a, "A", {{"solv", 2}, {"matrix", 1}, {"root", 1}});
  insert(a, "B", {{"solv", 6}, {"matrix", 9}});
  insert(a, "C", {{"root", 3}});
  // Totals: solv 8, matrix 10, root 4.
  ASSERT_NE(open({a}), nullptr);

  // Runs one query and returns the scores together with the query words. The words go in with a
  // count of 99, which the search must overwrite with the total over the set, 0 for a word it does
  // not know.
  auto search = [&](std::vector<std::string> query) {
    std::vector<HelpWord> w(query.size());
    for (std::size_t i = 0; i < query.size(); ++i)
      w[i] = HelpWord{99, i + 1 < w.size() ? &w[i + 1] : nullptr, query[i].c_str()};
    HelpResult* r = help_word_search(set_, arena_, w.data());
    return std::make_pair(scores_of(r), words_of(w.data()));
  };
  // For one word the score is the topic's share of all occurrences in percent: 6 of 8 is 75, 2 of
  // 8 is 25.
  auto one = search({"solv"});
  EXPECT_EQ(one.first, (std::vector<std::pair<std::string, int>>{{"B", 75}, {"A", 25}}));
  EXPECT_EQ(one.second, (std::vector<std::pair<std::string, int>>{{"solv", 8}}));
  // A holds both words once (totals 10 and 4): 2350; B holds matrix 9 times: 1900.
  auto two = search({"matrix", "root"});
  EXPECT_EQ(two.first, (std::vector<std::pair<std::string, int>>{{"A", 100}, {"B", 80}, {"C", 74}}));
  auto none = search({"absent"});
  EXPECT_TRUE(none.first.empty());
  EXPECT_EQ(none.second, (std::vector<std::pair<std::string, int>>{{"absent", 0}}));
  EXPECT_TRUE(reported.empty());
}

// A word whose occurrences leave no topic a share: every score is 0, not a division by 0.
TEST_F(HelpSearchTest, WordSearchWithoutSharesScoresZero) {
  std::string a = db("a.hdb");
  insert(a, "big", {{"common", 2000}});
  insert(a, "small", {{"common", 1}, {"nil", 0}});
  ASSERT_NE(open({a}), nullptr);
  // The total is 2001, and the single occurrence in "small" comes to 0. The topic stays in the
  // list all the same.
  HelpWord common{0, nullptr, "common"};
  EXPECT_EQ(scores_of(help_word_search(set_, arena_, &common)),
            (std::vector<std::pair<std::string, int>>{{"big", 100}, {"small", 0}}));
  // This word is stored with no occurrences, so the total it would be divided by is 0.
  HelpWord nil{0, nullptr, "nil"};
  EXPECT_EQ(scores_of(help_word_search(set_, arena_, &nil)),
            (std::vector<std::pair<std::string, int>>{{"small", 0}}));
  EXPECT_TRUE(reported.empty());
}

TEST_F(HelpSearchTest, ScannerFoldsCaseAccentsStopWordsAndSuffixes) {
  // Input is Latin-1: an accented e counts as e, the sharp s as ss and the joined AE as ae. The
  // literal for that sharp s is split because the e after it would be read as another hex digit.
  // With literal set, stop words and endings stay.
  struct Case {
    const char* text;
    int literal;
    std::vector<std::pair<std::string, int>> words;
  } cases[] = {
      {"R\xe9sum\xe9 RESUME resume", 0, {{"resum", 3}}},
      {"Plotting integrals of the x2", 0, {{"plott", 1}, {"integral", 1}}},
      {"the a plots", 1, {{"the", 1}, {"a", 1}, {"plots", 1}}},
      {"Stra\xdf" "e \xc6ther", 0, {{"strass", 1}, {"aeth", 1}}},
      {"programming", 0, {{"program", 1}}},
  };
  for (const Case& c : cases) {
    WordScanner* s = wordscanner_open(arena_, c.literal);
    wordscanner_scan(s, c.text);
    EXPECT_EQ(words_of(wordscanner_close(s)), c.words) << c.text;
  }
  // A word of 200 letters: its first 127, then a suffix stripped; the rest starts no word.
  std::string long_word = std::string(120, 'q') + std::string(80, 's');
  WordScanner* s = wordscanner_open(arena_, 0);
  wordscanner_scan(s, (long_word + " tail").c_str());
  EXPECT_EQ(words_of(wordscanner_close(s)),
            (std::vector<std::pair<std::string, int>>{{std::string(120, 'q') + std::string(6, 's'), 1},
                                                      {"tail", 1}}));
}

TEST(HelpQuery, ParsingGivesTopicAndSection) {
  struct Case {
    const char* query;
    const char* topic;
    const char* section;
  } cases[] = {
      {"?int", "int", nullptr},
      {"??int", "int", "usage"},
      {"???int", "int", "examples"},
      {"? plot [ options ]", "plot,options", nullptr},
      {"?plot/options;", "plot,options", nullptr},
      {"?:=", "assignment", nullptr},
      {"?**", "arithop", nullptr},
      {"?`", "symbol", nullptr},
      {"?::", "procedure,paramtype", nullptr},
      {"?", "help", nullptr},
      {"?;", ";", nullptr},
      {"?:", ";", nullptr},
      {"?a.b", "ab", nullptr},
      {"?'x'", "x", nullptr},
      {"?`int`", "int", nullptr},
      {"?\"", "string", nullptr},
      {"??", "?", nullptr},
      {"?\xe9t\xe9", "\xe9t\xe9", nullptr},
      {"?\xe9", "\xe9", nullptr},
  };
  for (const Case& c : cases) {
    const char* topic = nullptr;
    // A value no query yields, so a null section shows that the parser wrote it.
    const char* section = "unset";
    help_parse_query(c.query, &topic, &section);
    EXPECT_STREQ(topic, c.topic) << c.query;
    EXPECT_STREQ(section, c.section) << c.query;
  }
  // The work text holds 91 characters: a longer query is cut there.
  const char* topic = nullptr;
  const char* section = nullptr;
  help_parse_query(("?" + std::string(200, 'k')).c_str(), &topic, &section);
  // The question mark takes one of the 91 characters, which leaves 90 for the topic.
  EXPECT_EQ(std::string(topic), std::string(90, 'k'));
}

TEST(HelpQuery, NormalisedTopicNames) {
  // Blanks and closing brackets vanish, while an opening bracket or slash becomes a comma. Runs of
  // separators shrink to one and trailing ones go, but a leading comma stays, as "[x" shows.
  struct Case {
    const char* text;
    const char* normal;
  } cases[] = {
      {" plot [ options ] ", "plot,options"}, {"a b", "ab"},     {"[x", ",x"},
      {"x//", "x"},                           {"a, /b", "a,b"}, {"", ""},
      {"\tint\n", "int"},
  };
  for (const Case& c : cases) {
    // The function takes a writable buffer, so the literal is copied first.
    std::string text = c.text;
    EXPECT_STREQ(help_normalize_topic(text.data()), c.normal) << c.text;
  }
}

// Another process holds the write lock: a query waits for it, unless locking is disabled.
TEST_F(HelpSearchTest, QueryWaitsForAWriter) {
  std::string a = db("a.hdb");
  insert(a, "intro");
  ASSERT_NE(open({a}), nullptr);
  WriteLockHolder holder(a);
  ASSERT_TRUE(holder.held());

  // The set is already open here, so the variable has to take effect at the query itself. Were it
  // ignored, this call would wait on the held lock and the test would hang.
  setenv("DISABLELOCKING", "1", 1);
  EXPECT_EQ(names_of(help_search(set_, arena_, "intro")), std::vector<std::string>{"intro"});
  unsetenv("DISABLELOCKING");

  // The waiting query runs in a child, so that the test can bound the wait.
  pid_t reader = fork();
  // _exit ends the child without running the exit handlers or the rest of the test, which belong
  // to the parent. The status carries the answer: 0 if the topic was found.
  if (reader == 0) _exit(help_search(set_, arena_, "intro") != nullptr ? 0 : 1);
  // Gives the child 0.2 seconds to reach the lock. With WNOHANG, waitpid returns 0 while the child
  // is still running, which here means waiting.
  usleep(200000);
  int status = 0;
  EXPECT_EQ(waitpid(reader, &status, WNOHANG), 0) << "the query did not wait for the writer";
  holder.release();
  bool answered = false;
  // Polls for at most 100 times 50 ms, about 5 seconds, instead of blocking in waitpid, so a
  // reader that never wakes fails the test and does not hang it.
  for (int i = 0; i < 100 && !answered; ++i) {
    answered = waitpid(reader, &status, WNOHANG) == reader;
    if (!answered) usleep(50000);
  }
  if (!answered) {
    // The child is killed and then collected, so that no process outlives the test.
    kill(reader, SIGKILL);
    waitpid(reader, &status, 0);
  }
  EXPECT_TRUE(answered && WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the query did not answer once the writer was gone";
}

}  // namespace
