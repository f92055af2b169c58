// Long multiplication: schoolbook and Karatsuba paths against the decimal oracle, in place and
// out of place, the lazy-carry extremes, and products too large for one scratch.
#include "tests/unit/numbers/numbers_fixture.h"

namespace {

using LongMultiplication = NumbersTest;

// The tests here multiply random or all-nine integers and check each product against an
// independent answer: the decimal oracle, a closed form, residues modulo small numbers, or a
// second multiplication path. Decimal text becomes an integer through Z, goes through
// integer_multiply and often multiply_in_place as well, and comes back as text or is compared as a
// DAG. One test skips DAGs and drives the digit-vector routines directly. The vector choice and
// the scratch object are state that outlives a single call.
std::string random_words(DigitSource& source, std::uint32_t words) {
  // Four decimal digits fill one word, so 3 words means 9 to 12 digits. The count must be at least
  // 1, because the unsigned subtraction would wrap at 0.
  std::size_t digits = 4 * (words - 1) + 1 + source.below(4);
  return source.digits(digits);
}

// In place: the product overwrites its second factor.
Dag multiply_in_place(Dag a, Dag b) {
  // Each length counts the header word, so the sum minus one leaves a single header plus all digit
  // words: 3 and 7 digit words have lengths 4 and 8, and the buffer gets 11.
  std::uint32_t cap = a.length() + b.length() - 1;
  Dag r = integer_copy_into_buffer(b, cap);
  integer_mul_into(a, r, r);
  // The product can need one word less than the buffer holds, as in 1 x 1, and a leading zero word
  // would not be a well-formed integer.
  integer_shrink(r, cap);
  return r;
}

TEST_F(LongMultiplication, ProductsAroundTheThresholdsMatchTheOracle) {
  DigitSource source(11);
  struct Shape {
    std::uint32_t k, l;
  } shapes[] = {{1, 1},   {3, 7},   {24, 24},  {24, 25},  {25, 24},  {25, 25}, {26, 40},
                {31, 31}, {32, 33}, {25, 1000}, {1000, 25}, {40, 300}, {200, 201}, {16, 500},
                {47, 48}, {64, 64}, {100, 37}, {600, 750}};
  for (const Shape& s : shapes) {
    // Round 0 has two positive factors, round 1 a negative first factor and round 2 a negative
    // second one.
    for (int round = 0; round < 3; ++round) {
      std::string a = with_sign(round == 1, random_words(source, s.k));
      std::string b = with_sign(round == 2, random_words(source, s.l));
      std::string expected = (Decimal(a) * Decimal(b)).text();
      Dag p = integer_multiply(Z(a), Z(b));
      ASSERT_TRUE(well_formed(p));
      ASSERT_EQ(text_of(p), expected) << s.k << " x " << s.l << " words";
      Dag in_place = multiply_in_place(Z(a), Z(b));
      ASSERT_EQ(text_of(in_place), expected) << s.k << " x " << s.l << " words, in place";
    }
  }
}

TEST_F(LongMultiplication, AllNineWordsNeedNoCarryWordBeyondTheProduct) {
  for (std::uint32_t words : {9u, 10u, 24u, 25u, 40u, 333u}) {
    // Each word holds 9999, the largest digit, which drives the column sums to their maximum. For
    // a single word the square is 99980001: three nines, an 8, three zeros and a 1.
    std::string nines(4 * words, '9');
    Dag x = Z(nines);
    // (10^n - 1)^2 = 10^2n - 2*10^n + 1: exactly 2n digits.
    std::string expected = std::string(4 * words - 1, '9') + "8" + std::string(4 * words - 1, '0') + "1";
    EXPECT_EQ(text_of(integer_multiply(x, x)), expected) << words;
    EXPECT_EQ(text_of(multiply_in_place(x, x)), expected) << words;
  }
}

// The digit-vector routines agree with each other in store and add mode.
TEST_F(LongMultiplication, KaratsubaAgreesWithSchoolbookOnDigitVectors) {
  DigitSource source(12);
  for (std::uint32_t m : {16u, 30u, 128u, 129u, 301u, 520u}) {
    for (std::uint32_t n : {16u, 29u, 127u, 128u, 200u, 260u}) {
      // The first factor is kept at least as long as the second, so m = 30 runs with n = 16 and 29
      // only.
      if (n > m) continue;
      std::vector<std::int32_t> p(m), q(n);
      // About one word in three is forced to 9999, to push the lazy column sums towards their
      // limit.
      for (auto& w : p) w = static_cast<std::int32_t>(source.below(3) ? source.below(10000) : 9999);
      for (auto& w : q) w = static_cast<std::int32_t>(source.below(3) ? source.below(10000) : 9999);
      // Word i times word j lands in column i + j, at most m + n - 2. Carries stay inside the lazy
      // words, so no extra column is needed.
      std::vector<std::int32_t> school(m + n - 1), kara(m + n - 1);
      // The estimate can be 0, and the extra word keeps the vector from being empty.
      std::vector<std::int32_t> scratch(integer_karatsuba_scratch_estimate(m, n) + 1);
      schoolbook_multiply(p.data(), m, q.data(), n, school.data());
      karatsuba_multiply(p.data(), q.data(), kara.data(), m, n, scratch.data(), MulMode::store);
      // Lazy words carried into base 10000 with plain 64-bit arithmetic.
      auto value = [](const std::vector<std::int32_t>& lazy) {
        std::vector<std::int64_t> out;
        std::int64_t carry = 0;
        for (std::int32_t w : lazy) {
          carry += w;
          out.push_back(carry % 10000);
          carry /= 10000;
        }
        // The carry left after the top column can itself exceed one word: a lone 99980001 gives 1
        // and then 9998. Zero words at the top are dropped so that equal values give equal
        // vectors.
        for (; carry; carry /= 10000) out.push_back(carry % 10000);
        while (!out.empty() && out.back() == 0) out.pop_back();
        return out;
      };
      auto expected = value(school);
      // Lazy words may differ while the number is the same: {10000, 0} and {0, 1} both carry out
      // to {0, 1}.
      ASSERT_EQ(value(kara), expected) << m << " x " << n;
      // Add mode doubles the product already there.
      karatsuba_multiply(p.data(), q.data(), kara.data(), m, n, scratch.data(), MulMode::add);
      // The schoolbook side is doubled too, so both vectors should now hold twice the product.
      integer_multiply_accumulate(p.data(), m, q.data(), n, school.data());
      ASSERT_EQ(value(kara), value(school)) << m << " x " << n << " add mode";
      for (std::int32_t w : kara) ASSERT_TRUE(w >= 0 && w < LAZY_WORD_LIMIT);
    }
  }
  EXPECT_EQ(integer_karatsuba_scratch_estimate(100, 15), 0u);
  EXPECT_EQ(integer_karatsuba_scratch_estimate(SCHOOLBOOK_BELOW_WORDS - 1, 500), 0u);
  EXPECT_EQ(integer_karatsuba_scratch_estimate(SCHOOLBOOK_BELOW_WORDS, SCHOOLBOOK_BELOW_WORDS),
            2 * (SCHOOLBOOK_BELOW_WORDS / 2) + 2u);
}

// Residues modulo machine-sized numbers check products far beyond the oracle's reach.
std::int64_t residue(Dag x, std::int32_t m) {
  return integer_to_int(integer_mod(x, make_integer(m), false));
}

TEST_F(LongMultiplication, ProductsCutForTheScratchLimitAreExact) {
  DigitSource source(13);
  // Both shapes total 130000 words, once balanced and once lopsided.
  for (auto [k, l] : {std::pair{65000u, 65000u}, std::pair{100000u, 30000u}}) {
    Dag a = Z(random_words(source, k)), b = Z(random_words(source, l));
    Dag p = integer_multiply(a, b);
    ASSERT_TRUE(well_formed(p));
    for (std::int32_t m : {9973, 10007, 65521, 199999, 214748}) {
      // The residue of a product is the product of the residues, reduced again. With moduli up to
      // 214748 the intermediate stays below about 4.7e10, far inside 64 bits.
      std::int64_t expected = residue(a, m) * residue(b, m) % m;
      ASSERT_EQ(residue(p, m), expected) << k << " x " << l << " mod " << m;
    }
    if (k == l) {
      Dag q = multiply_in_place(a, b);
      ASSERT_EQ(integer_compare(p, q), 0) << k << " x " << l << " in place";
    }
  }
}

// The loops are built for several vector widths; all must give the same products.
TEST_F(LongMultiplication, EveryBuildOfTheLoopsAgrees) {
  DigitSource source(14);
  for (std::uint32_t words : {1u, 7u, 24u, 25u, 31u, 33u, 64u, 65u, 97u, 130u, 1000u}) {
    for (std::uint32_t other : {3u, 16u, 24u, 40u, 129u, 1000u}) {
      Dag a = Z(random_words(source, words)), b = Z(random_words(source, other));
      integer_mul_use_vectors(MulVectors::best);
      Dag best = integer_multiply(a, b);
      for (MulVectors which : {MulVectors::baseline, MulVectors::wide}) {
        integer_mul_use_vectors(which);
        Dag other_build = integer_multiply(a, b);
        ASSERT_TRUE(well_formed(other_build));
        ASSERT_EQ(integer_compare(best, other_build), 0) << words << " x " << other;
      }
    }
  }
  // Agreement between builds would not expose an error they share, so each build also meets the
  // oracle once.
  for (MulVectors which : {MulVectors::baseline, MulVectors::wide}) {
    integer_mul_use_vectors(which);
    Decimal x(source.digits(900)), y(source.digits(700));
    EXPECT_EQ(text_of(integer_multiply(Z(x), Z(y))), (x * y).text());
  }
  // The loop above leaves the wide build selected, and the choice would carry over to later tests
  // in the same process.
  integer_mul_use_vectors(MulVectors::best);
}

TEST_F(LongMultiplication, ScratchIsReusedUntilALargerOneIsNeeded) {
  // 400 digits make 100 words.
  Dag a = Z(std::string(400, '7'));
  integer_multiply(a, a);
  Dag first = integer_mul_scratch_object();
  ASSERT_TRUE(first);
  integer_multiply(a, a);
  EXPECT_EQ(integer_mul_scratch_object(), first);
  EXPECT_GE(mul_scratch(5000).length(), 5000u);
  EXPECT_LE(mul_scratch(200000).length(), DAG_MAX_LENGTH);
}

}  // namespace
