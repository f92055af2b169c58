// Products and powers: canonical forms, numeric bases, roots, I, infinity and the errors.
#include <string>

#include "tests/unit/simpl/simpl_fixture.h"

namespace {

using ProdTest = SimplTest;

// The one-pair product base^exponent, canonical.
void expect_power_pair(Dag r, Dag base, Dag exponent) {
  // A fatal check in a void helper leaves only the helper, so the calling test goes on; here it
  // keeps op(1) and op(2) from being read on a DAG of another shape. Length 3 is the header word
  // and one pair.
  ASSERT_EQ(r.type(), PROD);
  ASSERT_EQ(r.length(), 3u);
  EXPECT_EQ(r.op(1), base);
  EXPECT_EQ(r.op(2), exponent);
}

// c * rest as the one-pair SUM.
void expect_scaled(Dag r, Dag rest, Dag c) {
  // Callers pass rest and c already simplified, since they are compared with the operands of a
  // simplified result.
  ASSERT_EQ(r.shape(), SHAPE_ONE_TERM_SUM);
  EXPECT_EQ(r.op(1), rest);
  EXPECT_EQ(r.op(2), c);
}

// -I has no product form of its own: it is the one-pair sum (I, -1), which is why tests compare
// against this and not against a power of -1.
Dag minus_I() { return S(sum({simpl_imaginary_unit, num(-1)})); }

TEST_F(ProdTest, EqualBasesMergeAndNumbersMoveOut) {
  Dag x = nm("x"), y = nm("y");
  // Exponents of equal bases add: 1 + 1 gives the single pair (x, 2).
  expect_power_pair(simpl_simplify(prod({x, num(1), x, num(1)})), x, num(2));
  Dag r = simpl_simplify(prod({x, num(1), y, num(1), x, num(1)}));
  ASSERT_EQ(r.length(), 5u);
  EXPECT_EQ(r.op(1), x);
  EXPECT_EQ(r.op(2), num(2));
  EXPECT_EQ(r.op(3), y);
  // The exponents add up to 0, so the pair vanishes and the empty product is 1.
  EXPECT_EQ(simpl_simplify(prod({x, num(2), x, num(-2)})), num(1));
  EXPECT_EQ(simpl_simplify(prod({x, num(1)})), x);
  // 2*x*y is the sum (x*y, 2); 2*3 is 6; 0*x is 0.
  Dag xy = S(prod({x, num(1), y, num(1)}));
  expect_scaled(simpl_simplify(prod({num(2), num(1), x, num(1), y, num(1)})), xy, num(2));
  EXPECT_EQ(simpl_simplify(prod({num(2), num(1), num(3), num(1)})), num(6));
  EXPECT_EQ(simpl_simplify(prod({num(0), num(1), x, num(1)})), num(0));
  // (3*x)*y: the coefficient of a factor moves out too.
  expect_scaled(simpl_simplify(prod({S(sum({x, num(3)})), num(1), y, num(1)})), xy, num(3));
  // 3*(x+y) spreads into the sum.
  Dag xpy = S(sum({x, num(1), y, num(1)}));
  // The 3 does not stay as the coefficient of the whole sum. Each term takes it, giving the pairs
  // (x, 3) and (y, 3).
  EXPECT_EQ(simpl_simplify(prod({num(3), num(1), xpy, num(1)})),
            S(sum({x, num(3), y, num(3)})));
}

TEST_F(ProdTest, PowersOfProductsAndPowers) {
  Dag x = nm("x"), y = nm("y");
  Dag xy = S(prod({x, num(1), y, num(1)}));
  // The outer integer exponent multiplies each inner one, so (x, 1, y, 1) becomes (x, 2, y, 2)
  // with no nested product left.
  Dag r = simpl_simplify(power(xy, num(2)));
  ASSERT_EQ(r.type(), PROD);
  ASSERT_EQ(r.length(), 5u);
  EXPECT_EQ(r.op(1), x);
  EXPECT_EQ(r.op(2), num(2));
  EXPECT_EQ(r.op(3), y);
  EXPECT_EQ(r.op(4), num(2));
  Dag x2 = S(power(x, num(2)));
  expect_power_pair(x2, x, num(2));
  expect_power_pair(simpl_simplify(power(x2, num(3))), x, num(6));
  Dag root = S(power(x, rat(1, 2)));
  expect_power_pair(root, x, S(rat(1, 2)));
  EXPECT_EQ(simpl_simplify(power(root, num(2))), x);
  // Nested exponents multiply here, 1/2 * 1/3 = 1/6, because the inner one is a root. With an
  // inner 2 this would be wrong: at x = -1, (x^2)^(1/2) is 1 and not x.
  expect_power_pair(simpl_simplify(power(root, rat(1, 3))), x, S(rat(1, 6)));
  // (x^2)^(1/2) is not x: it stays nested.
  expect_power_pair(simpl_simplify(power(x2, rat(1, 2))), x2, S(rat(1, 2)));
  // (3*x)^2 is 9*x^2; (-2*x)^(1/2) stays whole.
  expect_scaled(simpl_simplify(power(S(sum({x, num(3)})), num(2))), x2, num(9));
  // A negative coefficient must not be split off under a root. At x = -1, (-2*x)^(1/2) is 2^(1/2),
  // but (-2)^(1/2) * x^(1/2) would give -2^(1/2).
  Dag m2x = S(sum({x, num(-2)}));
  expect_power_pair(simpl_simplify(power(m2x, rat(1, 2))), m2x, S(rat(1, 2)));
  // Roots of one base merge back.
  EXPECT_EQ(simpl_simplify(prod({root, num(1), root, num(1)})), x);
}

// Exponents of -1 count modulo 2, and a whole 1 taken out flips the sign. So 5/2 = 2 + 1/2 gives
// I, 3/2 = 1 + 1/2 gives -I, and -1/2 = -1 + 1/2 gives -I as well.
TEST_F(ProdTest, PowersOfMinusOne) {
  struct Case {
    std::int32_t p, q;
    Dag expected;
  } cases[] = {
      {1, 2, simpl_imaginary_unit}, {3, 2, minus_I()}, {5, 2, simpl_imaginary_unit},
      {-1, 2, minus_I()},     {-3, 2, simpl_imaginary_unit}, {5, 1, num(-1)},
      {4, 1, num(1)},         {-7, 1, num(-1)},
  };
  for (const Case& c : cases) {
    Dag x = c.q == 1 ? num(c.p) : rat(c.p, c.q);
    EXPECT_EQ(simpl_simplify(power(num(-1), x)), c.expected) << c.p << "/" << c.q;
  }
  // (-1)^(4/3) is -(-1)^(1/3).
  expect_scaled(simpl_simplify(power(num(-1), rat(4, 3))), S(power(num(-1), rat(1, 3))), num(-1));
}

TEST_F(ProdTest, ImaginaryUnit) {
  Dag I = simpl_imaginary_unit, x = nm("x");
  EXPECT_EQ(I.type(), PROD);
  EXPECT_TRUE(I.simplified());
  EXPECT_EQ(simpl_simplify(prod({num(-1), rat(1, 2)})), I);
  EXPECT_EQ(simpl_simplify(prod({I, num(1), I, num(1)})), num(-1));
  EXPECT_EQ(simpl_simplify(power(I, num(3))), minus_I());
  EXPECT_EQ(simpl_simplify(power(I, num(4))), num(1));
  EXPECT_EQ(simpl_simplify(power(I, num(-1))), minus_I());
  // I*x keeps I as its first factor; 2*I*x is the sum (I*x, 2).
  Dag ix = simpl_simplify(prod({I, num(1), x, num(1)}));
  ASSERT_EQ(ix.type(), PROD);
  ASSERT_EQ(ix.length(), 5u);
  EXPECT_EQ(ix.op(1), num(-1));
  EXPECT_EQ(ix.op(2), simpl_one_half);
  EXPECT_EQ(ix.op(3), x);
  expect_scaled(simpl_simplify(prod({num(2), num(1), I, num(1), x, num(1)})), ix, num(2));
  EXPECT_EQ(simpl_simplify(prod({num(2), num(1), I, num(1)})), S(sum({I, num(2)})));
  // (I^(1/2)) is (-1)^(1/4).
  expect_power_pair(simpl_simplify(power(I, rat(1, 2))), num(-1), S(rat(1, 4)));
}

TEST_F(ProdTest, ComplexArithmetic) {
  Dag I = simpl_imaginary_unit;
  Dag one_plus_i = S(sum({num(1), num(1), I, num(1)}));
  Dag one_minus_i = S(sum({num(1), num(1), I, num(-1)}));
  // The product is multiplied out: 1 - I + I - I^2 = 2, so the imaginary part cancels and a plain
  // integer is left.
  EXPECT_EQ(simpl_simplify(prod({one_plus_i, num(1), one_minus_i, num(1)})), num(2));
  EXPECT_EQ(simpl_simplify(power(S(sum({num(2), num(1), I, num(3)})), num(2))),
            S(sum({num(-5), num(1), I, num(12)})));
  // The inverse is the conjugate over the squared modulus: (1-I)/2.
  EXPECT_EQ(simpl_simplify(power(one_plus_i, num(-1))), S(sum({rat(1, 2), num(1), I, rat(-1, 2)})));
  EXPECT_EQ(simpl_simplify(power(S(sum({I, num(2)})), num(2))), num(-4));
  // 3 * (1+I) is 3+3I.
  EXPECT_EQ(simpl_simplify(prod({num(3), num(1), one_plus_i, num(1)})),
            S(sum({num(3), num(1), I, num(3)})));
}

// A fractional exponent of a positive integer is brought between 0 and 1, and the whole part
// leaves as a rational coefficient: 5/3 = 1 + 2/3 gives 2 * 2^(2/3), and -1/3 = -1 + 2/3 gives 1/2
// * 2^(2/3). (1/2)^(1/3) is 2^(-1/3) and ends in the same form.
TEST_F(ProdTest, RootsOfRationals) {
  Dag two_thirds = S(rat(2, 3));
  Dag root2_23 = S(prod({num(2), rat(2, 3)}));
  expect_power_pair(root2_23, num(2), two_thirds);
  expect_scaled(simpl_simplify(power(num(2), rat(5, 3))), root2_23, num(2));
  expect_scaled(simpl_simplify(power(num(2), rat(-1, 3))), root2_23, S(rat(1, 2)));
  expect_scaled(simpl_simplify(power(rat(1, 2), rat(1, 3))), root2_23, S(rat(1, 2)));
  EXPECT_EQ(simpl_simplify(power(rat(2, 3), num(2))), S(rat(4, 9)));
  EXPECT_EQ(simpl_simplify(power(num(2), num(-2))), S(rat(1, 4)));
  Dag half = S(rat(1, 2));
  Dag roots = S(prod({num(2), half, num(3), half}));
  ASSERT_EQ(roots.type(), PROD);
  // The denominator is cleared of roots: 3^(-1/2) is 3^(-1) * 3^(1/2), hence the coefficient 1/3
  // before 2^(1/2) * 3^(1/2).
  expect_scaled(simpl_simplify(power(rat(2, 3), half)), roots, S(rat(1, 3)));
  // 2 * 2^(1/2) keeps the root; 2^(1/2) * 2^(1/2) is 2.
  Dag root2 = S(power(num(2), half));
  expect_power_pair(root2, num(2), half);
  expect_scaled(simpl_simplify(prod({num(2), num(1), root2, num(1)})), root2, num(2));
  EXPECT_EQ(simpl_simplify(prod({root2, num(1), root2, num(1)})), num(2));
  // The result is not -2: the principal cube root of -8 is complex, so the negative base stays
  // whole.
  expect_power_pair(simpl_simplify(power(num(-8), rat(1, 3))), num(-8), S(rat(1, 3)));
}

TEST_F(ProdTest, ZeroAndOneRules) {
  Dag x = nm("x"), y = nm("y");
  EXPECT_EQ(simpl_simplify(power(x, num(0))), num(1));
  EXPECT_EQ(simpl_simplify(power(x, num(1))), x);
  EXPECT_EQ(simpl_simplify(power(num(1), x)), num(1));
  // A symbolic exponent is not held back for the case that it might be 0; only an explicit 0^0 is
  // an error.
  EXPECT_EQ(simpl_simplify(power(num(0), x)), num(0));
  EXPECT_EQ(simpl_simplify(power(num(0), num(3))), num(0));
  EXPECT_EQ(simpl_simplify(power(S(sum({x, num(1), y, num(1)})), num(0))), num(1));
  Dag xy = simpl_simplify(power(x, y));
  // A symbolic exponent keeps the POWER node, whereas a numeric one turns the power into a product
  // pair.
  ASSERT_EQ(xy.type(), POWER);
  EXPECT_EQ(xy.op(1), x);
  EXPECT_EQ(xy.op(2), y);
  EXPECT_EQ(simpl_simplify(power(x, y)), xy);
  EXPECT_EQ(error_of([&] { simpl_simplify(power(num(0), num(0))); }), "0^0 is undefined");
  // The same conditions must be caught in both input forms, a POWER node and a pair inside a
  // product.
  EXPECT_EQ(error_of([&] { simpl_simplify(prod({num(0), num(0), x, num(1)})); }), "0^0 is undefined");
  EXPECT_EQ(error_of([&] { simpl_simplify(power(num(0), num(-1))); }), "division by zero");
  EXPECT_EQ(error_of([&] { simpl_simplify(prod({num(0), num(-2)})); }), "division by zero");
}

TEST_F(ProdTest, InfinityAndFail) {
  Dag inf = nm("infinity"), fail = nm("FAIL"), x = nm("x");
  // Infinity absorbs its own exponent and a positive factor, so no pair (infinity, 2) and no
  // coefficient 2 remains.
  EXPECT_EQ(simpl_simplify(prod({inf, num(1), inf, num(1)})), inf);
  EXPECT_EQ(simpl_simplify(prod({num(2), num(1), inf, num(1)})), inf);
  // Exponents 1 and -1 would cancel to 1 for an ordinary name; for infinity that has to be an
  // error.
  EXPECT_EQ(error_of([&] { simpl_simplify(prod({inf, num(1), inf, num(-1)})); }),
            "invalid cancellation of infinity");
  EXPECT_EQ(error_of([&] { simpl_simplify(prod({num(0), num(1), inf, num(1)})); }),
            "0*infinity is undefined");
  EXPECT_EQ(error_of([&] { simpl_simplify(power(inf, num(0))); }), "infinity^0 is undefined");
  EXPECT_EQ(error_of([&] { simpl_simplify(prod({inf, num(0)})); }), "infinity^0 is undefined");
  EXPECT_EQ(simpl_simplify(prod({fail, num(1), x, num(1)})), fail);
  EXPECT_EQ(simpl_simplify(power(fail, num(2))), fail);
  // FAIL absorbs from the exponent as well as from the base.
  EXPECT_EQ(simpl_simplify(power(x, fail)), fail);
}

TEST_F(ProdTest, ListsInProducts) {
  Dag a = nm("a"), b = nm("b");
  // A zero factor does not collapse the product to the number 0: it goes into each element, so the
  // list keeps its length.
  EXPECT_EQ(simpl_simplify(prod({num(0), num(1), list({a, b}), num(1)})), S(list({num(0), num(0)})));
  EXPECT_EQ(simpl_simplify(prod({num(2), num(1), list({a, b}), num(1)})),
            S(list({S(sum({a, num(2)})), S(sum({b, num(2)}))})));
}

TEST_F(ProdTest, Errors) {
  Dag x = nm("x");
  EXPECT_EQ(error_of([&] { simpl_simplify(prod({str("s"), num(1), x, num(1)})); }),
            "invalid terms in product");
  EXPECT_EQ(error_of([&] { simpl_simplify(prod({x, num(1), set_of({x}), num(1)})); }),
            "use intersect for sets");
  EXPECT_EQ(error_of([&] { simpl_simplify(power(str("s"), num(2))); }),
            "non-algebraic base in a power");
  EXPECT_EQ(error_of([&] { simpl_simplify(power(equation(x, x), num(2))); }),
            "non-algebraic base in a power");
  EXPECT_EQ(error_of([&] { simpl_simplify(power(x, str("s"))); }), "non-algebraic exponent");
  EXPECT_EQ(error_of([&] { simpl_simplify(power(x, equation(x, x))); }), "non-algebraic exponent");
  // A set as base has a message other than that for a string or an equation. The comparison is
  // exact, and the matching text for exponents is worded differently.
  EXPECT_EQ(error_of([&] { simpl_simplify(power(set_of({x}), num(2))); }),
            "non-algebraic terms in a power must be of the same type");
  EXPECT_EQ(error_of([&] { simpl_simplify(power(x, list({x}))); }),
            "non algebraic terms in power should be of the same type");
  // A list raised to a list, and an integer raised to a set, are left as powers.
  EXPECT_EQ(simpl_simplify(power(list({x}), list({x}))).type(), POWER);
  EXPECT_EQ(error_of([&] { simpl_simplify(power(x, nm("y"))); }), "<none>");
  // A relation is handed to a library procedure. None is defined here, so the error naming it
  // shows that the call was tried.
  EXPECT_EQ(error_of([&] { simpl_simplify(prod({equation(x, x), num(2)})); }),
            "simpl/reloprod: missing system function");
}

TEST_F(ProdTest, FloatExponentsNeedTheLibrary) {
  Dag half_float = new_float(num(5), num(-1));
  // A number raised to a float needs numeric evaluation by a library procedure, which is absent
  // here.
  EXPECT_EQ(error_of([&] { simpl_simplify(power(num(2), half_float)); }),
            "evalf/power: missing system function");
  // A name raised to a float exponent is the product pair.
  Dag x = nm("x");
  Dag r = simpl_simplify(power(x, new_float(num(5), num(-1))));
  // A float counts as a numeric exponent, so the result is a product pair and not a POWER node.
  ASSERT_EQ(r.type(), PROD);
  EXPECT_EQ(r.op(1), x);
  EXPECT_EQ(r.op(2).type(), FLOAT);
}

}  // namespace
