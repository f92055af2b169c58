// userinfo against an infolevel table, and profile lines the transcripts cannot reach: after
// words were carried, and around a library member read.
#include <string>

#include "kernel/files/files.h"
#include "kernel/kopts/kopts.h"
#include "kernel/library/library.h"
#include "kernel/proc/calls.h"
#include "kernel/simpl/simplify.h"
#include "kernel/struct/struct.h"
#include "tests/unit/toplevel/frontend.h"

namespace {

// Runs statements in a booted kernel and compares the requests it sends with the expected ones.
// Each test starts with a fresh infolevel table, which the userinfo tests fill through set_level
// before they call a procedure. The profile tests switch profiling on, clear the recorded
// requests, trigger an event and take what was sent. They switch profiling off again only after
// taking the lines, so the recorded list holds just that event.
class UserinfoTest : public TopLevelTest {
 protected:
  void SetUp() override {
    TopLevelTest::SetUp();
    boot_installed({"-t"});
    eval_predefined(PN_infolevel).set_op(1, struct_table_new());
  }
  void TearDown() override {
    // The entry is emptied before the base class tears down, so the table made in SetUp is not
    // left in the predefined name.
    eval_predefined(PN_infolevel).set_op(1, Dag());
    TopLevelTest::TearDown();
  }

  void set_level(const std::string& key, int level) {
    // The key is pasted in as source text, so "g[1]" sets infolevel[g[1]], an entry keyed by an
    // indexed name.
    ask("infolevel[" + key + "] := " + std::to_string(level) + ":");
  }
};

TEST_F(UserinfoTest, ProcedureMessagesFollowTheLevelOfTheirName) {
  ask("f := proc(x) userinfo(2, f, `the value is`, x); x end:");
  EXPECT_EQ(ask("f(3):"), Requests{});  // no entry for f
  set_level("f", 1);
  EXPECT_EQ(ask("f(3):"), Requests{});
  set_level("f", 2);
  EXPECT_EQ(ask("f(3):"), (Requests{"INFO: f:, the value is, 3"}));
  // An own level of 0 does not silence f: the message needs level 2, and the 5 under "all" is
  // enough.
  set_level("f", 0);
  set_level("all", 5);
  EXPECT_EQ(ask("f(4):"), (Requests{"INFO: f:, the value is, 4"}));
}

TEST_F(UserinfoTest, ASetIsEnabledByAnyOfItsNames) {
  // In the first call k has no entry but g[1] reaches the needed 3. In the second neither k nor
  // g[2] has one, so one message is sent.
  set_level("g[1]", 3);
  ask("h := proc() userinfo(3, {k, g[1]}, sent); userinfo(3, {k, g[2]}, not_sent) end:");
  EXPECT_EQ(ask("h():"), (Requests{"INFO: h:, sent"}));
}

TEST_F(UserinfoTest, TopLevelAndNoNameMessagesHaveNoPrefix) {
  set_level("f", 1);
  // Outside a procedure there is no name to put in front, and the arguments are evaluated first,
  // so 1 + 1 arrives as 2.
  EXPECT_EQ(ask("userinfo(1, f, a, 1 + 1);"), (Requests{"INFO: a, 2"}));
  ask("f := proc() userinfo(1, f, NoName, b) end:");
  EXPECT_EQ(ask("f():"), (Requests{"INFO: b"}));
}

TEST_F(UserinfoTest, PrintItemsPrintAtTheirPlaceInTheMessage) {
  set_level("f", 1);
  ask("f := proc() userinfo(1, f, a, print(b), c, d) end:");
  // The print item splits the message: the text gathered so far goes out first, and the rest
  // follows as a second INFO without the "f:" prefix.
  EXPECT_EQ(ask("f():"), (Requests{"INFO: f:, a", "PRINT: b", "INFO: c, d"}));
  // Nothing built before the print: no empty INFO.
  EXPECT_EQ(ask("userinfo(1, f, print(b));"), (Requests{"PRINT: b"}));
}

TEST_F(UserinfoTest, AnIndexedProcnameStartsTheMessageItself) {
  set_level("f", 1);
  ask("f := proc() userinfo(1, f, NoName, b) end:");
  // A call through an indexed name: the kernel has no tables yet, so the call is made here.
  rec_.requests.clear();
  // Builds the name f[1] by hand, as a table reference whose index is the one-element sequence 1.
  Dag procname = simpl_simplify(new_dag3(TAG_TABLEREF, intern_name("f").ref,
                                   new_dag2(TAG_EXPSEQ, make_integer(1).ref).ref));
  call_procedure(name_value(intern_name("f")), NULL_DAG, procname);
  // With an indexed procname, NoName is no longer taken as a switch but printed like any other
  // item.
  EXPECT_EQ(take(), (Requests{"INFO: f[1], NoName, b"}));
}

TEST_F(UserinfoTest, ProfileLineCarriesTheHundredsOfMillions) {
  // The real counters are kept aside because the test overwrites them with made-up values, and
  // they go back before the kernel runs another statement.
  std::uint64_t saved_words = storage_state.words_allocated;
  std::uint64_t saved_carried = gc_state.statistics.words_allocated_overflow;
  ask("kernelopts(profile = true):");
  rec_.requests.clear();
  storage_state.words_allocated = 300000123;
  // Each carry stands for 100,000,000 words, so the line must show 2 * 100,000,000 + 300,000,123 =
  // 500,000,123.
  gc_state.statistics.words_allocated_overflow = 2;
  profile_trace(false, "p", 7);
  storage_state.words_allocated = 45;
  gc_state.statistics.words_allocated_overflow = 0;
  profile_trace(true, "q", 8);
  storage_state.words_allocated = saved_words;
  gc_state.statistics.words_allocated_overflow = saved_carried;
  Requests lines = take();
  ask("kernelopts(profile = false):");
  ASSERT_EQ(lines.size(), 2u);
  // rfind with position 0 tests for a prefix, which leaves the remaining fields of the line
  // unchecked.
  EXPECT_EQ(lines[0].rfind("CHAR: \"<-p 7,500000123,", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("CHAR: \"->q 8,45,", 0), 0u) << lines[1];
}

// A collection is bracketed by "gc" profile lines and, outside test mode with printbytes on,
// followed by the status line.
TEST_F(UserinfoTest, CollectionsSendProfileLinesAndTheStatusLine) {
  auto collection = [this] {
    rec_.requests.clear();
    collect_garbage();
    return take();
  };
  ask("kernelopts(profile = true):");
  Requests lines = collection();
  ask("kernelopts(profile = false):");
  ASSERT_EQ(lines.size(), 2u);  // -t: no status line
  EXPECT_EQ(lines[0].rfind("CHAR: \"->gc ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("CHAR: \"<-gc ", 0), 0u) << lines[1];
  kernel_settings.test_mode = 0;
  toplevel_startup_options.printbytes = true;
  lines = collection();
  toplevel_startup_options.printbytes = false;
  // Test mode is still off here, so the silence shows that printbytes alone now decides whether
  // the status line is sent.
  EXPECT_EQ(collection(), Requests{});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("STATUS: ", 0), 0u) << lines[0];
}

TEST_F(UserinfoTest, LibraryMemberReadsAreBracketedByReadlibLines) {
  std::string lib = tree_.dir("members");
  // The name is unassigned after the save, because a name that already has a value would not be
  // read from the library.
  ask("member1 := 7: save member1, \"" + lib + "/member1.m\": member1 := 'member1':");
  ask("libname := \"" + lib + "\": kernelopts(profile = true):");
  rec_.requests.clear();
  ASSERT_TRUE(readlib_load("", "member1"));
  Requests lines = take();
  ask("kernelopts(profile = false):");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("CHAR: \"->readlib ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("CHAR: \"<-readlib ", 0), 0u) << lines[1];
  EXPECT_EQ(ask("member1;"), Requests{"RESULT: 7"});
}

}  // namespace
