// Series after substitution: evaluation at numbers (the integer fast path too), the two errors,
// series that stay series, and series turned into sums.
#include <vector>

#include "kernel/simpl/series.h"
#include "tests/unit/simpl/simpl_fixture.h"

namespace {

using SeriesTest = SimplTest;

struct Pair {
  Dag coefficient;
  std::int32_t exponent;
};

Dag series(Dag x, std::initializer_list<Pair> pairs) {
  Dag s = new_dag_zeroed(static_cast<std::uint32_t>(2 * pairs.size() + 2), TAG_SERIES);
  s.set_op(1, x);
  std::uint32_t w = SERIES_FIRST_PAIR;
  for (const Pair& p : pairs) {
    s.set_op(w, p.coefficient);
    s[w + 1] = static_cast<Word>(p.exponent);
    w += 2;
  }
  return s;
}

Dag order_one() { return S(node(TAG_FUNCTION, {nm("O"), seq({num(1)})})); }

// Sum of c_k * x^e_k by plain number arithmetic, for comparing with the series' own paths.
Dag value_at(std::initializer_list<Pair> pairs, Dag x) {
  Dag total = num(0);
  for (const Pair& p : pairs)
    total = S(number_add(total, number_multiply(p.coefficient, number_power_int(x, p.exponent))));
  return total;
}

TEST_F(SeriesTest, IntegerPointsAgreeWithTermByTermArithmetic) {
  Dag big = S(integer_from_decimal("123456789012", 12));
  Dag huge_coefficient = S(integer_from_decimal("99999999999999999999", 20));
  struct Case {
    std::initializer_list<Pair> pairs;
    Dag x;
  };
  // Four pairs or more take the one-buffer path; fewer go term by term.
  const Case cases[] = {
      {{{num(1), 0}, {num(2), 1}, {num(3), 2}, {num(4), 3}, {num(5), 4}}, num(3)},
      {{{num(-4), 1}, {num(7), 2}, {num(-1), 5}, {num(9), 6}}, num(-7)},
      {{{num(1), 0}, {num(-1), 1}, {num(1), 2}, {num(-1), 3}}, num(1)},  // cancels to 0
      {{{huge_coefficient, 2}, {num(-3), 3}, {num(5), 4}, {huge_coefficient, 7}}, big},
      {{{num(2), 0}, {num(3), 1}}, num(5)},
      {{{num(-6), -2}, {num(1), 1}}, num(2)},
  };
  for (const Case& c : cases) {
    Dag s = series(nm("x"), c.pairs);
    s.set_op(1, c.x);
    EXPECT_EQ(simpl_simplify(s), value_at(c.pairs, c.x)) << integer_to_decimal(value_at(c.pairs, c.x));
  }
}

TEST_F(SeriesTest, OtherNumbersBecomeTheSumOfTheTerms) {
  Dag s = series(rat(1, 2), {{num(2), 0}, {num(3), 1}, {num(4), 3}});
  EXPECT_EQ(simpl_simplify(s), num(4));  // 2 + 3/2 + 1/2
  Dag t = series(rat(1, 3), {{nm("a"), 0}, {num(9), 2}});
  EXPECT_EQ(simpl_simplify(t), S(sum({nm("a"), num(1), num(1), num(1)})));
}

TEST_F(SeriesTest, ZeroGivesTheConstantCoefficientOrAnError) {
  EXPECT_EQ(simpl_simplify(series(num(0), {{nm("c"), 0}, {num(3), 1}, {order_one(), 2}})), nm("c"));
  EXPECT_EQ(simpl_simplify(series(num(0), {{num(5), 1}, {num(3), 2}})), num(0));
  EXPECT_EQ(error_of([] { simpl_simplify(series(num(0), {{num(5), -1}, {num(3), 0}})); }),
            "division by zero");
  EXPECT_EQ(error_of([] { simpl_simplify(series(num(2), {{num(5), 0}, {order_one(), 1}})); }),
            "invalid substitution in series");
  // A value beyond the largest integer: no buffer overrun, the integers' own error.
  EXPECT_EQ(error_of([] {
              std::string ones(100000, '1');
              Dag x = S(integer_from_decimal(ones.c_str(), ones.size()));
              simpl_simplify(series(x, {{num(1), 0}, {num(2), 1}, {num(3), 2}, {num(4), 6}}));
            }),
            "object too large");
}

TEST_F(SeriesTest, ANameKeepsTheSeriesWithoutZeroPairs) {
  Dag y = nm("y");
  Dag kept = simpl_simplify(series(y, {{num(0), 0}, {nm("a"), 1}, {num(0), 2}, {order_one(), 3}}));
  ASSERT_EQ(kept.type(), SERIES);
  ASSERT_EQ(series_pair_count(kept), 2u);
  EXPECT_EQ(series_coefficient(kept, 0), nm("a"));
  EXPECT_EQ(series_exponent(kept, 0), 1);
  EXPECT_EQ(series_exponent(kept, 1), 3);
  EXPECT_EQ(simpl_simplify(series(y, {{nm("a"), 1}, {order_one(), 3}})), kept);  // one DAG
  EXPECT_EQ(simpl_simplify(series(y, {{num(0), 0}, {num(0), 1}})), num(0));
  // y^2 for x: the series is in y with doubled exponents.
  Dag squared = simpl_simplify(series(S(prod({y, num(2)})), {{num(1), 0}, {num(3), 1}}));
  ASSERT_EQ(squared.type(), SERIES);
  EXPECT_EQ(squared.op(1), y);
  EXPECT_EQ(series_exponent(squared, 1), 2);
}

TEST_F(SeriesTest, AConstantOrCallBecomesASum) {
  Dag fy = S(node(TAG_FUNCTION, {nm("f"), seq({nm("y")})}));
  Dag s = simpl_simplify(series(fy, {{num(1), 0}, {nm("a"), 1}, {num(2), 2}, {order_one(), 3}}));
  Dag cube = S(node(TAG_FUNCTION, {nm("O"), seq({S(prod({fy, num(3)}))})}));
  Dag expected = S(sum({num(1), num(1), S(prod({nm("a"), num(1), fy, num(1)})), num(1),
                        S(prod({fy, num(2)})), num(2), cube, num(1)}));
  EXPECT_EQ(s, expected);
  // The order term at 1 is O(f(y)) itself.
  Dag linear = series_to_sum(series(fy, {{num(1), 0}, {order_one(), 1}}));
  EXPECT_EQ(linear, S(sum({num(1), num(1), S(node(TAG_FUNCTION, {nm("O"), seq({fy})})), num(1)})));
}

}  // namespace
