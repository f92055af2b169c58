// The help page builder: faults in a page's records with their lines, a database built from a
// small source tree, and queries over the installed database.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/arena/arena.h"
#include "tools/helpdb/helppages.h"
#include "tty/help/helpdb.h"
#include "tty/help/words.h"

namespace {

const char* const HEAD = "{VERSION 2 2 \"Linux\" \"2.2\"}\n{USTYLETAB }\n";

std::string page_text(const std::string& heading, const std::string& body) {
  return std::string(HEAD) + "{SECT 0 {PARA 3 \"\" 0 \"\" {TEXT -1 0 \"" + heading + "\"}}\n" +
         body + "}\n";
}

class Scratch {
 public:
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "helppages-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable buffer with a terminating
    // NUL of its own.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    root_ = mkdtemp(name.data());
  }
  ~Scratch() {
    std::error_code ignored;
    // The overload with an error code reports a failed removal through it instead of throwing; an
    // exception leaving a destructor would end the test program.
    std::filesystem::remove_all(root_, ignored);
  }
  std::string write(const std::string& relative, const std::string& text) const {
    std::filesystem::path p = std::filesystem::path(root_) / relative;
    std::filesystem::create_directories(p.parent_path());
    // The stream is a temporary that dies at the semicolon, so the text is flushed and the file
    // closed before the caller builds from it.
    std::ofstream(p) << text;
    return p.string();
  }
  std::string path(const std::string& relative) const { return root_ + "/" + relative; }

 private:
  std::string root_;
};

// Follows the next links and keeps their order. A null list gives an empty vector, so a query
// without results shows up as an ordinary mismatch.
std::vector<std::string> names_of(const HelpResult* r) {
  std::vector<std::string> names;
  for (; r != nullptr; r = r->next) names.push_back(r->name);
  return names;
}

// Puts the kind in front of the name, so that one comparison checks kind, name and order together.
std::vector<std::string> browser_names(const HelpBrowserEntry* e) {
  std::vector<std::string> names;
  for (; e != nullptr; e = e->next)
    names.push_back(std::string(e->kind == HELP_BROWSER_FOLDER ? "folder " : "topic ") + e->name);
  return names;
}

// Filled by keep and not cleared between tests, so a message raised in one test also fails a later
// emptiness check in the same process.
std::vector<std::string> failures;
int keep(const char* message) {
  failures.push_back(message);
  return -1;
}

// A help set over one database, with an arena for its answers.
struct OpenSet {
  explicit OpenSet(const std::string& file) {
    // The null pointer marks the end of the path list.
    const char* paths[] = {file.c_str(), nullptr};
    set = help_init(paths, keep);
    arena = arena_create(ARENA_ALIGN8, "helppages test");
  }
  ~OpenSet() {
    if (set != nullptr) help_shutdown(set);
    arena_destroy(arena);
  }
  // Closing the scanner yields the collected words that the search takes. The scanner and the
  // answers use the arena, so a result must not be used after this OpenSet is gone.
  HelpResult* words(const char* text) {
    WordScanner* scanner = wordscanner_open(arena, 0);
    wordscanner_scan(scanner, text);
    return help_word_search(set, arena, wordscanner_close(scanner));
  }
  HelpSet* set;
  Arena* arena;
};

TEST(HelpPageCheck, FaultsAreReportedWithTheirLine) {
  struct Case {
    const char* source;
    const char* message;
  } cases[] = {
      {"{VERSION 2 2}\n{SECT 0 {PARA 0 \"\" 0 \"\" {TEXT -1 0 \"open\n}}}\n", "p.help:2: string not closed"},
      {"{VERSION 2 2}\n{SECT 0\n{PARA x \"\" 0 \"\"}}\n", "p.help:3: a number expected in PARA"},
      {"{VERSION 2 2}\n{SECT 0\n{PARA 0 \"\" 0 \"\" {TEXT -1 0 \"a\"}}\n", "p.help:2: record not closed"},
      {"{VERSION 2 2}\n}\n", "p.help:2: a \"}\" closes no record"},
      {"{VERSION 2 2}\nloose words\n", "p.help:2: text outside a record"},
      {"{VERSION 1 0}\n", "p.help:1: worksheet version must be R4 or newer"},
      {"{VERSION 2 2}\n{SECT 0 {PARA 0 \"\" 0 \"\" {MPLTEXT 1 0 \"x;\"}}}\n",
       "p.help:2: a number expected in MPLTEXT"},
      {"{VERSION 2 2}\n{SECT 0 {PARA 0 \"\" 0 \"\"\n{TEXT -1 0 \"a\\1x\"}}}\n",
       "p.help:3: an octal escape needs three digits"},
      {"{VERSION 2 2}\n{SECT 0 \"loose\"}\n", "p.help:2: text where a record belongs"},
      {"{VERSION 2 2}\n{ }\n", "p.help:2: a record without a tag"},
      {"{VERSION 2 2}\n{SECT 99999999999999999999999 }\n", "p.help:2: a number too large in SECT"},
  };
  for (const Case& c : cases) EXPECT_EQ(help_page_check("p.help", c.source), c.message) << c.source;
  // An empty answer means no fault. The text holds both ways of writing a quote inside a string, a
  // backslash before it and the three-digit octal escape 042.
  EXPECT_EQ(help_page_check("p.help", page_text("a - b", "{PARA 0 \"\" 0 \"x\" {TEXT 26 0 \"\\\"q\\\" \\042\"}}")), "");
}

TEST(HelpPageBuild, PagesFoldersAliasesAndWords) {
  Scratch s;
  s.write("src/Maths/Calculus/diff.help",
          "aliases: derivative\n" +
              page_text("diff - differentiation",
                        "{PARA 0 \"\" 0 \"\" {TEXT -1 0 \"Derivatives of expressions.\"}}"));
  // The file name has a comma and the heading a slash; the queries below find and list the topic
  // under the comma form.
  s.write("src/Maths/type,integer.help", page_text("type/integer - whole numbers", ""));
  s.write("src/intro.help", page_text("intro", "{PARA 0 \"\" 0 \"\" {TEXT -1 0 \"Start here.\"}}"));
  // Without the .help extension this file must add no topic, which the exact listing of the top
  // folder below confirms.
  s.write("src/notes.txt", "not a page");
  std::string db = s.path("orvex.hdb");
  ASSERT_EQ(help_build_database(s.path("src"), db), "");

  OpenSet o(db);
  ASSERT_NE(o.set, nullptr);
  // The alias line stands before the page proper, and a search for the alias answers with the
  // page's own name.
  EXPECT_EQ(names_of(help_search(o.set, o.arena, "derivative")), std::vector<std::string>{"diff"});
  HelpResult* integer = help_search(o.set, o.arena, "type,integer");
  ASSERT_NE(integer, nullptr);
  EXPECT_STREQ(integer->description, "whole numbers");
  EXPECT_EQ(browser_names(help_browser(o.set, o.arena, "")),
            (std::vector<std::string>{"folder Maths", "topic intro"}));
  EXPECT_EQ(browser_names(help_browser(o.set, o.arena, "Maths")),
            (std::vector<std::string>{"folder Calculus", "topic type,integer"}));
  char where[64];
  EXPECT_STREQ(help_browser_location(o.set, "diff", where, sizeof where), "Maths/Calculus/diff");
  // The body has the word with a capital letter, the query without.
  EXPECT_EQ(names_of(o.words("derivatives")), std::vector<std::string>{"diff"});
  EXPECT_TRUE(failures.empty());
}

TEST(HelpPageBuild, RefusalsLeaveNoDatabase) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;
    std::string message;  // after the scratch directory
  } cases[] = {
      {{{"a/x.help", page_text("x", "")}, {"b/x.help", page_text("x", "")}},
       "/src/b/x.help: the name x is also given by "},
      {{{"x.help", "aliases: y\n" + page_text("x", "")}, {"y.help", page_text("y", "")}},
       "/src/y.help: the name y is also given by "},
      {{{"x.help", "title: x\n" + page_text("x", "")}}, "/src/x.help:1: text outside a record"},
      {{{"x.help", page_text("x", "{PARA 0 \"\" 0 \"\" {TEXT -1 0 \"a}}")}},
       "/src/x.help:4: string not closed"},
  };
  for (const Case& c : cases) {
    Scratch s;
    for (const auto& [name, text] : c.files) s.write("src/" + name, text);
    std::string db = s.path("orvex.hdb");
    std::string answer = help_build_database(s.path("src"), db);
    // path("") ends in a slash and the expected messages start with one, so the last character is
    // dropped before they are joined.
    std::string root = s.path("");
    root.pop_back();
    // Only the beginning is compared, because the messages about repeated names go on after the
    // expected text.
    EXPECT_EQ(answer.substr(0, root.size() + c.message.size()), root + c.message);
    EXPECT_FALSE(std::filesystem::exists(db)) << answer;
    // Neither the database nor a file under its .new name may remain after a refusal.
    EXPECT_FALSE(std::filesystem::exists(db + ".new")) << answer;
  }
}

// The database the build installs: found by word and listed by the browser as a user would.
TEST(InstalledHelpDatabase, WordSearchAndBrowser) {
  const char* tree = std::getenv("ORVEX");
  ASSERT_NE(tree, nullptr);
  OpenSet o(std::string(tree) + "/lib/orvex.hdb");
  ASSERT_NE(o.set, nullptr);
  std::vector<std::string> found = names_of(o.words("antiderivative integrate"));
  // Stops the test here when nothing was found, since front() on an empty vector is undefined.
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found.front(), "int");
  std::vector<std::string> top = browser_names(help_browser(o.set, o.arena, ""));
  // Looks only for these entries, so further folders and topics in the installed database do not
  // fail the test.
  for (const char* folder : {"folder Language", "folder Mathematics", "topic index", "topic intro"})
    EXPECT_NE(std::find(top.begin(), top.end(), folder), top.end()) << folder;
  std::vector<std::string> calculus = browser_names(help_browser(o.set, o.arena, "Mathematics/Calculus"));
  EXPECT_NE(std::find(calculus.begin(), calculus.end(), "topic diff"), calculus.end());
  EXPECT_TRUE(failures.empty());
}

}  // namespace
