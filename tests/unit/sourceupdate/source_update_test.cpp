// The source-update engine over one table of old text, updated text, reports and failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/core/errors.h"
#include "worksheet/app/kernel_support.h"
#include "worksheet/files/source_update.h"

namespace {

// These tests run the source-update engine on short pieces of program text and compare three
// results: the text left in the buffer, the messages reported on the way, and the error that
// stopped the run, if one did. Each run gets its own buffer and its own report list, while the
// error text passes through this shared string, because the error hook takes only a message and
// has no user pointer. The kernel and its arena are set up once for the suite, before the first
// run.
std::string raised;
void keep_message(const char* message) { raised = message; }

// The engine hands back the user pointer it was given, here the run's report vector. Appending
// keeps the order of the reports, which the table compares as well as their text.
void keep_report(void* user, long, const char* message) {
  static_cast<std::vector<std::string>*>(user)->push_back(message);
}

struct Update {
  std::string text;
  std::vector<std::string> reports;
  std::string error;  // empty when the update completed
};

// The engine edits in place, so the source is copied into a buffer of capacity + 1 characters, the
// unused part filled with NULs. The capacity passed on leaves out that last character.
Update run_update(const std::string& source, long capacity = 4096) {
  std::string buffer = source;
  buffer.resize(static_cast<std::size_t>(capacity) + 1, '\0');
  Update result;
  // Cleared before each run so that a message from an earlier failure cannot be taken for this
  // run's.
  raised.clear();
  {
    ErrorHookScope hook(keep_message);
    try {
      update_source_text(buffer.data(), capacity, keep_report, &result.reports);
    } catch (const KernelUnwind&) {
      // An unwind is an expected outcome here: it becomes the run's error text, and the buffer is
      // still read below, so cases can check what a failed update left behind.
      result.error = raised;
    }
  }
  // Reading it as a C string drops the NUL padding, so the result holds just the updated text.
  result.text = buffer.c_str();
  // Reached after failed runs as well as completed ones, since the unwind has already been caught.
  ws_reset_names();
  return result;
}

class SourceUpdate : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ws_kernel_init();
    ws_dag_arena_init();
  }
};

struct Case {
  const char* name;
  const char* source;
  const char* updated;
  std::vector<std::string> reports;
  const char* error;
};

// Shared by the table and the capacity test, which computes the room needed from its length. The
// expected text in the table spells the message out again, so both must change together.
const char* const readline_changed = "`readline` now returns a string";

TEST_F(SourceUpdate, TheTableOfChanges) {
  // A replacement edits the text in place, while a warning adds a line above the line it concerns;
  // both are reported. A row may expect both, as with maxorder, whose replacement is reported
  // before its warning. Dittos depend on their number: one becomes %, two become %%, and four stay
  // as they are. Rows with an error also fix the text left behind: "x := rgf_seq(a) +" fails as
  // incomplete, yet keeps the renamed ratseq.
  const Case cases[] = {
      {"renamed", "x := rgf_seq(a);", "x := ratseq(a);",
       {"`rgf_seq` has been replaced by `ratseq`"}, ""},
      {"warned above its line", "y := 1;\ns := readline(f);",
       "y := 1;\n### WARNING: `readline` now returns a string\ns := readline(f);",
       {readline_changed}, ""},
      {"not followed by (", "readline;", "readline;", {}, ""},
      {"ditto", "a := \"+1;", "a := %+1;", {"`\"` has been replaced by `%`"}, ""},
      {"ditto before a name", "a := \"mod 3;", "a := % mod 3;",
       {"`\"` has been replaced by `%`"}, ""},
      {"double ditto", "a := \"\";", "a := %%;", {"`\"\"` has been replaced by `%%`"}, ""},
      {"four quotes", "a := \"\"\"\";", "a := \"\"\"\";", {}, ""},
      {"renamed, then warned", "d := maxorder(y);",
       "### WARNING: maxorder has been split into numtheory[integral_basis] and "
       "algcurves[integral_basis]\nd := integral_basis(y);",
       {"`maxorder` has been replaced by `integral_basis`",
        "maxorder has been split into numtheory[integral_basis] and algcurves[integral_basis]"},
       ""},
      {"quoted operator", "`<`(a,b);",
       "### WARNING: < is now a function and care needs to be taken when it is used in structured "
       "types\n`<`(a,b);",
       {"< is now a function and care needs to be taken when it is used in structured types"}, ""},
      {"comment and command lines", "# rgf_seq(a)\n! rgf_seq(a);\n? readline(f)\n",
       "# rgf_seq(a)\n! rgf_seq(a);\n? readline(f)\n", {}, ""},
      {"a blank before !", " x := 1; ! y", " x := 1; ! y", {}, "on line 1, `!` unexpected"},
      {"single-colon type", "f := proc(x:integer) x end;", "f := proc(x::integer) x end;",
       {"`:` has been replaced by `::`"}, ""},
      {"implicit local, warned once", "f := proc() y := 1; y := 2 end;",
       "### WARNING: `y` is implicitly declared local\nf := proc() y := 1; y := 2 end;",
       {"`y` is implicitly declared local"}, ""},
      {"special globals are not locals", "f := proc() Digits := 20; _EnvX := 1 end;",
       "f := proc() Digits := 20; _EnvX := 1 end;", {}, ""},
      {"lexical parameter", "g := proc(a) proc() a end end;",
       "### WARNING: `a` is a lexically scoped parameter\ng := proc(a) proc() a end end;",
       {"`a` is a lexically scoped parameter"}, ""},
      {"lexical local", "g := proc() local t; proc() t*t end end;",
       "### WARNING: `t` is a lexically scoped local\ng := proc() local t; proc() t*t end end;",
       {"`t` is a lexically scoped local"}, ""},
      {"lexical global", "g := proc() global G; proc() G end end;",
       "### WARNING: `G` is a lexically scoped global\ng := proc() global G; proc() G end end;",
       {"`G` is a lexically scoped global"}, ""},
      {"type string", "type(x, string);",
       "### WARNING: semantics of type `string` have changed\ntype(x, string);",
       {"semantics of type `string` have changed"}, ""},
      {"degree", "degree(p, x);",
       "### WARNING: degree(0,x) now returns -infinity\ndegree(p, x);",
       {"degree(0,x) now returns -infinity"}, ""},
      {"incomplete statement keeps the word pass", "x := rgf_seq(a) +", "x := ratseq(a) +",
       {"`rgf_seq` has been replaced by `ratseq`"}, "unexpected end of input"},
      {"syntax error on its line", "x := 1;\ny := := 2;\n", "x := 1;\ny := := 2;\n", {},
       "on line 2, `:=` unexpected"},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message, and the EXPECT checks below let the remaining rows run
    // after a mismatch.
    SCOPED_TRACE(c.name);
    Update u = run_update(c.source);
    EXPECT_EQ(u.text, c.updated);
    EXPECT_EQ(u.reports, c.reports);
    EXPECT_EQ(u.error, c.error);
  }
}

TEST_F(SourceUpdate, DefineGetsBothWarningLines) {
  Update u = run_update("define(f, a);");
  const std::string usage = "### WARNING: usage of `define` has changed\n";
  const std::string rewritten =
      "### WARNING: the define command has been completely rewritten and is incompatible with "
      "the old one;  see the help page for details\n";
  // The total length together with the two searches shows that each line occurs once and nothing
  // else was added, without fixing which of the two comes first.
  EXPECT_EQ(u.text.size(), usage.size() + rewritten.size() + std::string("define(f, a);").size());
  EXPECT_NE(u.text.find(usage), std::string::npos);
  EXPECT_NE(u.text.find(rewritten), std::string::npos);
  EXPECT_EQ(u.text.substr(usage.size() + rewritten.size()), "define(f, a);");
  EXPECT_EQ(u.reports.size(), 2u);
  EXPECT_EQ(u.error, "");
}

TEST_F(SourceUpdate, AReplacementNeedsRoomBelowTheCapacity) {
  const std::string source = "s := readline(f);";
  // The length of the finished text: 17 characters of source, 13 of prefix, 31 of message and 1
  // newline make 62. A capacity of 62 is refused and 63 is enough, so the result must stay
  // strictly below the capacity. The refused run leaves the source unchanged and reports nothing.
  const long needed = static_cast<long>(source.size() + std::string("### WARNING: ").size() +
                                        std::string(readline_changed).size() + 1);
  Update refused = run_update(source, needed);
  EXPECT_EQ(refused.text, source);
  EXPECT_EQ(refused.error, "out of space to perform replacement");
  EXPECT_TRUE(refused.reports.empty());
  Update done = run_update(source, needed + 1);
  EXPECT_EQ(done.error, "");
  EXPECT_EQ(done.reports, std::vector<std::string>{readline_changed});
}

TEST_F(SourceUpdate, ALongMessageIsNotCut) {
  // A name past the 256 characters of the old warning line still warns in full.
  const std::string name(300, 'v');
  Update u = run_update("g := proc() local " + name + "; proc() " + name + " end end;");
  const std::string message = "`" + name + "` is a lexically scoped local";
  ASSERT_EQ(u.reports, std::vector<std::string>{message});
  // Searching backwards from position 0 can match only at the start, so this tests the prefix: the
  // warning line with the whole 300-character name, then the untouched statement.
  EXPECT_EQ(u.text.rfind("### WARNING: " + message + "\ng := proc()", 0), 0u);
}

}  // namespace
