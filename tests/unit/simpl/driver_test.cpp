// The driver: uniqueness through the simplification table, the simplified flag, equality.
#include <vector>

#include "kernel/core/storage.h"
#include "kernel/scope/scope.h"
#include "tests/unit/simpl/simpl_fixture.h"

namespace {

using DriverTest = SimplTest;

// (x*y)^2 + 3*x - 1/2, built from scratch each time.
Dag build_expression() {
  Dag x = nm("x"), y = nm("y");
  Dag xy = prod({x, num(1), y, num(1)});
  return sum({power(xy, num(2)), num(1), x, num(3), rat(-1, 2), num(1)});
}

TEST_F(DriverTest, IndependentlyBuiltEqualExpressionsAreOneDag) {
  Dag a = simpl_simplify(build_expression());
  Dag b = simpl_simplify(build_expression());
  EXPECT_EQ(a, b);
  EXPECT_TRUE(a.simplified());
  // The same factors in another order are the same product.
  Dag x = nm("x"), y = nm("y"), z = nm("z");
  Dag xyz = simpl_simplify(prod({x, num(1), y, num(2), z, num(1)}));
  EXPECT_EQ(simpl_simplify(prod({z, num(1), x, num(1), y, num(2)})), xyz);
  EXPECT_EQ(simpl_simplify(prod({y, num(1), z, num(1), y, num(1), x, num(1)})), xyz);
  // Rationals and lists too.
  EXPECT_EQ(simpl_simplify(rat(2, 4)), simpl_simplify(rat(1, 2)));
  EXPECT_EQ(simpl_simplify(rat(1, 2)), simpl_one_half);
  EXPECT_EQ(simpl_simplify(list({x, rat(1, 3)})), simpl_simplify(list({x, rat(1, 3)})));
}

TEST_F(DriverTest, SimplifiedInputComesBackAsItIs) {
  Dag a = simpl_simplify(build_expression());
  EXPECT_EQ(simpl_simplify(a), a);
  Dag x = nm("x");
  EXPECT_EQ(simpl_simplify(x), x);
  EXPECT_TRUE(x.simplified());
  EXPECT_EQ(simpl_simplify(num(7)), num(7));
  EXPECT_EQ(simpl_simplify(seq({})), NULL_DAG);
}

TEST_F(DriverTest, ASharedDagIsNeverChangedInPlace) {
  Dag x = nm("x"), y = nm("y");
  Dag inner = simpl_simplify(sum({x, num(1), y, num(1)}));
  Word before[5];
  for (int i = 0; i < 5; ++i) before[i] = inner[i];
  // Used as a term to be spread and as a factor to be raised.
  simpl_simplify(sum({inner, num(3), x, num(1)}));
  simpl_simplify(power(inner, num(2)));
  simpl_simplify(prod({inner, num(1), inner, num(1)}));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(inner[i], before[i]) << i;
}


// Enough distinct entries that every bucket is made, filled and grown several times over: each
// entry stays findable, none is lost or entered twice.
TEST_F(DriverTest, EntriesStayFindableWhileBucketsGrow) {
  constexpr std::int32_t COUNT = 60000, FIRST = 1000000;
  std::uint32_t before = hashtab_count(simpl_table);
  std::vector<Dag> stored;
  for (std::int32_t k = 0; k < COUNT; ++k) {
    Dag d = simpl_simplify(num(FIRST + k));
    ASSERT_TRUE(d.simplified());
    stored.push_back(d);
  }
  EXPECT_EQ(hashtab_count(simpl_table), before + COUNT);
  for (std::int32_t k = 0; k < COUNT; ++k) ASSERT_EQ(simpl_simplify(num(FIRST + k)), stored[k]) << k;
  // What the common tail enters, a later simplification finds.
  Dag elements = simpl_simplify(seq({nm("x"), stored[0]}));
  std::uint32_t with_elements = hashtab_count(simpl_table);
  Dag entered = simpl_enter(node(TAG_LIST, {elements}));
  EXPECT_EQ(simpl_simplify(node(TAG_LIST, {elements})), entered);
  EXPECT_EQ(hashtab_count(simpl_table), with_elements + 1);
}
TEST_F(DriverTest, SameComparesPairsAsMultisets) {
  Dag x = nm("x"), y = nm("y");
  Dag a = simpl_simplify(sum({x, num(1), y, num(2)}));
  EXPECT_EQ(simpl_same(a, sum({y, num(2), x, num(1)})), 1);
  EXPECT_EQ(simpl_same(a, sum({y, num(1), x, num(2)})), 0);
  EXPECT_EQ(simpl_same(a, sum({x, num(1), x, num(1)})), 0);
  Dag f = simpl_simplify(node(TAG_FUNCTION, {nm("f"), seq({x, y})}));
  EXPECT_EQ(simpl_same(f, node(TAG_FUNCTION, {nm("f"), S(seq({x, y}))})), 1);
  EXPECT_EQ(simpl_same(f, node(TAG_FUNCTION, {nm("f"), S(seq({y, x}))})), 0);
}

TEST_F(DriverTest, ATableHitKeepsTheStoredDagAlive) {
  Dag x = nm("x"), y = nm("y");
  Dag stored = simpl_simplify(sum({x, num(5), y, num(1)}));
  // The stored DAG is from a generation that has never recorded a depth.
  std::uint32_t stale = 200;
  storage_state.lowest_depth[stale] = 0;
  stored.header() = (stored.header() & ~HDR_GENERATION_MASK) | (stale << 24);
  Dag fresh = sum({y, num(1), x, num(5)});
  EXPECT_EQ(simpl_simplify(fresh), stored);
  EXPECT_EQ(stored.header() >> 24, fresh.header() >> 24);
}

TEST_F(DriverTest, FlattenPairsSplicesIntegerPowersOfProducts) {
  Dag x = nm("x"), y = nm("y"), z = nm("z");
  Dag xy = simpl_simplify(prod({x, num(1), y, num(2)}));
  Dag root = simpl_simplify(prod({x, num(1), y, num(1)}));
  Dag d = prod({z, num(1), xy, num(3), root, rat(1, 2)});
  for (std::uint32_t i = 1; i < d.length(); ++i) d.set_op(i, simpl_simplify(d.op(i)));
  Dag r = flatten_pairs(d, PairKind::prod, 1);
  ASSERT_EQ(r.length(), 9u);
  EXPECT_EQ(r.op(1), z);
  EXPECT_EQ(r.op(3), x);
  EXPECT_EQ(r.op(4), num(3));
  EXPECT_EQ(r.op(5), y);
  EXPECT_EQ(r.op(6), num(6));
  EXPECT_EQ(r.op(7), root);  // a fractional power of a product stays whole
}

TEST_F(DriverTest, RenewGivesMarkedDagsTheCurrentGeneration) {
  Dag d = sum({nm("x"), num(2)});
  std::uint32_t current = storage_state.current_generation >> 24;
  d.header() = (d.header() & ~HDR_GENERATION_MASK) | (255u << 24);
  gc_renew(d);
  EXPECT_EQ(d.header() >> 24, current);
  // A live generation with a recorded depth no deeper than now is left alone.
  FrameScope deeper;
  deeper.frame().depth = 5;
  std::uint32_t kept = 7;
  storage_state.lowest_depth[kept] = 3;
  d.header() = (d.header() & ~HDR_GENERATION_MASK) | (kept << 24);
  gc_renew(d);
  EXPECT_EQ(d.header() >> 24, kept);
  // Operands are renewed too, the integer digits of a number are not looked at.
  Dag big = make_integer(123456789);
  Dag f = node(TAG_FUNCTION, {nm("f"), seq({big})});
  Dag args = f.op(2);
  args.header() = (args.header() & ~HDR_GENERATION_MASK) | (255u << 24);
  gc_renew_operands(f);
  EXPECT_EQ(args.header() >> 24, current);
  // Old data stays old (other old DAGs may hold it untraced): the generation is noted instead.
  std::uint32_t old = storage_state.old_generation;
  args.header() = (args.header() & ~HDR_GENERATION_MASK) | (old << 24);
  std::size_t noted = storage_state.old_dags_renewed.size();
  gc_renew_operands(f);
  EXPECT_EQ(args.header() >> 24, old);
  ASSERT_EQ(storage_state.old_dags_renewed.size(), noted + 2);
  EXPECT_EQ(storage_state.old_dags_renewed[noted], args.ref);
  EXPECT_EQ(storage_state.old_dags_renewed[noted + 1], current);
}

TEST_F(DriverTest, RelationWithLocalsInsideAProcedureStaysUnshared) {
  // A procedure's body is being simplified, and the relation holds one of its locals.
  ScopeRecord record{NULL_DAG, nullptr};
  scope_scoping_stack = &record;
  Dag x = new_dag2(TAG_LOCAL, 1);
  Dag r = simpl_simplify(sum({equation(x, num(1)), num(1), x, num(2)}));
  scope_scoping_stack = nullptr;
  ASSERT_EQ(r.type(), SUM);
  EXPECT_FALSE(r.simplified());
  EXPECT_EQ(r.length(), 5u);
  EXPECT_EQ(r.op(1), S(equation(x, num(1))));
  EXPECT_EQ(r.op(4), num(2));
}

}  // namespace
