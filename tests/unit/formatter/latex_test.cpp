// The metric device and the LaTeX writer over DAGs built directly.
#include <cstdlib>

#include "formatter/afm.h"
#include "formatter/device.h"
#include "formatter/latex.h"
#include "formatter/run.h"
#include "formatter_fixture.h"

namespace {

// Turns DAGs built by hand into LaTeX through fmt_print_latex and compares the result with exact
// strings, with line-length limits, and finally with what pdflatex accepts. SetUp runs the base
// set-up first, because the kernel must be up before a DAG can be built, and then replaces the
// character-cell settings, so the width of 20 gives way to the metric page defaults. The AFM
// directory is set before any test opens the metric device. The helpers below the class build the
// nested DAG shapes, and latex() collects the output one character at a time.
class Latex : public FormatterTest {
 protected:
  void SetUp() override {
    FormatterTest::SetUp();
    afm_set_directory(ORVEX_TEST_AFM_DIR);
    fmt_default_settings(FMT_DEVICE_METRIC, &settings, nullptr);
  }
  // Gathers the characters in a local string that reaches the callback through the user pointer,
  // since the lambda captures nothing. With no status pointer a result other than FMT_OK fails the
  // test here, so plain callers need no check of their own.
  std::string latex(Dag dag, int inline_form = 0, int* status = nullptr) {
    std::string out;
    int st = fmt_print_latex(
        dag, &settings, inline_form,
        [](void* user, int c) {
          static_cast<std::string*>(user)->push_back(static_cast<char>(c));
          return 0;
        },
        &out);
    if (status) *status = st;
    else EXPECT_EQ(st, FMT_OK) << fmt_error_text(st);
    return out;
  }
};

Dag seq(std::initializer_list<Dag> items) { return make(TAG_EXPSEQ, items); }
// The arguments sit in one expression sequence even when there is a single one, so a call has
// exactly two operands: the name and the sequence.
Dag call(const char* name, std::initializer_list<Dag> args) {
  return make(TAG_FUNCTION, {N(name), seq(args)});
}
Dag list(std::initializer_list<Dag> items) { return make(TAG_LIST, {seq(items)}); }

struct Case {
  const char* what;
  Dag dag;
  const char* expected;
};

// Each case pins one construct in display form. The matrix shows that the alignment is chosen by
// column: 1 and 3 give r, the names a and b give c. In the derivative the repeated x is counted,
// which yields the exponent 2.
TEST_F(Latex, ConstructsOfTheBoxTree) {
  Dag x = N("x");
  Dag from_0_to_1 = make(TAG_EQUATION, {x, make(TAG_RANGE, {I(0), I(1)})});
  Dag k_to_n = make(TAG_EQUATION, {N("k"), make(TAG_RANGE, {I(1), N("n")})});
  const Case cases[] = {
      {"fraction", PROD_({N("a"), I(1), N("b"), I(-1)}), "\\[\n{\\displaystyle \\frac {a}{b}} \n\\]\n"},
      {"power", make(TAG_POWER, {x, I(2)}), "\\[\nx^{2}\n\\]\n"},
      {"subscript", make(TAG_TABLEREF, {N("a"), seq({N("i")})}), "\\[\n{a_{i}}\n\\]\n"},
      {"root", call("sqrt", {x}), "\\[\n\\sqrt{x}\n\\]\n"},
      {"integral with limits", call("Int", {x, from_0_to_1}),
       "\\[\n{\\displaystyle \\int _{0}^{1}} x\\,dx\n\\]\n"},
      {"sum with limits", call("Sum", {x, k_to_n}), "\\[\n{\\displaystyle \\sum _{k=1}^{n}} \\,x\n\\]\n"},
      {"matrix columns", call("matrix", {list({list({I(1), N("a")}), list({I(3), N("b")})})}),
       "\\[\n \\left[ \n{\\begin{array}{rc}\n1 & a \\\\\n3 & b\n\\end{array}}\n \\right] \n\\]\n"},
      {"cases", call("PIECEWISE", {list({x, make(TAG_LESSTHAN, {x, I(0)})}), list({I(0), N("otherwise")})}),
       "\\[\n\\cases{x&$x < 0$\\cr 0&$\\mathit{otherwise}$\\cr }\n\\]\n"},
      {"exponential", call("exp", {x}), "\\[\ne^{x}\n\\]\n"},
      {"derivative", call("diff", {call("f", {x}), x, x}),
       "\\[\n{\\frac {\\partial ^{2}}{\\partial x^{2}}}\\,\\mathrm{f}(x)\n\\]\n"},
      {"escapes", intern_string("a_b {c}"), "\\[\n\\mbox{``a\\_b~\\{c\\}''}\n\\]\n"},
      {"byte beyond ASCII", intern_string("\xC8"), "\\[\n\\mbox{``\\char\"C8''}\n\\]\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(latex(c.dag), c.expected) << c.what;
  // The inline form swaps the display brackets for dollar signs and drops \displaystyle along with
  // its braces.
  EXPECT_EQ(latex(PROD_({N("a"), I(1), N("b"), I(-1)}), 1), "$\\frac {a}{b}$");
}

TEST_F(Latex, LongResultsBecomeAnEqnarrayWithShortLines) {
  std::vector<Dag> pairs;
  for (int i = 1; i <= 60; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "a%d", i);
    pairs.push_back(N(name));
    pairs.push_back(I(1));
  }
  // make() takes only a braced list, so a sum whose length is known at run time is filled by hand.
  // Sixty terms give 120 operands plus the header word, 121 words in all, and operand numbers
  // start at 1.
  Dag sum = new_dag_untyped(static_cast<std::uint32_t>(pairs.size() + 1));
  sum.header() = TAG_SUM | static_cast<Word>(pairs.size() + 1);
  for (std::size_t i = 0; i < pairs.size(); ++i) sum.set_op(static_cast<std::uint32_t>(i + 1), pairs[i]);
  std::string out = latex(sum);
  // rfind with position 0 can match only at the very start, so this is a prefix test.
  EXPECT_EQ(out.rfind("\\begin{eqnarray*}\n\\lefteqn{", 0), 0u) << out;
  EXPECT_NE(out.find("\n & & "), std::string::npos);
  EXPECT_NE(out.find("\\end{eqnarray*}\n"), std::string::npos);
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    // The limit of 65 counts the characters without the newline. Text after the last newline is
    // measured too, because end then falls back to the size of the output.
    EXPECT_LE(end - start, 65u) << out.substr(start, end - start);
    start = end + 1;
  }
}

TEST_F(Latex, AbortsAndBadArguments) {
  // The callback counts before it compares, so calls 1 to 3 return 0 and call 4 returns 1. A final
  // count of exactly 4 shows that the writer calls no more once it has been told to stop.
  int calls = 0;
  int status = fmt_print_latex(N("x"), &settings, 0,
                               [](void* user, int) { return ++*static_cast<int*>(user) > 3 ? 1 : 0; },
                               &calls);
  EXPECT_EQ(status, FMT_INTERRUPTED);
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(fmt_print_latex(N("x"), &settings, 0, nullptr, nullptr), FMT_INVALID_ARGUMENTS);
}

TEST_F(Latex, MetricDeviceScalesAfmUnits) {
  FmtContext* ctx = fmt_context_new(&afm_metric_device);
  ASSERT_NE(ctx, nullptr);
  ASSERT_EQ(afm_metric_device.open(ctx, &settings), FMT_OK);
  // Page defaults: width 432 and rest margin 36 give 43200 + 3600 - 3600.
  EXPECT_EQ(ctx->break_width, 43200);
  FmtBox box{};
  afm_metric_device.measure_string(ctx, "ab", 0, 1, &box);
  int a = afm_metric_device.char_width(ctx, 'a', 0, 0), b = afm_metric_device.char_width(ctx, 'b', 0, 0);
  // The string is measured with 1 where the single characters are measured with 0, and comes out
  // at 8/12 of their width. Multiplying before dividing matters in integers, as 8 / 12 alone would
  // be 0; the margin of 2 absorbs rounding.
  EXPECT_NEAR(box.width, (a + b) * 8 / 12, 2);
  EXPECT_EQ(afm_metric_device.font_property(ctx, 0, 0, FP_FONT_ASCENT),
            afm_metric_device.font_property(ctx, 2, 0, FP_FONT_ASCENT));
  EXPECT_NEAR(afm_metric_device.font_property(ctx, 0, 0, FP_TOLERANCE),
              2 * afm_metric_device.font_property(ctx, 0, 0, FP_LINE_HEIGHT), 1);
  afm_metric_device.close(ctx);
  fmt_context_free(ctx);
}

// What the writer produces is a document that pdflatex compiles.
TEST_F(Latex, OutputCompilesWithPdflatex) {
  Dag x = N("x");
  std::vector<Dag> terms;
  for (int i = 1; i <= 40; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "b%d", i);
    terms.push_back(make(TAG_POWER, {N(name), I(i)}));
    terms.push_back(I(1));
  }
  // Forty powers b1^1 to b40^40 make a sum long enough to need several lines, so pdflatex also
  // sees broken output.
  Dag long_sum = new_dag_untyped(static_cast<std::uint32_t>(terms.size() + 1));
  long_sum.header() = TAG_SUM | static_cast<Word>(terms.size() + 1);
  for (std::size_t i = 0; i < terms.size(); ++i) long_sum.set_op(static_cast<std::uint32_t>(i + 1), terms[i]);
  // The preamble defines \orvexIndent because an undefined macro would end the run under
  // -halt-on-error.
  std::string document =
      "\\documentclass{article}\n\\newcommand{\\orvexIndent}[1]{\\quad}\n\\begin{document}\n";
  for (Dag d : {PROD_({N("a"), I(1), SUM_({N("b"), I(1), I(1), I(1)}), I(-1)}), call("sqrt", {x}),
                call("Int", {call("f", {x}), make(TAG_EQUATION, {x, make(TAG_RANGE, {I(0), I(1)})})}),
                call("Sum", {make(TAG_TABLEREF, {N("a"), seq({N("k")})}), N("k")}),
                call("matrix", {list({list({I(1), N("a")}), list({I(3), N("b")})})}),
                call("PIECEWISE", {list({x, make(TAG_LESSTHAN, {x, I(0)})}), list({I(0), N("x")})}),
                call("Limit", {call("f", {x}), make(TAG_EQUATION, {x, I(0)}), N("right")}),
                call("Diff", {call("f", {x}), x, x}), intern_string("50% of #1 & \\more_{}"), long_sum})
    document += latex(d);
  document += "\\end{document}\n";
  std::string dir = ::testing::TempDir() + "orvex_latex_test";
  ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
  std::FILE* f = std::fopen((dir + "/doc.tex").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(document.c_str(), f);
  // Closing flushes the buffered text, which has to be on disk before pdflatex reads it.
  std::fclose(f);
  // nonstopmode keeps pdflatex from waiting for input, and -halt-on-error turns the first error
  // into a failing exit status. The cd keeps its by-products in the temporary directory.
  std::string command = "cd " + dir + " && pdflatex -interaction=nonstopmode -halt-on-error doc.tex >doc.out 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << "pdflatex (texlive-latex-base) refused:\n" << document;
}

}  // namespace
