// Library loading through a started kernel: plain .m files and archive members in the
// directories of libname, names that would leave the library, the missing-names list, the
// system-function and extension calls, and the readlib built-in.
#include <fcntl.h>
#include <unistd.h>

#include "kernel/files/files.h"
#include "kernel/io/archive.h"
#include "kernel/library/library.h"
#include "kernel/proc/calls.h"
#include "kernel/simpl/simplify.h"
#include "tests/unit/toplevel/frontend.h"

namespace {

class LibraryTest : public TopLevelTest {
 protected:
  void SetUp() override {
    TopLevelTest::SetUp();
    boot_installed();
    library_missing_names_clear();
    lib_ = tree_.dir("lib");
    other_ = tree_.dir("other");
    use_path({lib_});
  }
  void TearDown() override {
    archive_close_all();
    TopLevelTest::TearDown();
  }

  void use_path(const std::vector<std::string>& dirs) {
    std::string value;
    for (const std::string& d : dirs) value += (value.empty() ? "\"" : ", \"") + d + "\"";
    run("libname := " + value + ":");
  }
  // An empty archive in a directory.
  void make_archive(const std::string& dir) {
    int fd = ::open((dir + "/orvex.ind").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 8 * 4096), 0);
    ::close(fd);
    fd = ::open((dir + "/orvex.lib").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  // Assigns the name, saves it into the .m path and unassigns it again.
  void save_as(const std::string& name, const std::string& value, const std::string& path) {
    Requests r = ask("`" + name + "` := " + value + ": save `" + name + "`, \"" + path + "\": `" + name +
                     "` := '`" + name + "`':");
    EXPECT_EQ(r, Requests{}) << path;
  }
  std::string value_of(const std::string& name) {
    Requests r = ask("`" + name + "`;");
    return r.empty() ? "<none>" : r[0];
  }
  bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

  std::string lib_, other_;
};

TEST_F(LibraryTest, PlainMemberFileIsReadOnce) {
  save_as("f", "proc(x) x + 1 end", lib_ + "/f.m");
  Dag f = readlib_load("", "f");
  ASSERT_TRUE(f);
  EXPECT_STREQ(names_symbol_text(f), "f");
  EXPECT_EQ(value_of("f"), "RESULT: f");
  EXPECT_EQ(ask("f(2);")[0], "RESULT: 3");
  // Assigned now: the file is not read again.
  ::unlink((lib_ + "/f.m").c_str());
  EXPECT_EQ(readlib_load("", "f"), f);
}

TEST_F(LibraryTest, ArchiveMemberIsFoundWhenThereIsNoPlainFile) {
  make_archive(lib_);
  save_as("g", "7", lib_ + "/g.m");
  EXPECT_FALSE(exists(lib_ + "/g.m"));  // the save went into the archive
  Dag g = readlib_load("", "g");
  ASSERT_TRUE(g);
  EXPECT_EQ(value_of("g"), "RESULT: 7");
}

TEST_F(LibraryTest, PlainFileWinsOverTheArchiveMemberAndDirectoriesGoInOrder) {
  make_archive(lib_);
  save_as("h", "1", lib_ + "/h.m");
  save_as("h", "2", other_ + "/h.m");
  ASSERT_EQ(std::system(("cp '" + other_ + "/h.m' '" + lib_ + "/h.m'").c_str()), 0);
  save_as("h", "3", other_ + "/h.m");
  use_path({lib_, other_});
  ASSERT_TRUE(readlib_load("", "h"));
  EXPECT_EQ(value_of("h"), "RESULT: 2");
  // The second directory is reached when the first has nothing.
  save_as("k", "4", other_ + "/k.m");
  ASSERT_TRUE(readlib_load("", "k"));
  EXPECT_EQ(value_of("k"), "RESULT: 4");
}

TEST_F(LibraryTest, PrefixedNamesLiveInSubdirectories) {
  tree_.dir("lib/t");
  save_as("t/add", "proc(a, b) a + b end", lib_ + "/t/add.m");
  Dag args = simpl_simplify(new_dag3(TAG_EXPSEQ, make_integer(2).ref, make_integer(3).ref));
  EXPECT_EQ(linear_text(call_system_function("t/", "add", args)), "5");
}

TEST_F(LibraryTest, NamesLeavingTheLibraryAreRefusedAsNotFound) {
  for (auto [name, refused] : {std::pair{"..", true}, {"../x", true}, {"a/../x", true}, {"a/..", true},
                               {"/x", true}, {"..x", false}, {"a..b/c", false}, {"x/y", false}, {"x", false}}) {
    EXPECT_EQ(library_name_refused(name), refused) << name;
  }
  // Files that the refused names would reach exist, and are still not read.
  tree_.dir("lib/sub");
  save_as("esc", "1", tree_.path() + "/esc.m");
  use_path({lib_ + "/sub"});
  EXPECT_FALSE(readlib_load("../../", "esc"));
  std::string absolute = tree_.path() + "/esc";
  EXPECT_FALSE(readlib_load("", absolute.c_str()));
  EXPECT_EQ(value_of("esc"), "RESULT: esc");
  EXPECT_EQ(readlib_builtin(intern_name("../../esc"), name_value(intern_name("libname"))), 0);
  EXPECT_EQ(value_of("esc"), "RESULT: esc");
}

TEST_F(LibraryTest, MissingNamesAreNotSearchedAgain) {
  EXPECT_FALSE(readlib_load("", "later"));
  ASSERT_EQ(library_missing_names_count(), 1u);
  EXPECT_STREQ(names_symbol_text(library_missing_name(0)), "later");
  save_as("later", "5", lib_ + "/later.m");
  EXPECT_FALSE(readlib_load("", "later"));
  EXPECT_EQ(value_of("later"), "RESULT: later");
  // Too long a name is not looked for at all.
  std::string long_name(127, 'a');
  EXPECT_FALSE(readlib_load("", long_name.c_str()));
  EXPECT_EQ(library_missing_names_count(), 1u);
}

TEST_F(LibraryTest, MissingNamesListKeepsTheNewestNinetyNine) {
  for (int i = 0; i < 120; ++i) EXPECT_FALSE(readlib_load("nope", std::to_string(i).c_str()));
  ASSERT_EQ(library_missing_names_count(), MISSING_NAMES_MAX);
  EXPECT_STREQ(names_symbol_text(library_missing_name(0)), "nope119");
  EXPECT_STREQ(names_symbol_text(library_missing_name(98)), "nope21");
  // A miss of a listed name moves it to the front, with no second entry.
  readlib_builtin(intern_name("nope50"), name_value(intern_name("libname")));
  EXPECT_EQ(readlib_builtin(intern_name("nope50"), name_value(intern_name("libname"))), 0);
  // Listed: answered at once, without a search.
  EXPECT_STREQ(names_symbol_text(library_missing_name(0)), "nope119");
  readlib_load("nope", "21");
  EXPECT_STREQ(names_symbol_text(library_missing_name(0)), "nope119");
  EXPECT_FALSE(readlib_load("", "fresh"));
  EXPECT_STREQ(names_symbol_text(library_missing_name(0)), "fresh");
  EXPECT_STREQ(names_symbol_text(library_missing_name(1)), "nope119");
  EXPECT_EQ(library_missing_names_count(), MISSING_NAMES_MAX);
  // The listed names survive a collection.
  collect_garbage();
  EXPECT_STREQ(names_symbol_text(library_missing_name(1)), "nope119");
}

TEST_F(LibraryTest, MissingSystemFunctionIsAnError) {
  FrameScope scope;
  try {
    call_system_function("simpl/", "nothing", NULL_DAG);
    FAIL() << "a missing system function was called";
  } catch (const KernelUnwind& u) {
    EXPECT_EQ(u.code, UNWIND_ERROR);
    EXPECT_EQ(fragment_text(error_lasterror_name.op(1)), "simpl/nothing: missing system function");
  }
}

// A relation in a sum goes to simpl/relopsum as its term and coefficient pairs, an applied
// expression to evalapply with the argument list.
TEST_F(LibraryTest, SimplifierAndEvaluatorHandCasesToLibraryProcedures) {
  tree_.dir("lib/simpl");
  save_as("simpl/relopsum", "proc() [args] end", lib_ + "/simpl/relopsum.m");
  save_as("evalapply", "proc(f, l) [f, l] end", lib_ + "/evalapply.m");
  EXPECT_EQ(ask("(a = b) + 2*x;"), (Requests{"RESULT: [a = b, 1, 2*x, 1]"}));
  EXPECT_EQ(ask("(a + b)(x);"), (Requests{"RESULT: [a+b, [x]]"}));
  EXPECT_EQ(ask("[p, q](2, 3);"), (Requests{"RESULT: [[p, q], [2, 3]]"}));
}

TEST_F(LibraryTest, ExtensionCallsFindTheProcedureOrAnswerNull) {
  tree_.dir("lib/ext");
  save_as("ext/sq", "proc(x) [procname, x^2] end", lib_ + "/ext/sq.m");
  Dag args = simpl_simplify(new_dag2(TAG_EXPSEQ, make_integer(3).ref));
  EXPECT_EQ(linear_text(call_extension("ext/", intern_name("sq"), args)), "[`ext/sq`, 9]");
  Dag indexed = new_dag3(TAG_TABLEREF, intern_name("sq").ref,
                         simpl_simplify(new_dag2(TAG_EXPSEQ, make_integer(1).ref)).ref);
  EXPECT_EQ(linear_text(call_extension("ext/", indexed, args)), "[`ext/sq`[1], 9]");
  EXPECT_FALSE(call_extension("ext/", intern_name("cube"), args));
  // A name whose value is no procedure is no extension.
  save_as("ext/num", "12", lib_ + "/ext/num.m");
  EXPECT_FALSE(call_extension("ext/", intern_name("num"), args));
  FrameScope scope;
  try {
    call_extension("ext/", make_integer(4), args);
    FAIL() << "an extension of a number was looked for";
  } catch (const KernelUnwind& u) {
    EXPECT_EQ(fragment_text(error_lasterror_name.op(1)), "name expected for external function");
  }
}

TEST_F(LibraryTest, ReadlibBuiltin) {
  save_as("r", "proc() 11 end", lib_ + "/r.m");
  EXPECT_EQ(ask("readlib(r)();"), (Requests{"RESULT: 11"}));
  // Remembered: the file is not needed again, and the value comes back after an unassignment.
  ::unlink((lib_ + "/r.m").c_str());
  EXPECT_EQ(ask("r := 'r': readlib(r)();"), (Requests{"RESULT: 11"}));
  EXPECT_EQ(ask("readlib(absent);"), (Requests{"ERROR: Error, could not find `absent` in the library"}));
  std::string a = tree_.file("a.txt", "x1 := 1:\n"), b = tree_.file("b.txt", "x2 := 2:\n");
  EXPECT_EQ(ask("readlib(s, \"" + a + "\", \"" + b + "\");"),
            (Requests{"ERROR: Error, ineffective readlib of `s`"}));
  EXPECT_EQ(ask("readlib(s, \"" + tree_.path() + "/none1\", \"" + tree_.path() + "/none2\");"),
            (Requests{"ERROR: Error, could not find `s`"}));
  std::string c = tree_.file("c.txt", "s := 33:\n");
  EXPECT_EQ(ask("readlib(s, \"" + tree_.path() + "/none1\", \"" + c + "\");"), (Requests{"RESULT: 33"}));
  EXPECT_EQ(ask("libname := 3: readlib(q);"), (Requests{"WARN: 2, invalid libname value", "ERROR: Error, libname assigned improperly"}));
}

}  // namespace
