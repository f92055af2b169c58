// Rationals and generic number arithmetic, float delegation, new_float and prod_merge.
#include "tests/unit/numbers/numbers_fixture.h"

namespace {

using Rationals = NumbersTest;

// p/q in lowest terms (q != 0), made by the arithmetic under test: p times the reciprocal of q.
Dag make_rational(Dag p, Dag q) { return number_multiply(p, number_power_int(q, -1)); }
Dag Q(const std::string& p, const std::string& q) { return make_rational(Z(p), Z(q)); }

// "p/q" or "p" for a canonical number.
std::string text_of_number(Dag x) {
  // A rational carries its numerator first and its denominator second, a float its mantissa and
  // then its power of ten, so 1.5 held as 15 and -1 prints as "15e-1".
  if (x.type() == RATIONAL) return text_of(x.op(1)) + "/" + text_of(x.op(2));
  if (x.type() == FLOAT) return text_of(x.op(1)) + "e" + text_of(x.op(2));
  return text_of(x);
}

// A canonical number: a rational has a denominator above 1 and is in lowest terms.
bool canonical(Dag x) {
  if (dag_is_integer(x)) return well_formed(x);
  if (x.type() != RATIONAL) return false;
  Dag p = x.op(1), q = x.op(2);
  // The sign belongs to the numerator, so the denominator must be positive. Whole values, zero
  // included, have to be plain integers, which rules out 3/1 and 0/5.
  return well_formed(p) && well_formed(q) && q.tag() == TAG_INTPOS && !integer_is_one(q) &&
         !integer_is_zero(p) && integer_is_one(integer_gcd(p, q));
}

TEST_F(Rationals, ExactArithmeticCases) {
  Dag half = Q("1", "2"), third = Q("1", "3"), sixth = Q("1", "6");
  // The rows cover sums that collapse to integers, signs moving to the numerator, and negative
  // powers. The power INT32_MIN cannot be negated in 32 bits, yet -1 raised to it is 1 because it
  // is even. Denominators beyond one word are reduced too: 1/10000000000 + 1/15000000000 is
  // 5/30000000000, or 1/6000000000. Truncation goes towards zero, so -7/2 gives -3.
  struct Case {
    Dag value;
    const char* expected;
  } cases[] = {
      {number_add(half, half), "1"},
      {number_add(sixth, third), "1/2"},
      {number_add(half, number_negate(half)), "0"},
      {number_multiply(Q("2", "3"), Q("3", "2")), "1"},
      {number_multiply(make_integer(4), Q("3", "8")), "3/2"},
      {number_multiply(Q("-3", "8"), make_integer(-4)), "3/2"},
      {number_power_int(Q("-2", "3"), -1), "-3/2"},
      {number_power_int(third, -2), "9"},
      {number_power_int(make_integer(2), -1), "1/2"},
      {number_power_int(make_integer(-1), -3), "-1"},
      {number_power_int(make_integer(-1), INT32_MIN), "1"},
      {number_power_int(make_integer(-3), -3), "-1/27"},
      {number_power_int(Q("-2", "3"), 3), "-8/27"},
      {number_power_int(make_integer(0), 5), "0"},
      {number_power_int(Q("5", "7"), 0), "1"},
      {number_add(make_integer(3), Q("-7", "2")), "-1/2"},
      {number_add(Z("99999999"), make_integer(1)), "100000000"},
      {number_add(Q("1", "10000000000"), Q("1", "15000000000")), "1/6000000000"},
      {number_trunc(Q("-7", "2")), "-3"},
      {number_trunc(Q("7", "200000000000")), "0"},
      {number_trunc(Q("123456789012345", "2")), "61728394506172"},
      {number_abs(Q("-2", "5")), "2/5"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(canonical(c.value)) << text_of_number(c.value);
    EXPECT_EQ(text_of_number(c.value), c.expected);
  }
  EXPECT_EQ(number_power_int(make_integer(1), -5), make_integer(1));
  // The exponent that is fine for base -1 is refused for base 2, whose result would be far too
  // large.
  EXPECT_EQ(raised_message([] { number_power_int(make_integer(2), INT32_MIN); }),
            "integer too large in context");
  Dag positive = Q("2", "5");
  EXPECT_EQ(number_abs(positive), positive);
  EXPECT_EQ(number_abs(make_integer(0)), make_integer(0));
}

TEST_F(Rationals, ComparisonAndSign) {
  struct Case {
    Dag x, y;
    int expected;
  } cases[] = {
      {make_integer(3), Q("-1", "2"), 1},        {Q("-1", "2"), make_integer(3), -1},
      {Q("2", "3"), Q("3", "4"), -1},            {Q("-2", "3"), Q("-3", "4"), 1},
      {Q("6", "9"), Q("2", "3"), 0},             {make_integer(-5), make_integer(-7), 1},
      {Z("-100000000000"), make_integer(-7), -1}, {Q("1", "3"), Q("-1", "3"), 1},
      {make_integer(0), Q("1", "1000000000000"), -1},
  };
  // The result must be exactly -1, 0 or 1. Negative fractions reverse the order of their
  // magnitudes: -2/3 is -8/12 and so lies above -3/4, which is -9/12.
  for (const Case& c : cases)
    EXPECT_EQ(number_compare(c.x, c.y), c.expected) << text_of_number(c.x) << " vs " << text_of_number(c.y);
  EXPECT_TRUE(number_is_negative(Q("-1", "3")));
  EXPECT_FALSE(number_is_negative(make_integer(0)));
}

// Random sums and products of rationals, checked by cross-multiplication with the oracle.
TEST_F(Rationals, RandomArithmeticIsExactAndCanonical) {
  DigitSource source(21);
  // Only the numerator can be negative. Both parts get between 1 and the given number of digits.
  auto random_rational = [&](std::size_t digits) {
    std::string p = source.signed_digits(1 + source.below(digits));
    std::string q = source.digits(1 + source.below(digits));
    return std::pair{Decimal(p), Decimal(q)};
  };
  for (int round = 0; round < 200; ++round) {
    // The first hundred rounds stay within two words per part, the rest go up to 15 words.
    std::size_t size = round < 100 ? 6 : 60;
    auto [a, b] = random_rational(size);
    auto [c, d] = random_rational(size);
    Dag x = make_rational(Z(a), Z(b)), y = make_rational(Z(c), Z(d));
    // An integer result has no operands to read as a fraction, so it counts as itself over 1.
    auto numerator = [](Dag v) { return Decimal(text_of(dag_is_integer(v) ? v : v.op(1))); };
    auto denominator = [](Dag v) { return dag_is_integer(v) ? Decimal(1) : Decimal(text_of(v.op(2))); };
    Dag sum = number_add(x, y);
    ASSERT_TRUE(canonical(sum)) << text_of_number(sum);
    // Cross-multiplying avoids division in the oracle. For 1/2 + 1/3 = 5/6 the two sides are 5 * 2
    // * 3 and (3 + 2) * 6, both 30.
    ASSERT_EQ(compare(numerator(sum) * b * d, (a * d + c * b) * denominator(sum)), 0);
    Dag product = number_multiply(x, y);
    ASSERT_TRUE(canonical(product)) << text_of_number(product);
    ASSERT_EQ(compare(numerator(product) * b * d, a * c * denominator(product)), 0);
    // Both denominators are positive, so comparing a * d with c * b gives the order of the
    // fractions.
    ASSERT_EQ(number_compare(x, y), compare(a * d, c * b));
  }
}

TEST_F(Rationals, FloatsGoToTheFloatArithmetic) {
  // The value is 15 times 10^-1, or 1.5.
  Dag f = new_float(make_integer(15), make_integer(-1));
  Dag two = make_integer(2);
  EXPECT_EQ(text_of_number(number_add(two, f)), "35e-1");
  // The mantissa keeps its trailing zero: 3.0 stays 30e-1 and is not shortened to 3.
  EXPECT_EQ(text_of_number(number_multiply(two, f)), "30e-1");
  // The mantissa is cubed and the exponent tripled: 15^3 = 3375 with exponent -3.
  EXPECT_EQ(text_of_number(number_power_int(f, 3)), "3375e-3");
  // Negation, sign and truncation of floats.
  EXPECT_EQ(text_of_number(number_negate(f)), "-15e-1");
  EXPECT_TRUE(number_is_negative(number_negate(f)));
  struct Case {
    const char* mantissa;
    std::int32_t exponent;
    const char* truncated;
  } cases[] = {{"399", -2, "3"}, {"5", -1, "0"}, {"15", 2, "1500"}, {"-399", -2, "-3"}, {"7", -5, "0"}};
  // Truncation drops the fraction towards zero for either sign: 399e-2 gives 3 and -399e-2 gives
  // -3. A positive exponent appends zeros instead.
  for (const Case& c : cases)
    EXPECT_EQ(text_of(number_trunc(new_float(Z(c.mantissa), make_integer(c.exponent)))), c.truncated);
}

TEST_F(Rationals, NewFloatRefusesExponentsBeyondTheMachineRange) {
  // The digit count matters as well as the exponent: 5 digits and 2147483642 add up to 2147483647,
  // the largest 32-bit integer, and a sixth digit goes past it.
  Dag f = new_float(Z("12345"), Z("2147483642"));
  EXPECT_EQ(f.tag(), TAG_FLOAT);
  EXPECT_EQ(f.length(), 3u);
  EXPECT_EQ(raised_message([] { new_float(Z("123456"), Z("2147483642")); }), "integer too large in context");
  EXPECT_EQ(raised_message([] { new_float(Z("12"), Z("-2147483646")); }), "integer too large in context");
  EXPECT_EQ(raised_message([] { new_float(Z("1"), Z("2147483648")); }), "integer too large in context");
  // The low end depends on the mantissa too: this exponent is accepted with one digit but refused
  // above with two.
  EXPECT_EQ(new_float(Z("1"), Z("-2147483646")).tag(), TAG_FLOAT);
}

TEST_F(Rationals, ProdMergeBuildsProductsWithoutSimplifying) {
  Dag x = intern_name("x"), y = intern_name("y");
  Dag one = make_integer(1), two = make_integer(2);
  Dag xx = prod_merge(x, x);
  EXPECT_EQ(xx.tag(), TAG_PROD);
  // A product stores pairs of factor and exponent. Two equal names stay as two pairs and are not
  // folded into one with exponent 2.
  EXPECT_EQ(std::vector<Word>(xx.words() + 1, xx.words() + 5),
            (std::vector<Word>{x.ref, one.ref, x.ref, one.ref}));
  // A number times a name gives a one-term sum, with the name first and its coefficient second.
  Dag sum = prod_merge(two, x);
  EXPECT_EQ(sum.shape(), SHAPE_ONE_TERM_SUM);
  EXPECT_EQ(sum.op(1), x);
  EXPECT_EQ(sum.op(2), two);
  // The new number goes into the existing coefficient, 2 * 3 = 6, without nesting another sum.
  Dag scaled = prod_merge(sum, make_integer(3));
  EXPECT_EQ(scaled.op(1), x);
  EXPECT_EQ(scaled.op(2), make_integer(6));
  EXPECT_EQ(prod_merge(Q("2", "3"), make_integer(3)), two);
  Dag x2y = new_dag5(TAG_PROD, x.ref, two.ref, y.ref, one.ref);
  // A factor already present in the product has its exponent raised, here from 2 to 3, and the
  // result is a new DAG.
  Dag x3y = prod_merge(x2y, x);
  EXPECT_NE(x3y, x2y);
  EXPECT_EQ(x3y.op(2), make_integer(3));
  EXPECT_EQ(x2y.op(2), two) << "the original is untouched";
  Dag z = intern_name("z");
  // The exponents of x cancel, 2 - 2 = 0, but its pair keeps its place. The unmatched z follows
  // the factors of the first product.
  Dag merged = prod_merge(x2y, new_dag5(TAG_PROD, z.ref, one.ref, x.ref, make_integer(-2).ref));
  EXPECT_EQ(std::vector<Word>(merged.words() + 1, merged.words() + merged.length()),
            (std::vector<Word>{x.ref, make_integer(0).ref, y.ref, one.ref, z.ref, one.ref}))
      << "a zero exponent stays";
  // A name that does not occur in the product is not added to its pairs. The whole product becomes
  // the first factor of a new two-factor product, hence length 5: a header and two pairs.
  Dag pz = prod_merge(x2y, z);
  EXPECT_EQ(pz.length(), 5u);
  EXPECT_EQ(pz.op(1), x2y);
  EXPECT_EQ(pz.op(3), z);
}

}  // namespace
