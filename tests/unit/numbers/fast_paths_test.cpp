// The faster integer algorithms (transform products, division by a reciprocal, Lehmer gcd,
// product-tree factorials) against the decimal oracle and against the classic paths, over
// sizes on both sides of each switch-over, signs, zero, one-word operands, powers of 10000 and
// exact quotients.
#include <functional>

#include "kernel/numbers/thresholds.h"
#include "tests/unit/numbers/numbers_fixture.h"

namespace {

// Runs the test body with switch-over sizes of its own; the defaults come back afterwards.
class FastPaths : public NumbersTest {
 protected:
  void TearDown() override {
    integer_thresholds = integer_default_thresholds();
    NumbersTest::TearDown();
  }
  static void use_classic_paths() {
    integer_thresholds.ntt_words = UINT32_MAX;
    integer_thresholds.ntt_long_words = UINT32_MAX;
    integer_thresholds.newton_words = UINT32_MAX;
    integer_thresholds.lehmer_words = UINT32_MAX;
    integer_thresholds.half_gcd_words = UINT32_MAX;
    integer_thresholds.product_tree_factorial = INT32_MAX;
  }
  // Every fast path from tiny operands on.
  static void use_fast_paths_everywhere() {
    integer_thresholds.ntt_words = 25;
    integer_thresholds.ntt_long_words = 25;
    integer_thresholds.newton_words = 2;
    integer_thresholds.lehmer_words = 2;
    integer_thresholds.half_gcd_words = 9;
    integer_thresholds.product_tree_factorial = 13;
  }
};

// Decimal text of the given number of base-10000 words, in the oracle's carry-heavy shapes.
std::string words_text(DigitSource& source, std::uint32_t words) {
  return source.digits(4 * (words - 1) + 1 + source.below(4));
}

// A power of 10000 (one followed by zero words), signed.
std::string power_of_10000(std::uint32_t zero_words, bool negative) {
  std::string digits(4 * zero_words + 1, '0');
  digits[0] = '1';
  return with_sign(negative, digits);
}

std::int64_t residue(Dag x, std::int32_t m) {
  return integer_to_int(integer_mod(x, make_integer(m), false));
}

struct Quotient {
  Dag q, r;
};
Quotient divrem(Dag a, Dag b) {
  Quotient out;
  out.r = integer_divrem(a, b, &out.q);
  return out;
}

TEST_F(FastPaths, TransformProductsMatchTheOracleAndKaratsuba) {
  DigitSource source(21);
  struct Shape {
    std::uint32_t k, l;
  } shapes[] = {{25, 25}, {26, 25}, {40, 333}, {64, 64}, {65, 64}, {127, 129}, {500, 31}, {300, 300}};
  for (const Shape& s : shapes) {
    for (int round = 0; round < 3; ++round) {
      std::string a = with_sign(round == 1, words_text(source, s.k));
      std::string b = with_sign(round != 0, words_text(source, s.l));
      use_fast_paths_everywhere();
      Dag fast = integer_multiply(Z(a), Z(b));
      ASSERT_TRUE(well_formed(fast));
      ASSERT_EQ(text_of(fast), (Decimal(a) * Decimal(b)).text()) << s.k << " x " << s.l;
      // The same factor twice takes the squaring transform.
      Dag x = Z(a);
      ASSERT_EQ(text_of(integer_multiply(x, x)), (Decimal(a) * Decimal(a)).text()) << s.k;
    }
  }
  // Beyond the oracle's reach: the classic path and residues, at the default switch-over.
  for (auto [k, l] : {std::pair{2999u, 3000u}, std::pair{30000u, 30000u}, std::pair{33000u, 40000u},
                      std::pair{65535u, 65535u}, std::pair{120000u, 11070u}}) {
    Dag a = Z(words_text(source, k)), b = Z(words_text(source, l));
    integer_thresholds = integer_default_thresholds();
    Dag fast = integer_multiply(a, b);
    ASSERT_TRUE(well_formed(fast));
    for (std::int32_t m : {9973, 65521, 214748})
      ASSERT_EQ(residue(fast, m), residue(a, m) * residue(b, m) % m) << k << " x " << l;
    if (k < 10000) {
      use_classic_paths();
      ASSERT_EQ(integer_compare(fast, integer_multiply(a, b)), 0) << k << " x " << l;
    }
  }
}

TEST_F(FastPaths, TransformProductsOfExtremeWords) {
  use_fast_paths_everywhere();
  // The longest product has the largest columns the transform must give exactly.
  for (std::uint32_t words : {25u, 100u, 2047u, 2048u, 65535u}) {
    std::string nines(4 * words, '9');
    std::string expected = std::string(4 * words - 1, '9') + "8" + std::string(4 * words - 1, '0') + "1";
    Dag x = Z(nines), y = Z(nines);
    EXPECT_EQ(text_of(integer_multiply(x, y)), expected) << words;
    EXPECT_EQ(text_of(integer_multiply(x, x)), expected) << words << " squared";
    if (2 * words + 4 > INTEGER_MAX_DIGIT_WORDS) continue;
    Dag p = integer_multiply(Z(power_of_10000(words, true)), Z(power_of_10000(words + 3, false)));
    EXPECT_EQ(text_of(p), power_of_10000(2 * words + 3, true));
  }
}

}  // namespace

namespace {

// q * b + r == a, |r| < |b|, r with a's sign (or zero), against the oracle when it is small.
void expect_division(const std::string& a, const std::string& b) {
  Quotient fast = divrem(Z(a), Z(b));
  ASSERT_TRUE(well_formed(fast.q) && well_formed(fast.r));
  if (a.size() + b.size() < 1000) {
    Decimal q, r;
    divide(Decimal(a), Decimal(b), &q, &r);
    ASSERT_EQ(text_of(fast.q), q.text()) << a << " / " << b;
    ASSERT_EQ(text_of(fast.r), r.text()) << a << " / " << b;
    return;
  }
  Dag back = integer_add(integer_multiply(fast.q, Z(b)), fast.r);
  ASSERT_EQ(text_of(back), a);
  ASSERT_LT(integer_compare_abs(fast.r, Z(b)), 0);
  ASSERT_TRUE(integer_is_zero(fast.r) || (fast.r.tag() == TAG_INTNEG) == (a[0] == '-'));
}

TEST_F(FastPaths, ReciprocalDivisionMatchesTheOracle) {
  DigitSource source(22);
  struct Shape {
    std::uint32_t dividend, divisor;
  } shapes[] = {{3, 2}, {5, 3}, {10, 5}, {30, 25}, {49, 25}, {50, 25}, {51, 26}, {80, 30},
                {130, 65}, {200, 60}};
  for (const Shape& s : shapes) {
    for (int round = 0; round < 4; ++round) {
      use_fast_paths_everywhere();
      std::string a = with_sign(round & 1, words_text(source, s.dividend));
      std::string b = with_sign(round & 2, words_text(source, s.divisor));
      expect_division(a, b);
      // An exact quotient: remainder zero, INTPOS.
      std::string product = text_of(integer_multiply(Z(a), Z(b)));
      Quotient exact = divrem(Z(product), Z(b));
      ASSERT_EQ(text_of(exact.q), a);
      ASSERT_TRUE(integer_is_zero(exact.r) && exact.r.tag() == TAG_INTPOS);
      // One less than a multiple: the largest remainder.
      expect_division(text_of(integer_subtract(Z(product), make_integer(1))), b);
    }
  }
  use_fast_paths_everywhere();
  expect_division(power_of_10000(60, false), power_of_10000(20, true));
  expect_division(power_of_10000(60, true), text_of(integer_subtract(Z(power_of_10000(20, false)), make_integer(1))));
}

TEST_F(FastPaths, ReciprocalDivisionAgreesWithTheClassicPathAtItsSizes) {
  DigitSource source(23);
  for (auto [n, m] : {std::pair{800u, 399u}, std::pair{801u, 400u}, std::pair{5000u, 2000u},
                      std::pair{3000u, 2900u}, std::pair{8000u, 3000u}}) {
    Dag a = Z(words_text(source, n)), b = Z(with_sign(true, words_text(source, m)));
    integer_thresholds = integer_default_thresholds();
    Quotient fast = divrem(a, b);
    use_classic_paths();
    Quotient classic = divrem(a, b);
    ASSERT_EQ(integer_compare(fast.q, classic.q), 0) << n << " / " << m;
    ASSERT_EQ(integer_compare(fast.r, classic.r), 0) << n << " / " << m;
  }
}

}  // namespace

namespace {

TEST_F(FastPaths, LehmerGcdMatchesTheOracleAndTheClassicPath) {
  DigitSource source(24);
  for (std::uint32_t words : {4u, 5u, 8u, 20u, 61u}) {
    for (int round = 0; round < 4; ++round) {
      std::string common = words_text(source, 1 + static_cast<std::uint32_t>(source.below(words)));
      std::string x = text_of(integer_multiply(Z(common), Z(words_text(source, words))));
      std::string y = with_sign(round & 1, text_of(integer_multiply(Z(common), Z(words_text(source, words + round)))));
      use_fast_paths_everywhere();
      Dag fast = integer_gcd(Z(x), Z(y));
      ASSERT_TRUE(well_formed(fast));
      ASSERT_EQ(text_of(fast), gcd(Decimal(x), Decimal(y)).text()) << x << ", " << y;
      // Coprime neighbours, zero and one, a power of 10000.
      ASSERT_EQ(text_of(integer_gcd(Z(x), integer_add(Z(x), make_integer(1)))), "1");
      ASSERT_EQ(text_of(integer_gcd(Z(y), make_integer(0))), Decimal(y).magnitude().text());
      ASSERT_EQ(text_of(integer_gcd(Z(power_of_10000(words, false)), Z(power_of_10000(words + 1, true)))),
                power_of_10000(words, false));
    }
  }
  for (auto [k, l] : {std::pair{2500u, 2500u}, std::pair{3000u, 1200u}}) {
    Dag common = Z(words_text(source, 300));
    Dag a = integer_multiply(common, Z(words_text(source, k))), b = integer_multiply(common, Z(words_text(source, l)));
    integer_thresholds = integer_default_thresholds();
    Dag fast = integer_gcd(a, b);
    use_classic_paths();
    ASSERT_EQ(integer_compare(fast, integer_gcd(a, b)), 0) << k << ", " << l;
  }
}

// The half-gcd against Lehmer's loop, over lengths on both sides of its recursion's base: a
// planted common factor of either sign, consecutive Fibonacci numbers (every quotient 1), a
// multiple, powers of 10000, a much shorter second operand.
TEST_F(FastPaths, HalfGcdMatchesLehmersLoop) {
  DigitSource source(26);
  auto agree = [](Dag a, Dag b, const char* what) {
    use_fast_paths_everywhere();
    Dag fast = integer_gcd(a, b);
    ASSERT_TRUE(well_formed(fast)) << what;
    integer_thresholds = integer_default_thresholds();
    integer_thresholds.half_gcd_words = UINT32_MAX;
    ASSERT_EQ(integer_compare(fast, integer_gcd(a, b)), 0) << what;
  };
  for (std::uint32_t words : {150u, 170u, 330u, 700u, 2500u}) {
    for (int round = 0; round < 3; ++round) {
      Dag common = Z(words_text(source, 1 + static_cast<std::uint32_t>(source.below(words))));
      Dag a = integer_multiply(common, Z(words_text(source, words)));
      Dag b = integer_multiply(common, Z(with_sign(round == 1, words_text(source, words - 1 + round))));
      agree(a, b, "planted factor");
      agree(integer_multiply(a, Z(words_text(source, 5))), a, "multiple");
    }
    agree(Z(power_of_10000(words, true)), Z(power_of_10000(words - 3, false)), "powers of 10000");
    agree(Z(words_text(source, words)), Z(words_text(source, 12)), "short second operand");
  }
  Dag x = make_integer(0), y = make_integer(1);
  for (int i = 0; i < 12000; ++i) {
    Dag next = integer_add(x, y);
    x = y;
    y = next;
  }
  agree(y, x, "Fibonacci neighbours");
  agree(integer_multiply(y, make_integer(7919)), integer_multiply(x, make_integer(7919)), "Fibonacci times 7919");
}

TEST_F(FastPaths, ProductTreeFactorialsMatchTheRunningProduct) {
  for (std::int32_t n : {13, 14, 100, 463, 464, 465, 600, 601, 2000}) {
    use_fast_paths_everywhere();
    Dag tree = integer_factorial(n);
    ASSERT_TRUE(well_formed(tree));
    use_classic_paths();
    ASSERT_EQ(integer_compare(tree, integer_factorial(n)), 0) << n;
  }
  integer_thresholds = integer_default_thresholds();
  EXPECT_EQ(raised_message([] { integer_factorial(32177); }), "object too large");
  Dag f = integer_factorial(32176);
  EXPECT_EQ(residue(f, 9973), 0);
  EXPECT_EQ(integer_ndigits(f), 131064u);
}

}  // namespace

namespace {

// Work memory refused halfway through a fast path: the error comes through and every buffer of
// the operation still reads as whole blocks, so the collector can walk the heap afterwards.
TEST_F(FastPaths, RefusedWorkMemoryLeavesTheHeapWalkable) {
  DigitSource source(25);
  Dag a = Z(words_text(source, 300)), b = Z(words_text(source, 290)), c = Z(words_text(source, 120));
  use_fast_paths_everywhere();
  std::function<void()> operations[] = {
      [&] { integer_multiply(a, b); },
      [&] { integer_power(b, 9); },
      [&] { Dag q; integer_divrem(integer_multiply(a, b), c, &q); },
      [&] { integer_gcd(integer_multiply(a, c), integer_multiply(b, c)); },
      [&] { integer_factorial(3000); },
  };
  for (auto& operation : operations) {
    for (std::uint64_t units = 0; units < 4; ++units) {
      storage_free_lists_discard();
      storage_set_heap_limit(storage_state.heap_words + units * 16381);
      std::string message = raised_message(operation);
      storage_set_heap_limit(0);
      std::string why;
      ASSERT_TRUE(storage_heap_check(&why)) << why << " after " << message;
    }
  }
}

}  // namespace
