// The help front where orvex cannot reach it: production help files, plain-text pages with their
// ESC stretches, and the index words a help request gives a page.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kernel/arena/arena.h"
#include "kernel/core/core_init.h"
#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/numbers/numbers.h"
#include "tests/unit/tty/dag_builders.h"
#include "tty/help/front.h"
#include "tty/help/helpdb.h"

namespace {

// Runs help requests in-process against a help directory made for each case, then compares the
// text put out and the errors collected. S, eq and text_of build the argument DAGs, and the
// fixture hands them to the help code with put_shown and note_error as its sinks. Output therefore
// gathers in shown and messages in errors, two globals that plain function pointers can reach and
// that SetUp clears before each case. SetUp also sends setpath for the directory before a test
// body queries it.
Dag S(const char* text) { return intern_string(text); }
Dag eq(const char* name, Dag value) { return new_dag3(TAG_EQUATION, N(name).ref, value.ref); }
Dag text_of(std::initializer_list<Dag> strings) {
  return new_dag3(TAG_FUNCTION, N("TEXT").ref, seq(strings).ref);
}

std::string shown;
std::vector<std::string> errors;
int put_shown(void*, int c) {
  shown += static_cast<char>(c);
  return 0;
}
Dag note_error(void*, const char* message) {
  errors.push_back(message);
  return NULL_DAG;
}
// Shares the errors list with note_error but answers -1 instead of NULL_DAG, as help_create,
// help_insert and help_init take a sink that returns an int.
int note_message(const char* message) {
  errors.push_back(message);
  return -1;
}

class HelpFront : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel_core_init();
    numbers_init();
    eval_set_stack_limit();  // as start-up does: the recursion guard measures from here
    shown.clear();
    errors.clear();
    // The process id keeps test processes that run at the same time out of each other's directory.
    dir_ = std::filesystem::temp_directory_path() / ("help_front_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    file_ = (dir_ / "orvex.hdb").string();
    request({N("setpath"), S(dir_.c_str())});
  }
  void TearDown() override {
    // The session is closed before the removal, so the files go only once it is done with them.
    help_session_close();
    std::filesystem::remove_all(dir_);
  }
  void request(std::initializer_list<Dag> arguments) {
    help_stream_request(seq(arguments), put_shown, nullptr, note_error, 79, nullptr);
  }
  void query(const char* text) { help_query_text(text, put_shown, nullptr, note_error, 79, nullptr); }

  std::filesystem::path dir_;
  std::string file_;
};

TEST_F(HelpFront, ProductionFilesTakeNewTopicsOnly) {
  // The 0 makes this a production file, the kind that both refusals below name.
  ASSERT_EQ(help_create(file_.c_str(), 0, "(c) tests", note_message), 0);
  request({N("insert"), eq("helpfile", S(dir_.c_str())), eq("topic", N("intro")),
           eq("text", text_of({S("First.")}))});
  EXPECT_TRUE(errors.empty());
  query("?intro");
  EXPECT_EQ(shown, "First.\n");
  request({N("insert"), eq("helpfile", S(dir_.c_str())), eq("topic", N("intro")),
           eq("text", text_of({S("Second.")}))});
  request({N("delete"), eq("helpfile", S(dir_.c_str())), eq("topic", N("intro"))});
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "during insert of intro - cannot update topic in production help file",
                        "during delete of intro - cannot delete from production help file"}));
}

TEST_F(HelpFront, PlainTextPagesKeepEscStretches) {
  ASSERT_EQ(help_create(file_.c_str(), 1, nullptr, note_message), 0);
  // Outside the stretches the tab and \x01 vanish while the newline stays. The text from the first
  // ESC to the second comes out with its \x01, that from the second to the third is left out, and
  // plain text resumes after the third.
  std::string text = "plain\ttext\x01\n\x1b<kept\x01>\x1b dropped \x1b after\n";
  ASSERT_EQ(help_insert(file_.c_str(), "plain", static_cast<std::uint32_t>(text.size()),
                        reinterpret_cast<const std::uint8_t*>(text.data()), nullptr, nullptr,
                        nullptr, nullptr, 0, note_message),
            0);
  query("?plain");
  EXPECT_EQ(shown, "plaintext\n<kept\x01> after\n");
  EXPECT_TRUE(errors.empty());
}

// The words of a page's strings index it: a word search finds the topic by them.
TEST_F(HelpFront, InsertedPagesAreIndexedByTheirWords) {
  request({N("insert"), eq("helpfile", S(dir_.c_str())), eq("topic", N("roots")),
           eq("text", text_of({S("Solving polynomial equations"), S("Polynomials again")}))});
  ASSERT_TRUE(errors.empty()) << errors[0];
  const char* paths[] = {file_.c_str(), nullptr};
  HelpSet* set = help_init(paths, note_message);
  ASSERT_NE(set, nullptr);
  Arena* arena = arena_create(ARENA_ALIGN8, "help test");
  HelpWord word{0, nullptr, "polynomial"};
  HelpResult* found = help_word_search(set, arena, &word);
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found->name, "roots");
  // Both strings count, "polynomial" in the first and "Polynomials" in the second, so neither the
  // capital nor the final s prevents a match.
  EXPECT_EQ(word.count, 2);
  arena_destroy(arena);
  help_shutdown(set);
}

// Records nested far deeper than any page: a clear error, not a stack overflow.
TEST_F(HelpFront, DeeplyNestedPageIsRefused) {
  std::string page = "{VERSION 3 0}";
  // The sections are opened and never closed, so reading them would go 80000 levels down if the
  // limit set in SetUp did not stop it.
  for (int i = 0; i < 80000; ++i) page += "{SECT ";
  request({N("display"), eq("text", text_of({S(page.c_str())}))});
  EXPECT_EQ(errors, std::vector<std::string>{"too many levels of recursion"});
  EXPECT_EQ(shown, "");
}

}  // namespace
