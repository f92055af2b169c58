// Source files and .m files through the read and save statements, driven through the top level
// with a recording front end.
#include <fstream>
#include <sstream>

#include "kernel/files/files.h"
#include "kernel/files/source_reader.h"
#include "tests/unit/toplevel/frontend.h"

namespace {

// Boots the kernel for each test, then writes files into a temporary tree and reads them through
// ordinary read statements. What the tests compare is the list of requests the recording front end
// received, which ends in DONE when a statement has been handled.
class FilesTest : public TopLevelTest {
 protected:
  void SetUp() override {
    TopLevelTest::SetUp();
    boot();
  }
  void TearDown() override {
    // Echo is a global setting that some tests change, so it is put back for the next one.
    kernel_settings.echo = 1;
    // Whatever way a read ended, each input it opened must have been closed again.
    EXPECT_EQ(files_input_depth(), 0);
    TopLevelTest::TearDown();
  }

  std::string file(const std::string& name, const std::string& contents) { return tree_.file(name, contents); }
  std::string path(const std::string& name) { return tree_.path() + "/" + name; }
  Requests read(const std::string& p) { return run("read \"" + p + "\";"); }
  // A name that evaluates normally gives two requests, its result and DONE. Any other number is
  // returned as a text with the count, so a failed comparison shows what went wrong.
  std::string value(const std::string& name) {
    Requests r = run(name + ";");
    return r.size() == 2 ? r[0] : "<" + std::to_string(r.size()) + " requests>";
  }
};

// Binary mode keeps the bytes as written, which the .m comparisons and the exact newlines need.
std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string error(const std::string& text) { return "ERROR: " + text; }

TEST_F(FilesTest, StatementsOfAFileRunOneByOneWithResultsAfterSemicolons) {
  std::string p = file("a", "x := 2;\ny := x + 1:\n  # a comment line\nx * y;\n");
  // y ends in a colon and leaves no request, but the product 2*3 shows that it was assigned.
  EXPECT_EQ(read(p), (Requests{"RESULT: x := 2", "RESULT: 6", "DONE"}));
  EXPECT_EQ(value("y"), "RESULT: 3");
  // Read with a colon, nothing is shown.
  run("x := 0:");
  // x was set to 0 just before, so the value 2 below proves that the silent read did run.
  EXPECT_EQ(run("read \"" + p + "\":"), Requests{"DONE"});
  EXPECT_EQ(value("x"), "RESULT: 2");
}

TEST_F(FilesTest, AStatementMaySpanLines) {
  std::string p = file("span", "m := [1,\n  2,   # the middle\n  3];\nm2 := m[2];\n");
  // Neither the line breaks nor the comment inside the brackets ends the statement.
  EXPECT_EQ(read(p), (Requests{"RESULT: m := [1, 2, 3]", "RESULT: m2 := 2", "DONE"}));
}

TEST_F(FilesTest, SyntaxErrorOnLineThreeShowsLineAndCaretAndEndsTheRead) {
  std::string p = file("bad", "a := 1;\nb := 2;\nc := * 3; e := 5;\nd := 4;\n");
  Requests r = read(p);
  // The report comes in a fixed order: message, offending line, caret, then the file name. The
  // caret has five spaces before it because the star is at index 5 of "c := * 3".
  EXPECT_EQ(r, (Requests{"RESULT: a := 1", "RESULT: b := 2", error("on line 3, syntax error, `*` unexpected:"),
                         error("c := * 3; e := 5;"), error("     ^"), error("Error, while reading `" + p + "`"),
                         "DONE"}));
  EXPECT_EQ(fragment_text(error_lasterror_name.op(1)), "syntax error while reading file");
  EXPECT_EQ(value("d"), "RESULT: d");
  // The rest of the bad line is skipped: e is not assigned either way.
  EXPECT_EQ(value("e"), "RESULT: e");
}

TEST_F(FilesTest, ErrorBreakDecidesWhatEndsARead) {
  struct Case {
    int errorbreak;
    const char* text;
    bool read_to_the_end;
  };
  // At 0 even a syntax error lets the read go on, at 1 a syntax error ends it but a division by
  // zero does not, and at 2 both end it. Each text assigns z last, so z tells whether the end was
  // reached.
  for (Case c : {Case{0, "a := 1:\nb := := 2;\nz := 9:\n", true},
                 Case{1, "a := 1:\nb := := 2;\nz := 9:\n", false},
                 Case{1, "a := 1:\nb := 1/0:\nz := 9:\n", true},
                 Case{2, "a := 1:\nb := 1/0:\nz := 9:\n", false}}) {
    // Reset before each case, since a 9 left from the case before would look like a completed
    // read.
    run("z := 0:");
    kernel_settings.errorbreak = c.errorbreak;
    Requests r = read(file("eb", c.text));
    EXPECT_EQ(value("z"), c.read_to_the_end ? "RESULT: 9" : "RESULT: 0") << c.errorbreak << " " << c.text;
    // The line naming the file is the last one before DONE, hence the index size minus 2; the size
    // is tested first so that the index stays in range.
    bool reported = !r.empty() && r.size() >= 2 && r[r.size() - 2].find("while reading") != std::string::npos;
    EXPECT_EQ(reported, !c.read_to_the_end) << c.errorbreak << " " << c.text;
  }
}

TEST_F(FilesTest, ErrorsInsideAFileAreReportedStatementByStatement) {
  std::string p = file("errs", "1/0;\nq := 7;\n");
  // The error takes the place of the first statement's result, and the second statement still
  // runs.
  EXPECT_EQ(read(p), (Requests{error("Error, division by zero"), "RESULT: q := 7", "DONE"}));
}

TEST_F(FilesTest, EndOfInputInsideAStatement) {
  std::string p = file("open", "u := 1;\nv := (2 +\n");
  // No line or caret is shown here, as the statement ran out of input instead of meeting a wrong
  // token.
  EXPECT_EQ(read(p), (Requests{"RESULT: u := 1", error("on line 2, unexpected end of input"),
                               error("Error, while reading `" + p + "`"), "DONE"}));
}

TEST_F(FilesTest, LastLineWithoutNewlineStillEnds) {
  // The end of the file closes the last line, both for a file of one line and for one with a
  // complete line before it.
  EXPECT_EQ(read(file("nonl", "w := 11;")), (Requests{"RESULT: w := 11", "DONE"}));
  EXPECT_EQ(read(file("nonl2", "w := 12;\nw2 := 13;")), (Requests{"RESULT: w := 12", "RESULT: w2 := 13", "DONE"}));
}

TEST_F(FilesTest, StatementsSharingALineAndNestedReads) {
  std::string inner = file("inner", "i1 := 1;\ni2 := i1 + 1;\n");
  std::string outer = file("outer", "o1 := 5; read \"" + inner + "\"; o2 := o1 + i2;\n");
  // The inner results fall between those of the outer line, so the rest of that line survives the
  // nested read: o2 is 5 + 2.
  EXPECT_EQ(read(outer), (Requests{"RESULT: o1 := 5", "RESULT: i1 := 1", "RESULT: i2 := 2", "RESULT: o2 := 7",
                                   "DONE"}));
  EXPECT_EQ(files_input_depth(), 0);
}

TEST_F(FilesTest, FailureInANestedReadEndsTheEnclosingRead) {
  std::string inner = file("inner", "i := 1:\ni := ) 2;\n");
  std::string outer = file("outer", "read \"" + inner + "\":\nafter := 1:\n");
  Requests r = read(outer);
  // Fatal, because the checks below index back from the end.
  ASSERT_GE(r.size(), 3u);
  // The files are named from the inside out: the inner one, then the outer one, then DONE.
  EXPECT_EQ(r[r.size() - 3], error("Error, while reading `" + inner + "`"));
  EXPECT_EQ(r[r.size() - 2], error("Error, while reading `" + outer + "`"));
  EXPECT_EQ(value("after"), "RESULT: after");
}

TEST_F(FilesTest, AFileReadingItselfStopsAtTheFileLimit) {
  std::string p = path("self");
  // depth is raised before the file opens itself again, so it counts the reads that succeeded in
  // opening.
  file("self", "depth := depth + 1:\nread \"" + p + "\":\n");
  run("depth := 0:");
  Requests r = read(p);
  bool limit = false;
  // The message is searched for in the whole list because each enclosing read may add its own line
  // after it.
  for (const std::string& line : r) limit = limit || line == error("Error, too many files simultaneously open for reading");
  EXPECT_TRUE(limit);
  // 124 nested reads opened the file, and the next attempt was refused.
  EXPECT_EQ(value("depth"), "RESULT: 124");
  EXPECT_EQ(files_input_depth(), 0);
}

TEST_F(FilesTest, ByteOrderMarksAndEncodings) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  using namespace std::string_literals;
  // The s suffix keeps the zero bytes that a plain literal would cut off at. In \0001 the octal
  // escape ends after three digits, so it is a zero byte followed by the digit 1. The four files
  // hold the same statement: unmarked, with the UTF-8 mark, and in both byte orders of UTF-16.
  for (const Case& c : {Case{"plain", "k := 1;\n"s}, Case{"utf8", "\xEF\xBB\xBFk := 1;\n"s},
                        Case{"utf16le", "\xFF\xFEk\0 \0:\0=\0 \0001\0;\0\n\0"s},
                        Case{"utf16be", "\xFE\xFF\0k\0 \0:\0=\0 \0001\0;\0\n"s}}) {
    // Cleared so that each encoding has to assign k by itself.
    run("k := 0:");
    EXPECT_EQ(read(file(c.name, c.bytes)), (Requests{"RESULT: k := 1", "DONE"})) << c.name;
  }
}

TEST_F(FilesTest, FilesThatAreNotTextAreRefused) {
  using namespace std::string_literals;
  // The opening bytes decide: a zero byte, an FF without its FE, a UTF-8 mark missing its third
  // byte, and a lone byte above the ASCII range. None of them starts plain text or completes a
  // byte order mark.
  for (const std::string& bytes : {"\0x;\n"s, "\xFF\x00x;"s, "\xEF\xBBx;"s, "\x80x;\n"s}) {
    std::string p = file("binary", bytes);
    EXPECT_EQ(read(p), (Requests{error("Error, \"" + p + "\" is not a text file"), "DONE"}));
  }
  // An empty file is text with nothing in it.
  EXPECT_EQ(read(file("empty", "")), Requests{"DONE"});
}

TEST_F(FilesTest, ALineHoldingANulCharacterEndsTheRead) {
  using namespace std::string_literals;
  // The zero byte comes on the second line, so the file passes as text when opened and the fault
  // is reported against that line.
  std::string p = file("nul", "ok := 1;\nbad\0 := 2;\nnever := 3;\n"s);
  Requests r = read(p);
  ASSERT_GE(r.size(), 3u);
  EXPECT_EQ(r[0], "RESULT: ok := 1");
  EXPECT_EQ(r[1], error("on line 2, syntax error, invalid characters in input:"));
  EXPECT_EQ(r[r.size() - 2], error("Error, while reading `" + p + "`"));
  // The third line is not reached.
  EXPECT_EQ(value("never"), "RESULT: never");
}

TEST_F(FilesTest, NonAsciiInAUnicodeFileEndsTheRead) {
  using namespace std::string_literals;
  // The bytes 16 04 in little-endian order form the code 0416 in hexadecimal, which lies outside
  // ASCII.
  std::string p = file("wide", "\xFF\xFEn\0 \0:\0=\0 \0\x16\x04;\0\n\0"s);
  Requests r = read(p);
  ASSERT_GE(r.size(), 2u);
  EXPECT_EQ(r[0], error("on line 0, syntax error, non-ASCII character in Unicode file:"));
  EXPECT_EQ(r[r.size() - 2], error("Error, while reading `" + p + "`"));
}

TEST_F(FilesTest, AMissingFile) {
  std::string p = path("nowhere");
  EXPECT_EQ(read(p), (Requests{error("Error, unable to read `" + p + "`"), "DONE"}));
  // The start-up reads pass over a missing file in silence.
  EXPECT_EQ(read_source_file(p.c_str(), true, false), eval_predefined(PN_FAIL));
}

TEST_F(FilesTest, LongLinesAreReadInParts) {
  std::string sum = "long := 0";
  while (sum.size() < 200) sum += " + 1";
  std::string p = file("long", sum + ";\n");
  Requests r = read(p);
  // The text starts with the 9 characters "long := 0" and grows by 4 for each " + 1" until it has
  // at least 200. It stops at 201, so the sum is (201 - 9) / 4 = 48.
  std::string count = std::to_string((sum.size() - 9) / 4);
  EXPECT_EQ(r, (Requests{"RESULT: long := " + count, "DONE"}));
  // An error far into a long line shows the part kept in the buffer, with the caret in it.
  std::string bad = file("longbad", sum + " + * 1;\n");
  r = read(bad);
  ASSERT_GE(r.size(), 4u);
  EXPECT_EQ(r[0], error("on line 1, syntax error, `*` unexpected:"));
  // The source line is over 200 characters long, so a short report proves that just a part of it
  // is shown.
  EXPECT_LT(r[1].size(), 100u);
  EXPECT_NE(r[1].find("+ * 1;"), std::string::npos) << r[1];
  std::size_t caret = r[2].find('^');
  ASSERT_NE(caret, std::string::npos);
  // Both requests start with the same ERROR prefix, so a column in the caret line is valid as an
  // index into the text line.
  EXPECT_EQ(r[1][caret], '*') << r[1] << "\n" << r[2];
}

TEST_F(FilesTest, EchoShowsStatementAndCommentLines) {
  std::string p = file("echo", "# note\nt := 1:\n");
  kernel_settings.echo = 1;
  // At level 1 neither line is echoed.
  EXPECT_EQ(read(p), Requests{"DONE"});
  kernel_settings.echo = 2;
  // At level 2 the comment comes through unchanged and the statement gets a "> " in front.
  EXPECT_EQ(read(p), (Requests{"CHAR: \"# note\\n\"", "CHAR: \"> t := 1:\\n\"", "DONE"}));
}

TEST_F(FilesTest, CommentsContinueAfterABackslash) {
  std::string p = file("comments", "# one \\\nc1 := 1;\nc2 := 2;\n");
  // The backslash joins the next line to the comment, so c1 := 1 is swallowed and yields no
  // result.
  EXPECT_EQ(read(p), (Requests{"RESULT: c2 := 2", "DONE"}));
  EXPECT_EQ(value("c1"), "RESULT: c1");
}

TEST_F(FilesTest, ShellEscapeLinesRunAndAreNotParsed) {
  // The file is created by the command itself, so its presence tells whether the shell ran.
  std::string mark = path("ran");
  std::string p = file("shell", "!touch '" + mark + "'\nsh := 1;\n");
  EXPECT_EQ(read(p), (Requests{"CHAR: \"!\\n\"", "RESULT: sh := 1", "DONE"}));
  EXPECT_EQ(access(mark.c_str(), F_OK), 0);
}

TEST_F(FilesTest, ShellEscapesAreRefusedInRestrictedMode) {
  std::string mark = path("ran");
  std::string p = file("shell", "sa := 1:\n!touch '" + mark + "'\nsb := 2:\n");
  // The option -z turns on restricted mode and -i names a file to be read during start-up, so the
  // errors arrive among the boot requests.
  Requests r = boot({"-z", "-i", p});
  std::vector<std::string> expected = {error("on line 2, syntax error, system calls are disabled:"),
                                       error("!touch '" + mark + "'"), error("^"),
                                       error("Error, while reading `" + p + "`")};
  ASSERT_GE(r.size(), 7u);
  // The first three requests belong to the start-up; the four after them are the error report,
  // which is why at least seven are required above.
  EXPECT_EQ(std::vector<std::string>(r.begin() + 3, r.begin() + 7), expected);
  // The message alone would not prove it: the marker file must be absent as well.
  EXPECT_NE(access(mark.c_str(), F_OK), 0);
  EXPECT_EQ(value("sb"), "RESULT: sb");
}

TEST_F(FilesTest, BeforeStatementHookRunsForEachStatement) {
  // Static, so the lambda can count without a capture; it is set to zero separately because a
  // static keeps its value if the test is repeated in one process.
  static int calls = 0;
  calls = 0;
  set_file_statement_hook([] { ++calls; });
  read(file("hook", "h := 1:\nh := 2:\n"));
  // Removed at once, or statements of later reads would go on calling it.
  set_file_statement_hook(nullptr);
  EXPECT_EQ(calls, 3);  // two statements and the end of the file
}

TEST_F(FilesTest, SaveAsSourceAndReadBack) {
  std::string p = path("saved");
  run("sx := 3: sy := [1, sx, \"a b\"]: `odd name` := sx^2: sn := NULL:");
  EXPECT_EQ(run("save sx, sy, `odd name`, sn, \"" + p + "\";"), Requests{"DONE"});
  // Values are written as evaluated, so sx inside the list appears as 3. The name with a space
  // gets back quotes, and an assigned NULL is written out as a statement of its own.
  EXPECT_EQ(contents(p), "sx := 3;\nsy := [1, 3, \"a b\"];\n`odd name` := 9;\nsn := NULL;\n");
  // The old values are removed so that the answers below must come from the file.
  run("sx := 'sx': sy := 'sy': `odd name` := 0:");
  read(p);
  EXPECT_EQ(value("sy"), "RESULT: [1, 3, \"a b\"]");
  EXPECT_EQ(value("`odd name`"), "RESULT: 9");
}

TEST_F(FilesTest, SavedLinesNeverStartWithAShellEscapeOrCommentCharacter) {
  std::string p = path("hashes");
  // 300 characters do not fit on one output line, which forces the printer to break the string
  // where the next character is a #.
  run("hs := \"" + std::string(300, '#') + "\":");
  run("save hs, \"" + p + "\";");
  std::string text = contents(p);
  std::istringstream lines(text);
  std::string line;
  int continued = 0;
  while (std::getline(lines, line)) {
    EXPECT_NE(line[0], '#') << text;
    // The comparison counts as 1 or 0, so this adds up the lines that begin with an escaped #.
    continued += line.rfind("\\#", 0) == 0;
  }
  // Without a continued line the loop above would prove nothing.
  EXPECT_GT(continued, 0) << text;
  run("hs := 0:");
  read(p);
  // The length is again 300, so the escapes and line breaks added by save are dropped on reading.
  EXPECT_EQ(run("evalb(length(hs) = 300);"), (Requests{"RESULT: true", "DONE"}));
}

TEST_F(FilesTest, SaveReplacesTheFileOnlyWhenComplete) {
  std::string p = file("keep", "old := 1;\n");
  // A value too deep for the printer fails the save after the first name was written.
  Dag deep = make_integer(1);
  // Each pass puts the value into a list of one element, giving 20000 levels. The tree is built
  // directly, without going through the parser.
  for (int i = 0; i < 20000; ++i) deep = new_dag2(TAG_LIST, new_dag2(TAG_EXPSEQ, deep.ref).ref);
  // Operand 1 of a name is its assigned value, so this has the effect of an assignment.
  intern_name("deep").set_op(1, deep);
  run("k1 := 1:");
  Requests r = run("save k1, deep, \"" + p + "\";");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].rfind("ERROR: Error, ", 0), 0u);
  // k1 could be written without trouble, yet the old contents must stand because the save failed
  // later.
  EXPECT_EQ(contents(p), "old := 1;\n");
  intern_name("deep").set_op(1, Dag());
  // No temporary files are left beside it.
  EXPECT_EQ(std::system(("test -z \"$(ls '" + tree_.path() + "' | grep '^keep\\.')\"").c_str()), 0);
  // A directory that does not exist is reported as a failed save under the path as the user gave
  // it.
  EXPECT_EQ(run("save k1, \"" + path("no/such/dir/f") + "\";"),
            (Requests{error("Error, could not save into `" + path("no/such/dir/f") + "`"), "DONE"}));
}

TEST_F(FilesTest, SaveAsMFileAndReadBack) {
  std::string p = path("both.m");
  run("ma := 3: mb := ma*x^2 + 1:");
  // Operand 2 of a name is separate from its value; it is set here to check that an .m file
  // carries it too.
  intern_name("mb").set_op(2, intern_name("tagged"));
  // twice refers to the same list two times, and shared is saved as well, so the writer can refer
  // back to what it has already written.
  run("libname := \"saved\": shared := [x, y, z]: twice := [shared, shared]:");
  EXPECT_EQ(run("save ma, mb, libname, shared, twice, \"" + p + "\";"), Requests{"DONE"});
  std::string text = contents(p);
  EXPECT_EQ(text.substr(0, 5), "OVR5\n");
  EXPECT_EQ(text.back(), '\n');
  run("ma := 0: mb := 0: shared := 0: twice := 0:");
  // Cleared before the read, so that finding tagged in it afterwards proves the file restored it.
  intern_name("mb").set_op(2, NULL_DAG);
  // Differs from the saved value, which makes an overwritten libname visible.
  run(std::string("libname := \"") + tree_.path() + "\":");
  EXPECT_EQ(read(p), Requests{"DONE"});
  EXPECT_EQ(value("ma"), "RESULT: 3");
  EXPECT_EQ(value("mb"), "RESULT: 3*x^2+1");
  EXPECT_EQ(intern_name("mb").op(2), intern_name("tagged"));
  // Back references run across the objects of one file.
  EXPECT_EQ(value("twice"), "RESULT: [[x, y, z], [x, y, z]]");
  // A read cannot change libname, even from a file that holds it.
  EXPECT_EQ(value("libname"), "RESULT: \"" + tree_.path() + "\"");
}

TEST_F(FilesTest, DittoValuesSurviveAnMRead) {
  std::string p = path("d.m");
  run("dv := 1: save dv, \"" + p + "\";");
  // Leaves 200 in % as the value the read must not disturb.
  run("100: 200:");
  run("read \"" + p + "\":");
  EXPECT_EQ(value("%"), "RESULT: 200");
}

TEST_F(FilesTest, QuitInsideAFileStopsAndClosesIt) {
  std::string p = file("quits", "q1 := 1;\nquit;\nq2 := 2;\n");
  // The statement after quit gives no result, and the read statement still finishes with DONE.
  EXPECT_EQ(read(p), (Requests{"RESULT: q1 := 1", "STOP", "DONE"}));
  EXPECT_EQ(files_input_depth(), 0);
}

TEST_F(FilesTest, DamagedMFilesAreRefusedWithTheirErrors) {
  std::string wrong = file("wrong.m", "ABCDxyz");
  // The message quotes the first four characters, the place where a good file has its format mark.
  EXPECT_EQ(read(wrong), (Requests{error("Error, `" + wrong + "` is an incorrect or outdated .m file (ABCD)"),
                                   "DONE"}));
  std::string good = path("good.m");
  run("g := [1, 2, 3]: save g, \"" + good + "\";");
  std::string text = contents(good);
  // Dropping the last four characters cuts the file off inside its data.
  std::string cut = file("cut.m", text.substr(0, text.size() - 4));
  Requests r = read(cut);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].rfind("ERROR: Error, at offset ", 0), 0u) << r[0];
  EXPECT_NE(r[0].find("in `" + cut + "`, unexpected end of file"), std::string::npos) << r[0];
  // A comma in place of the final newline announces another object, which then does not follow.
  std::string comma = file("comma.m", text.substr(0, text.size() - 1) + ",\n");
  r = read(comma);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_NE(r[0].find("unexpected end of file"), std::string::npos) << r[0];
  // Version 4 files are read like version 5.
  std::string old = file("old.m", "OVR4" + text.substr(4));
  run("g := 0:");
  EXPECT_EQ(read(old), Requests{"DONE"});
  EXPECT_EQ(value("g"), "RESULT: [1, 2, 3]");
}

// A damaged file could assign a parameter reference at the top level (evaluating it crashed) or
// a loop with an absent operand (running it crashed), and the names read before the damage were
// assigned all the same.
TEST_F(FilesTest, DamagedMFileContextsAreRefusedAndAssignNothing) {
  std::string good = path("loop.m");
  run("f := proc(L) local s; for s in L do s od end: save f, \"" + good + "\";");
  std::string text = contents(good);
  std::string loop_head = "?&8$9$";  // FOR of five words: LOCAL 1 over PARAM 1
  // Checked first because the damage is made by replacing this exact text; if the encoding
  // changed, the test should say so here.
  ASSERT_NE(text.find(loop_head), std::string::npos) << text;
  std::string absent_variable = text;
  absent_variable.replace(text.find(loop_head), loop_head.size(), "?&G9$");
  struct Case {
    const char* name;
    std::string contents;
    const char* message;
  };
  const char* outside = "procedure reference outside a procedure in .m encoding";
  Case cases[] = {
      {"param.m", "OVR5\nI\"a9$G\n", outside},
      {"local.m", "OVR5\nI\"a8$G\n", outside},
      {"lexical.m", "OVR5\nI\"aT#G\n", outside},
      {"inlist.m", "OVR5\nI\"a7#9$G\n", outside},
      // The second object is damaged: the first, a = 2, is not assigned either.
      {"second.m", "OVR5\nI\"a\"\"#G,\nI\"b9$G\n", outside},
      {"absent.m", "OVR5\n" + absent_variable.substr(5), "invalid statement in .m encoding"},
  };
  for (const Case& c : cases) {
    // All three names get a known value before each file, so an assignment made ahead of the error
    // would show.
    run("a := 0: b := 0: f := 0:");
    std::string p = file(c.name, c.contents);
    Requests r = read(p);
    ASSERT_EQ(r.size(), 2u) << c.name;
    // The search skips the offset in front, which differs from file to file.
    EXPECT_NE(r[0].find("in `" + p + "`, " + c.message), std::string::npos) << c.name << ": " << r[0];
    EXPECT_EQ(value("a"), "RESULT: 0") << c.name;
    EXPECT_EQ(value("b"), "RESULT: 0") << c.name;
    EXPECT_EQ(value("f"), "RESULT: 0") << c.name;
  }
  // The undamaged file must still load, which shows that the refusals come from the damage and not
  // from loops or parameters as such.
  EXPECT_EQ(read(good), Requests{"DONE"});
  // The loop runs over the list and its last value, 2, is the result of the call.
  EXPECT_EQ(value("f([1, 2])"), "RESULT: 2");
}

TEST_F(FilesTest, SavingNothingToAnMFileWritesTheEmptySequence) {
  std::string p = path("none.m");
  // Called directly with an empty sequence, so the file is written with no name in it.
  save_m_file(p.c_str(), NULL_DAG);
  std::string text = contents(p);
  EXPECT_EQ(text.substr(0, 5), "OVR5\n");
  // Reading it back assigns nothing and raises no error.
  EXPECT_EQ(read(p), Requests{"DONE"});
}

TEST_F(FilesTest, QualifiedPaths) {
  char here[1024];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  // A relative path is placed under the current directory.
  EXPECT_EQ(std::string(qualify_path("plain")), std::string(here) + "/plain");
  std::string dir = tree_.dir("q/r");
  // The path leaves r and enters it again, so it must reduce to f in the same directory. The
  // expected side is resolved as well, so the check does not depend on how the temporary directory
  // is reached.
  EXPECT_EQ(std::string(qualify_path((dir + "/../r/f").c_str())), std::string(qualify_directory(dir.c_str())) + "/f");
  EXPECT_EQ(std::string(qualify_path("/etc_nothing")), "/etc_nothing");
  char now[1024];
  ASSERT_NE(getcwd(now, sizeof now), nullptr);
  // Resolving paths must leave the working directory of the process as it was, since later
  // relative paths depend on it.
  EXPECT_STREQ(now, here);
}

}  // namespace
