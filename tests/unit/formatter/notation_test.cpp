// Calls, calculus notation and tabular displays on the character-cell device, over DAGs built
// directly (the kernel cannot make most of them yet).
#include <algorithm>
#include <sstream>

#include "formatter/layout.h"
#include "formatter_fixture.h"

namespace {

// Lays out calls, derivatives, sums, limits, matrices and piecewise displays on a 40-column
// character screen and compares the pictures row by row. The tests build DAGs with the small
// helpers, put them into a table of cases and hand it to check_all, which runs each through
// shown(). That method strips the common margin, so the expected rows do not depend on centring.
// Many cases come in pairs: one DAG that gets the special notation and a near miss that falls back
// to an ordinary call.
class Notation : public FormatterTest {
 protected:
  void SetUp() override {
    FormatterTest::SetUp();
    settings.width = 40;
  }

 public:
  // The output with the common left margin removed, so layouts read as they look.
  std::string shown(Dag dag) {
    std::istringstream in(print2d(dag, settings));
    std::vector<std::string> lines;
    std::size_t margin = std::string::npos;
    for (std::string line; std::getline(in, line);) {
      lines.push_back(line);
      std::size_t first = line.find_first_not_of(' ');
      if (first != std::string::npos) margin = std::min(margin, first);
    }
    std::string out;
    // The margin is the smallest indentation among the rows with visible text. For f(x, y^2) the
    // base row starts at column 16 and the exponent at 22, so the exponent keeps 6 blanks. A row
    // no longer than the margin becomes empty, because substr may not start beyond its end.
    for (const std::string& line : lines) out += (line.size() > margin ? line.substr(margin) : "") + "\n";
    return out;
  }
};

Dag seq(std::initializer_list<Dag> items) { return make(TAG_EXPSEQ, items); }
Dag call(const char* name, std::initializer_list<Dag> args) {
  return make(TAG_FUNCTION, {N(name), seq(args)});
}
Dag list(std::initializer_list<Dag> items) { return make(TAG_LIST, {seq(items)}); }
Dag eq(Dag a, Dag b) { return make(TAG_EQUATION, {a, b}); }
Dag range(Dag a, Dag b) { return make(TAG_RANGE, {a, b}); }
Dag power(Dag a, Dag b) { return make(TAG_POWER, {a, b}); }

struct Case {
  const char* what;
  Dag dag;
  // A string and not a pointer, since rows() returns a temporary whose characters would be gone
  // after the initialisation.
  std::string expected;
};

void check_all(Notation* test, const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(test->shown(c.dag), c.expected) << c.what;
}

TEST(SpecialFunctions, EveryNameIsFoundByTheBinarySearch) {
  // The loop ends at the null entry past the table, and each name has to lead back to its own
  // index.
  for (int i = 0; const FmtSpecialEntry* entry = fmt_special_entry(i); ++i)
    EXPECT_EQ(fmt_find_special(entry->name), i) << entry->name;
  // The table has exactly 32 entries, at indices 0 to 31; adding a name means changing these
  // numbers.
  EXPECT_EQ(fmt_special_entry(31) != nullptr && fmt_special_entry(32) == nullptr, true);
  // The misses include a name differing only in case and one that extends a known name, neither of
  // which may match.
  for (const char* name : {"", "&foo", "Abs", "sqrtx", "zeta"}) EXPECT_EQ(fmt_find_special(name), -1) << name;
}

// The number of arguments decides the notation: minus with two is written infix, with three as a
// call. The count of a repeated composition is raised in parentheses, which sets it apart from a
// power.
TEST_F(Notation, CallsAndWordOperators) {
  Dag x = N("x");
  check_all(this, {
      {"arguments in 2-D", call("f", {x, power(N("y"), I(2))}), rows({"      2", "f(x, y )"})},
      {"index in brackets", make(TAG_TABLEREF, {N("a"), seq({N("i")})}), rows({"a[i]"})},
      {"empty index", make(TAG_TABLEREF, {N("a"), seq({})}), rows({"a[]"})},
      {"callee parenthesised", make(TAG_FUNCTION, {SUM_({N("a"), I(1), N("b"), I(1)}), seq({x})}),
       rows({"(a + b)(x)"})},
      {"infix word", call("minus", {N("a"), N("b")}), rows({"a minus b"})},
      {"infix needs two", call("minus", {N("a"), N("b"), N("c")}), rows({"minus(a, b, c)"})},
      {"neutral operator", call("&foo", {N("a"), N("b")}), rows({"a &foo b"})},
      {"neutral needs two", call("&foo", {N("a")}), rows({"&foo(a)"})},
      {"factorial", call("factorial", {SUM_({N("n"), I(1), I(1), I(1)})}), rows({"(n + 1)!"})},
      {"composition", call("@", {N("f"), N("g")}), rows({"f@g"})},
      {"repeated composition", call("@@", {N("f"), I(3)}), rows({" (3)", "f"})},
      {"absolute value", call("abs", {x}), rows({"| x |"})},
      {"exp stays a call", call("exp", {x}), rows({"exp(x)"})},
      {"conjugate", call("conjugate", {x}), rows({"_", "x"})},
      {"angle brackets", call("anglebracket", {N("a"), N("b")}), rows({"< a, b >"})},
  });
}

TEST_F(Notation, Derivatives) {
  Dag x = N("x"), y = N("y");
  Dag fx = call("f", {x});
  // Three separate x arguments and x$3 must give the same picture, so both cases share it.
  std::string third = rows({" 3", "d", "--- f(x)", "  3", "dx"});
  // The order above the bar is the total number of differentiations, nested calls included, and
  // the variable applied last is written first. A symbolic count or a non-name such as 2 leaves
  // the plain call.
  check_all(this, {
      {"first order", call("diff", {fx, x}), rows({"d", "-- f(x)", "dx"})},
      {"repeated variable", call("diff", {fx, x, x, x}), third},
      {"x$3", call("diff", {fx, call("$", {x, I(3)})}), third},
      {"two variables, last first", call("diff", {call("f", {x, y}), x, y}),
       rows({"  2", " d", "----- f(x, y)", "dy dx"})},
      {"nested calls collect", call("diff", {call("diff", {fx, x}), y}),
       rows({"  2", " d", "----- f(x)", "dy dx"})},
      {"symbolic count declines", call("diff", {fx, call("$", {x, N("n")})}),
       rows({"diff(f(x), x $ n)"})},
      {"no variable declines", call("diff", {fx, I(2)}), rows({"diff(f(x), 2)"})},
  });
}

// The body stands on the middle row of the five-row sign, and a sum as body gets parentheses. For
// limits, lim is centred over the text below: "x -> 0-" is 7 wide, so it starts after (7 - 3) / 2
// = 2 blanks.
TEST_F(Notation, BigOperatorsAndLimits) {
  Dag k = N("k"), x = N("x");
  check_all(this, {
      {"sum with a name below", call("sum", {make(TAG_TABLEREF, {N("a"), seq({k})}), k}),
       rows({"-----", " \\", "  )   a[k]", " /", "-----", "  k"})},
      {"summand that is a sum", call("sum", {SUM_({N("a"), I(1), N("b"), I(1)}), eq(k, range(I(1), N("n")))}),
       rows({"  n", "-----", " \\", "  )   (a + b)", " /", "-----", "k = 1"})},
      {"limit from the left", call("Limit", {call("f", {x}), eq(x, I(0)), N("left")}),
       rows({"  lim    f(x)", "x -> 0-"})},
      {"other direction", call("limit", {call("f", {x}), eq(x, I(0)), N("real")}),
       rows({"    lim      f(x)", "x -> 0,real"})},
      {"limit needs an equation", call("limit", {x, x}), rows({"limit(x, x)"})},
      {"eval bar", call("eval", {call("f", {x}), list({eq(x, I(1))})}), rows({"f(x)|", "    |x = 1"})},
  });
}

TEST_F(Notation, Matrices) {
  Dag integers = call("MATRIX", {list({list({I(1), I(2)}), list({I(3), I(44)})})});
  // The other way to write a matrix: a list whose second operand is the name of the display.
  Dag names = make(TAG_LIST, {seq({list({N("a"), N("bbb")}), list({I(1), I(2)})}), N("matrix")});
  // Columns are four blanks apart. An all-integer column is right-aligned, while one that also
  // holds a name is centred, which puts the 2 under the middle b. Rows of unequal length are shown
  // as a plain call.
  check_all(this, {
      {"integers right-aligned", integers, rows({"[1     2]", "[       ]", "[3    44]"})},
      {"names centred", names, rows({"[a    bbb]", "[        ]", "[1     2 ]"})},
      {"ragged rows decline", call("matrix", {list({list({I(1)}), list({I(1), I(2)})})}),
       rows({"matrix([[1], [1, 2]])"})},
  });
  Dag wide = call("matrix", {list({list({N("alpha"), N("beta"), N("gamma")}), list({I(1), I(2), I(3)})})});
  // At 36 columns commas replace the wide gaps, but the bracketed grid stays. At 30 the rows
  // become separate broken lines, the second indented and with brackets of its own.
  settings.width = 36;
  EXPECT_EQ(shown(wide), rows({"[alpha , beta , gamma]", "[                    ]",
                               "[1 ,       2 ,      3]"}));
  settings.width = 30;
  EXPECT_EQ(shown(wide), rows({"[alpha , beta , gamma]", "", "      [1 , 2 , 3]"}));
}

TEST_F(Notation, VectorsAndPiecewise) {
  Dag x = N("x");
  // A range as a condition reads 0 < x <= 1: a bare end is open, and CLOSED marks the end that is
  // included. Conditions are centred in their column, so x < 0 starts (10 - 5) / 2 = 2 columns
  // further right. The brace runs through every row, the separating one too.
  check_all(this, {
      {"vector call keeps commas", call("vector", {list({I(1), I(2), I(3)})}), rows({"[1, 2, 3]"})},
      {"row list", make(TAG_LIST, {seq({I(1), I(2), I(3)}), N("row")}), rows({"[1    2    3]"})},
      {"column list", make(TAG_LIST, {seq({I(1), I(2), I(3)}), N("column")}),
       rows({"[1]", "[ ]", "[2]", "[ ]", "[3]"})},
      {"piecewise", call("PIECEWISE", {list({x, make(TAG_LESSTHAN, {x, I(0)})}),
                                       list({power(x, I(2)), eq(x, range(I(0), call("CLOSED", {I(1)})))})}),
       rows({"{ x           x < 0", "{", "{  2", "{ x         0 < x <= 1"})},
      {"piecewise needs rows", call("PIECEWISE", {}), rows({"PIECEWISE()"})},
  });
}

}  // namespace
