// Sums: folding, like terms, cancellation, infinity, complex numbers, lists and the sum errors.
#include <string>
#include <vector>

#include "tests/unit/simpl/simpl_fixture.h"

namespace {

using SumTest = SimplTest;

// The pairs of a simplified sum, as (term, coefficient) references.
std::vector<std::pair<Dag, Dag>> pairs_of(Dag s) {
  std::vector<std::pair<Dag, Dag>> out;
  EXPECT_EQ(s.type(), SUM);
  for (std::uint32_t i = 1; i + 1 < s.length(); i += 2) out.emplace_back(s.op(i), s.op(i + 1));
  return out;
}

TEST_F(SumTest, LikeTermsMergeInOrderOfFirstAppearance) {
  Dag x = nm("x"), y = nm("y");
  Dag r = simpl_simplify(sum({x, num(1), y, num(2), x, num(3)}));
  auto p = pairs_of(r);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].first, x);
  EXPECT_EQ(p[0].second, num(4));
  EXPECT_EQ(p[1].first, y);
  EXPECT_EQ(p[1].second, num(2));
  EXPECT_TRUE(r.simplified());
}

TEST_F(SumTest, CancellationAndConstantFolding) {
  Dag x = nm("x");
  EXPECT_EQ(simpl_simplify(sum({x, num(2), x, num(-2)})), num(0));
  EXPECT_EQ(simpl_simplify(sum({x, num(1), x, num(-1), num(3), num(1)})), num(3));
  // The constant part keeps the place of the first number and carries the coefficient 1.
  Dag r = simpl_simplify(sum({num(2), num(1), x, num(1), num(3), num(2)}));
  auto p = pairs_of(r);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].first, num(8));
  EXPECT_EQ(p[0].second, num(1));
  EXPECT_EQ(p[1].first, x);
  // Numbers alone fold to a number; a lone term with coefficient 1 is that term.
  EXPECT_EQ(simpl_simplify(sum({rat(1, 2), num(1), rat(1, 2), num(1)})), num(1));
  EXPECT_EQ(simpl_simplify(sum({num(5), num(3)})), num(15));
  EXPECT_EQ(simpl_simplify(sum({x, num(1)})), x);
  EXPECT_EQ(simpl_simplify(sum({x, num(0)})), num(0));
}

TEST_F(SumTest, NumberTimesExpressionIsTheOnePairSum) {
  Dag y = nm("y");
  Dag r = simpl_simplify(sum({y, num(-1)}));
  EXPECT_EQ(r.shape(), SHAPE_ONE_TERM_SUM);
  EXPECT_EQ(r.op(1), y);
  EXPECT_EQ(r.op(2), num(-1));
}

TEST_F(SumTest, NestedSumsAreSpread) {
  Dag x = nm("x"), y = nm("y");
  Dag inner = S(sum({x, num(1), y, num(1)}));
  // 3*(x+y) is 3*x+3*y.
  Dag r = simpl_simplify(sum({inner, num(3)}));
  auto p = pairs_of(r);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0], std::make_pair(x, num(3)));
  EXPECT_EQ(p[1], std::make_pair(y, num(3)));
  // 1*(x+y) is x+y itself.
  EXPECT_EQ(simpl_simplify(sum({inner, num(1)})), inner);
  // z + (x+y) - x splices and cancels.
  Dag z = nm("z");
  Dag q = simpl_simplify(sum({z, num(1), inner, num(1), x, num(-1)}));
  auto pq = pairs_of(q);
  ASSERT_EQ(pq.size(), 2u);
  EXPECT_EQ(pq[0], std::make_pair(z, num(1)));
  EXPECT_EQ(pq[1], std::make_pair(y, num(1)));
}

TEST_F(SumTest, OrderIsThatOfTheFirstBuilt) {
  Dag a = nm("a"), b = nm("b");
  Dag ab = simpl_simplify(sum({a, num(1), b, num(1)}));
  Dag ba = simpl_simplify(sum({b, num(1), a, num(1)}));
  EXPECT_EQ(ab, ba);
  EXPECT_EQ(ab.op(1), a);
  Dag c = nm("c"), d = nm("d");
  Dag dc = simpl_simplify(sum({d, num(1), c, num(1)}));
  EXPECT_EQ(simpl_simplify(sum({c, num(1), d, num(1)})), dc);
  EXPECT_EQ(dc.op(1), d);
}

TEST_F(SumTest, ManyTermsMergeAfterTheAddressSort) {
  // 30 pairs over 7 names with repeats, and one name that cancels out completely.
  const char* names[] = {"t0", "t1", "t2", "t3", "t4", "t5", "t6"};
  std::vector<Dag> ops;
  std::int32_t expected[7] = {};
  for (int k = 0; k < 30; ++k) {
    int which = (k * 5 + 3) % 7;
    std::int32_t c = (which == 6) ? (k % 2 ? 1 : -1) : k + 1;
    ops.push_back(nm(names[which]));
    ops.push_back(num(c));
    expected[which] += c;
  }
  ASSERT_EQ(expected[6], 0);
  Dag s = new_dag_zeroed(static_cast<std::uint32_t>(ops.size()) + 1, TAG_SUM);
  for (std::uint32_t i = 0; i < ops.size(); ++i) s.set_op(i + 1, ops[i]);
  Dag r = simpl_simplify(s);
  auto p = pairs_of(r);
  ASSERT_EQ(p.size(), 6u);
  for (auto [term, coef] : p) {
    int which = names_symbol_text(term)[1] - '0';
    EXPECT_NE(which, 6);
    EXPECT_EQ(coef, num(expected[which])) << names_symbol_text(term);
  }
  // The merged form is unique: the same terms in another order are the same DAG.
  Dag again = new_dag_zeroed(static_cast<std::uint32_t>(ops.size()) + 1, TAG_SUM);
  for (std::uint32_t i = 0; i < ops.size(); i += 2) {
    again.set_op(static_cast<std::uint32_t>(ops.size()) - i - 1, ops[i]);
    again.set_op(static_cast<std::uint32_t>(ops.size()) - i, ops[i + 1]);
  }
  EXPECT_EQ(simpl_simplify(again), r);
}

TEST_F(SumTest, Infinity) {
  Dag inf = nm("infinity"), x = nm("x");
  EXPECT_EQ(simpl_simplify(sum({inf, num(1), num(5), num(1)})), inf);
  EXPECT_EQ(simpl_simplify(sum({inf, num(2)})), inf);
  Dag minus = simpl_simplify(sum({inf, num(-3)}));
  EXPECT_EQ(minus.shape(), SHAPE_ONE_TERM_SUM);
  EXPECT_EQ(minus.op(1), inf);
  EXPECT_EQ(minus.op(2), num(-1));
  // infinity + x keeps x; infinity + infinity is infinity.
  auto p = pairs_of(simpl_simplify(sum({inf, num(2), x, num(1), num(4), num(1)})));
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0], std::make_pair(inf, num(1)));
  EXPECT_EQ(p[1], std::make_pair(x, num(1)));
  EXPECT_EQ(simpl_simplify(sum({inf, num(1), inf, num(4)})), inf);
  EXPECT_EQ(error_of([&] { simpl_simplify(sum({inf, num(1), inf, num(-1)})); }),
            "invalid cancellation of infinity");
  EXPECT_EQ(error_of([&] { simpl_simplify(sum({inf, num(0)})); }), "0*infinity is undefined");
}

TEST_F(SumTest, FailAbsorbsTheSum) {
  Dag fail = nm("FAIL");
  EXPECT_EQ(simpl_simplify(sum({fail, num(1), nm("x"), num(1)})), fail);
  EXPECT_EQ(simpl_simplify(sum({num(2), num(1), fail, num(3)})), fail);
}

TEST_F(SumTest, ComplexNumberPutsTheRealPartFirst) {
  Dag r = simpl_simplify(sum({simpl_imaginary_unit, num(3), num(2), num(1)}));
  auto p = pairs_of(r);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0], std::make_pair(num(2), num(1)));
  EXPECT_EQ(p[1], std::make_pair(simpl_imaginary_unit, num(3)));
  EXPECT_EQ(simpl_simplify(sum({num(2), num(1), simpl_imaginary_unit, num(3)})), r);
  // 2*((1+I)*x) takes the 2 into the complex factor.
  Dag x = nm("x");
  Dag z = r;  // 2+3I
  Dag zx = S(prod({z, num(1), x, num(1)}));
  ASSERT_EQ(zx.type(), PROD);
  Dag scaled = simpl_simplify(sum({zx, num(2)}));
  ASSERT_EQ(scaled.type(), PROD);
  EXPECT_EQ(scaled.op(1), S(sum({num(4), num(1), simpl_imaginary_unit, num(6)})));
  EXPECT_EQ(scaled.op(3), x);
}

TEST_F(SumTest, Lists) {
  Dag a = nm("a"), b = nm("b");
  EXPECT_EQ(simpl_simplify(sum({list({num(1), num(2)}), num(1), list({num(3), num(4)}), num(1)})),
            S(list({num(4), num(6)})));
  EXPECT_EQ(simpl_simplify(sum({list({num(1), num(2)}), num(2)})), S(list({num(2), num(4)})));
  EXPECT_EQ(simpl_simplify(sum({list({a, b}), num(0)})), S(list({num(0), num(0)})));
  Dag mixed = simpl_simplify(sum({list({a, num(1)}), num(1), list({b, num(2)}), num(-1)}));
  EXPECT_EQ(mixed, S(list({S(sum({a, num(1), b, num(-1)})), num(-1)})));
  EXPECT_EQ(error_of([&] {
              simpl_simplify(sum({list({num(1), num(2)}), num(1), list({num(1), num(2), num(3)}),
                            num(1)}));
            }),
            "adding lists of different length");
  Dag row = list_with(nm("row"), {num(1)});
  Dag column = list_with(nm("column"), {num(2)});
  EXPECT_EQ(error_of([&] { simpl_simplify(sum({row, num(1), column, num(1)})); }),
            "adding a row list to a column list");
  // The attributes of the list that has them stay.
  Dag kept = simpl_simplify(sum({list({num(1)}), num(1), list_with(nm("row"), {num(2)}), num(1)}));
  ASSERT_EQ(kept.length(), 3u);
  EXPECT_EQ(kept.op(2), nm("row"));
  EXPECT_EQ(kept.op(1).op(1), num(3));
}

TEST_F(SumTest, Errors) {
  Dag x = nm("x");
  EXPECT_EQ(error_of([&] { simpl_simplify(sum({str("s"), num(1), x, num(1)})); }),
            "invalid types in sum");
  EXPECT_EQ(error_of([&] { simpl_simplify(sum({x, num(1), seq({x}), num(1)})); }),
            "invalid types in sum");
  EXPECT_EQ(error_of([&] { simpl_simplify(sum({x, num(1), set_of({x}), num(1)})); }),
            "use union and minus for sets");
  // A coefficient that is not a number is not a sum at all.
  EXPECT_EQ(error_of([&] { simpl_simplify(sum({x, nm("y")})); }), "invalid types in sum");
}

// With no library procedure for it, a relation in a sum is an error; the library test gives
// simpl/relopsum a procedure.
TEST_F(SumTest, RelationsGoToTheLibrary) {
  Dag e = equation(nm("a"), nm("b"));
  EXPECT_EQ(error_of([&] { simpl_simplify(sum({e, num(1), nm("x"), num(2)})); }),
            "simpl/relopsum: missing system function");
}

TEST_F(SumTest, TooManyTermsAfterSplicingIsAnError) {
  // Two sums of 40000 distinct terms cannot be one sum: a DAG holds at most 65535 pairs.
  std::vector<Dag> parts;
  for (int half = 0; half < 2; ++half) {
    Dag s = new_dag_zeroed(2 * 40000 + 1, TAG_SUM);
    for (std::uint32_t k = 0; k < 40000; ++k) {
      std::string text = std::string(1, 'v') + std::to_string(half) + '_' + std::to_string(k);
      s.set_op(2 * k + 1, nm(text.c_str()));
      s.set_op(2 * k + 2, num(1));
    }
    parts.push_back(simpl_simplify(s));
  }
  EXPECT_EQ(error_of([&] { simpl_simplify(sum({parts[0], num(1), parts[1], num(1)})); }),
            "object too large");
}

}  // namespace
