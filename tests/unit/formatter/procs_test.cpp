// Procedures, their clauses, remember tables and statements on the character-cell device.
#include "formatter_fixture.h"
#include "kernel/parse/parse_dags.h"
#include "kernel/parse/parser.h"

namespace {

// Parses procedure source, lays it out as text 40 columns wide and compares whole rows, so a
// change in indentation or centring fails as surely as a wrong word. The shared settings start at
// verboseproc 2, which shows full bodies, and a test that needs another level changes them before
// it prints again. Two tests set DAG words by hand and pass the result straight to print2d.
class Procs : public FormatterTest {
 protected:
  void SetUp() override {
    FormatterTest::SetUp();
    settings.width = 40;
    settings.verboseproc = 2;
  }
  std::string show(const char* source) { return print2d(parse_string(source, 1), settings); }
};

TEST_F(Procs, ClausesBodyAndEndTakeLinesOfTheirOwn) {
  EXPECT_EQ(show("proc(x) local y; global G; y := x^2; G := y+1 end"),
            rows({"  proc(x)", "local y;", "global G;", "    y := x^2;",
                  "    G := y + 1", "end"}));
}

TEST_F(Procs, CopyrightBodiesAreElidedAtVerboseprocOne) {
  const char* source = "proc(x) option `Copyright 1997`; x end";
  settings.verboseproc = 1;
  EXPECT_EQ(show(source), rows({"           proc(x)  ...  end"}));
  settings.verboseproc = 2;
  EXPECT_EQ(show(source),
            rows({"  proc(x)", "option Copyright 1997;", "    x", "end"}));
}

TEST_F(Procs, RememberTableFollowsAtVerboseprocThree) {
  Dag proc = parse_string("proc(n) option remember; n end", 1);
  Dag table = hashtab_new(4);
  hashtab_add(I(1).ref, I(1).ref, table);
  // The table goes straight into the procedure's operand, so nothing has to be evaluated to fill
  // it. Its one entry maps 1 to 1 and prints as "# (1) = 1".
  proc.set_op(PROC_REMEMBER, table);
  std::string without = print2d(proc, settings);
  EXPECT_EQ(without.find('#'), std::string::npos);
  settings.verboseproc = 3;
  EXPECT_EQ(print2d(proc, settings),
            rows({"  proc(n)", "option remember;", "    n", "end",
                  "# (1) = 1"}));
}

// The short form is centred: "(x, y) -> x + y" takes 15 of 40 columns, and half of the remaining
// 25, rounded down, gives 12 leading blanks. A single parameter stands bare, while none or two are
// put in parentheses.
TEST_F(Procs, ArrowForms) {
  struct Case {
    const char* source;
    std::string expected;
  } cases[] = {
      {"x -> x^2", rows({"                      2", "                x -> x"})},
      {"(x, y) -> x + y", rows({"            (x, y) -> x + y"})},
      {"proc() option operator, arrow; 1 end", rows({"                () -> 1"})},
      // Without "arrow" the full display is used.
      {"proc(x) option operator; x end", rows({"  proc(x)", "option operator;", "    x", "end"})},
  };
  for (const Case& c : cases) EXPECT_EQ(show(c.source), c.expected) << c.source;
}

TEST_F(Procs, ParametersAndLocalsOutsideTheirProcedure) {
  struct Case {
    Word tag;
    std::int32_t index;
    const char* text;
  } cases[] = {
      {TAG_PARAM, 0, "nargs"}, {TAG_PARAM, -1, "args"}, {TAG_PARAM, -2, "procname"},
      {TAG_PARAM, 2, "args[2]"}, {TAG_LOCAL, 3, "LOC[3]"}, {TAG_LEXICAL, -4, "LEX[4]"},
  };
  for (const Case& c : cases) {
    Dag d = new_dag_untyped(2);
    // The 2 is the length in words, the header plus the index, and must agree with the size
    // allocated above.
    d.header() = c.tag | 2;
    d[1] = static_cast<Word>(c.index);
    std::string out = print2d(d, settings);
    EXPECT_NE(out.find(c.text), std::string::npos) << out;
  }
}

TEST_F(Procs, LoopsOmitDefaultPartsAndBreakAtTheirKeywords) {
  EXPECT_EQ(show("proc(n) local i; for i to 10 while true do n od end"),
            rows({"  proc(n)", "local i;", "    for i to 10 do n od", "end"}));
  // With its od the loop would end at column 34 of 40, yet od still moves to the next row, so
  // breaking starts before the full width is used.
  EXPECT_EQ(show("proc(n) local i; for i from 2 by 3 to n do i od end"),
            rows({"  proc(n)", "local i;", "    for i from 2 by 3 to n do i", "    od", "end"}));
  EXPECT_EQ(show("proc(n) local i; for i in n while i < n do i od end"),
            rows({"  proc(n)", "local i;", "    for i in n while i < n do i", "    od", "end"}));
  EXPECT_EQ(show("proc(x) if x < 0 then -x elif x = 0 then 0 else x fi end"),
            rows({"  proc(x)", "    if x < 0 then", "        -x", "    elif x = 0 then", "        0",
                  "    else", "        x", "    fi", "end"}));
}

}  // namespace
