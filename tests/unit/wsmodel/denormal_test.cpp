// The display form: quotients, square roots and powers out of the kernel's products, shared
// subexpressions converted once, the input left alone.
#include "worksheet/model/denormal.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/unit/wsmodel/ws_dag_dump.h"
#include "worksheet/model/headless.h"

namespace {

// Checks the conversion of kernel products into the form shown to a reader. Helpers build
// expression nodes by hand, and ws_dump turns results into text for comparison; where sharing
// matters, the node handles themselves are compared. The storage has to be set up before a node is
// made, which SetUp does for each test. A malformed product gives an empty result, a message box
// and a failure text, and the following call clears that text.
class Denormal : public ::testing::Test {
 protected:
  void SetUp() override { ws_test_storage(); }
  static Dag name(const char* text) { return intern_name(text); }
  static Dag integer(int n) { return ws_make_integer(n); }
  static Dag rational(int p, int q) { return new_dag3(TAG_RATIONAL, integer(p).ref, integer(q).ref); }
  // The value is the mantissa times ten to the exponent: decimal(-5, -1) stands for -0.5.
  static Dag decimal(int mantissa, int exponent) { return new_float(integer(mantissa), integer(exponent)); }
  // The arguments alternate between a factor and its exponent. Operands are numbered from 1, so
  // the node needs one slot more than it has operands.
  static Dag prod(std::initializer_list<Dag> pairs) {
    Dag d = new_dag_zeroed(static_cast<std::uint32_t>(pairs.size()) + 1, TAG_PROD);
    std::uint32_t i = 1;
    for (Dag p : pairs) d.set_op(i++, p);
    return d;
  }
};

TEST_F(Denormal, ProductsBecomeQuotientsRootsAndPowers) {
  Dag x = name("x"), y = name("y");
  struct Case {
    Dag given;
    const char* shown;
  } cases[] = {
      // The negated copy PROD(x, 1) is tidied to x: 1/x.
      {prod({x, integer(-1)}), "PROD(1, 1, x, -1)"},
      {prod({x, integer(2), y, integer(-3)}), "PROD(PROD(POWER(x, 2), 1), 1, PROD(POWER(y, 3), 1), -1)"},
      // The root pair among other positive factors; the numerator-only copy stays a PROD.
      {prod({x, rational(1, 2), y, integer(3)}), "PROD(FUNCTION(sqrt, EXPSEQ(x)), 1, POWER(y, 3), 1)"},
      // The pair x^(-1/2) in the denominator is the root of x there.
      {prod({x, rational(-1, 2)}), "PROD(1, 1, PROD(FUNCTION(sqrt, EXPSEQ(x)), 1), -1)"},
      {prod({x, decimal(-5, -1)}), "PROD(1, 1, PROD(POWER(x, .5), 1), -1)"},
      {prod({x, integer(2)}), "PROD(POWER(x, 2), 1)"},
  };
  for (const Case& c : cases) {
    // The dump is taken before the conversion to show that the input survives. In the second case
    // x^2 goes to the numerator and y^-3 to the denominator as POWER(y, 3), with the outer
    // exponent -1 carrying the sign.
    std::string before = ws_dump(c.given);
    EXPECT_EQ(ws_dump(denormal(c.given)), c.shown) << before;
    EXPECT_EQ(ws_dump(c.given), before) << "the input is never changed";
  }
}

TEST_F(Denormal, NothingToChangeAnswersTheInputItself) {
  Dag sum = new_dag5(TAG_SUM, name("a").ref, integer(1).ref, name("b").ref, integer(2).ref);
  // Compares handles rather than text: an expression with nothing to convert must come back as the
  // same node, not as an equal copy.
  EXPECT_EQ(denormal(sum), sum);
  EXPECT_EQ(denormal(name("a")), name("a"));
}

TEST_F(Denormal, SharedSubexpressionsAreConvertedOnceAndStayShared) {
  Dag x = name("x");
  Dag quotient = prod({x, integer(-1)});
  Dag list = new_dag2(TAG_LIST, new_dag3(TAG_EXPSEQ, quotient.ref, quotient.ref).ref);
  Dag shown = denormal(list);
  ASSERT_NE(shown, list);
  Dag seq = shown.op(1);
  EXPECT_EQ(ws_dump(seq.op(1)), "PROD(1, 1, x, -1)");
  EXPECT_EQ(seq.op(1), seq.op(2));
  // The same power in two products is made once (the kernel shares its small integers).
  Dag two = integer(2);
  // Both products use the same x and the same node for 2, so the power made for the first can be
  // found again for the second.
  Dag a = prod({x, two, name("a"), integer(1)});
  Dag b = prod({x, two, name("b"), integer(1)});
  Dag both = denormal(new_dag3(TAG_EXPSEQ, a.ref, b.ref));
  EXPECT_EQ(both.op(1).op(1), both.op(2).op(1));
  EXPECT_EQ(ws_dump(both.op(1).op(1)), "POWER(x, 2)");
}

TEST_F(Denormal, SeriesCoefficientsAndPointAreConvertedTheExponentsKept) {
  Dag series = new_dag5(TAG_SERIES, prod({name("a"), integer(-1)}).ref, prod({name("c"), integer(-1)}).ref,
                        integer(-1).ref, name("d").ref);
  EXPECT_EQ(ws_dump(denormal(series)), "SERIES(PROD(1, 1, a, -1), PROD(1, 1, c, -1), -1, d)");
}

TEST_F(Denormal, TableEntriesAreShownConvertedUpToTheFirstEmptyKey) {
  Dag entry = new_dag5(TAG_HASH, integer(1).ref, prod({name("x"), integer(-1)}).ref, 0, 0);
  Dag buckets = new_dag3(TAG_HASHTAB, 0, entry.ref);
  Dag shown = denormal(buckets);
  ASSERT_NE(shown, buckets);
  // Reads the raw word, since an empty bucket holds 0 and no node that could be dumped.
  EXPECT_EQ(shown[1], 0u);
  EXPECT_EQ(ws_dump(shown.op(2).op(2)), "PROD(1, 1, x, -1)");
  EXPECT_EQ(shown.op(2)[3], 0u);
}

TEST_F(Denormal, AProductWithoutAnExponentIsReportedNotShown) {
  ZHeadlessMessageBoxes boxes;
  setMessageBoxes(&boxes);
  Dag broken = new_dag2(TAG_PROD, name("x").ref);
  EXPECT_FALSE(denormal(broken));
  // The reporter is a local object, so its pointer is withdrawn before any check that could leave
  // the test.
  setMessageBoxes(nullptr);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "denormal - invalid PROD object, 1");
  EXPECT_STREQ(denormal_failure(), "denormal - invalid PROD object, 1");
  // The next call starts clean.
  EXPECT_EQ(ws_dump(denormal(prod({name("x"), integer(-1)}))), "PROD(1, 1, x, -1)");
  EXPECT_EQ(denormal_failure(), nullptr);
}

}  // namespace
