// Integers: layout and machine conversion, decimal text, addition, division, residues, gcd,
// powers, factorials and decimal shifts, checked against the decimal oracle.
#include <climits>
#include <cmath>

#include "tests/unit/numbers/numbers_fixture.h"

namespace {

using Integers = NumbersTest;

// Words are base 10000 with the least significant first, and the sign lives only in the tag.
// INT32_MAX = 21 * 10^8 + 4748 * 10^4 + 3647 gives {3647, 4748, 21}. INT32_MIN has the magnitude
// 2147483648, which no int32 holds, so a plain negation during conversion would overflow.
TEST_F(Integers, MachineIntegersRoundTripWithTheirLayout) {
  struct Case {
    std::int32_t v;
    Word tag;
    std::vector<std::uint32_t> words;
  } cases[] = {
      {0, TAG_INTPOS, {0}},
      {139, TAG_INTPOS, {139}},
      {-140, TAG_INTNEG, {140}},
      {140, TAG_INTPOS, {140}},
      {-141, TAG_INTNEG, {141}},
      {9999, TAG_INTPOS, {9999}},
      {10000, TAG_INTPOS, {0, 1}},
      {-99999999, TAG_INTNEG, {9999, 9999}},
      {100000000, TAG_INTPOS, {0, 0, 1}},
      {INT32_MAX, TAG_INTPOS, {3647, 4748, 21}},
      {INT32_MIN, TAG_INTNEG, {3648, 4748, 21}},
  };
  for (const Case& c : cases) {
    Dag x = make_integer(c.v);
    EXPECT_EQ(x.tag(), c.tag) << c.v;
    EXPECT_EQ(words_of(x), c.words) << c.v;
    EXPECT_EQ(integer_to_int(x), c.v);
    EXPECT_TRUE(integer_equals_int(x, c.v));
    // Any other value serves here; 0 is compared with 1 and everything else with 0.
    EXPECT_FALSE(integer_equals_int(x, c.v == 0 ? 1 : 0));
    EXPECT_EQ(text_of(x), std::to_string(c.v));
  }
  // The shared objects are made once; their neighbours outside the range are new each time.
  EXPECT_EQ(make_integer(139), make_integer(139));
  EXPECT_EQ(make_integer(-140), make_integer(-140));
  // Comparing two Dags with == asks whether they are the same object, not whether the numbers
  // agree: two separate 140s are unequal. Tests that need equal values use integer_compare or the
  // text.
  EXPECT_NE(make_integer(140), make_integer(140));
  EXPECT_NE(make_integer(-141), make_integer(-141));
  EXPECT_TRUE(make_integer(0).simplified());
  numbers_init();
  EXPECT_EQ(make_integer(7), make_integer(7)) << "a second init keeps the shared objects";
}

// The first two texts lie one past each end of the int32 range. The third still has three words,
// like INT32_MAX, so the word count alone cannot decide; the last has five.
TEST_F(Integers, ValuesOutsideTheMachineRangeAreRefused) {
  for (const char* text : {"2147483648", "-2147483649", "99999999999", "123456789012345678"}) {
    Dag x = Z(text);
    EXPECT_EQ(raised_message([&] { integer_to_int(x); }), "integer too large in context") << text;
    EXPECT_FALSE(integer_equals_int(x, INT32_MAX));
    EXPECT_FALSE(integer_equals_int(x, INT32_MIN));
  }
  // The negative end reaches one further than the positive: 2147483648 is refused above while its
  // negation converts.
  EXPECT_EQ(integer_to_int(Z("-2147483648")), INT32_MIN);
  EXPECT_FALSE(integer_equals_int(NULL_DAG, 0)) << "not an integer at all";
}

// The lengths lie around multiples of four, where the top word goes from full to a single digit.
TEST_F(Integers, DecimalTextRoundTripsAndItsLimit) {
  DigitSource source(1);
  for (std::size_t n : {1, 4, 5, 8, 9, 10, 11, 12, 13, 100, 4001, 9999}) {
    std::string digits = source.digits(n);
    // Three leading zeros shift the grouping into words, so a reader that cut the text from the
    // left or kept the zeros would give wrong words or a zero top word.
    Dag x = Z(std::string("000").append(digits));
    EXPECT_TRUE(well_formed(x));
    EXPECT_EQ(text_of(x), digits);
    EXPECT_EQ(integer_ndigits(x), n);
    EXPECT_EQ(text_of(Z(with_sign(true, digits))), with_sign(true, digits));
  }
  EXPECT_EQ(words_of(Z("12345678901")), (std::vector<std::uint32_t>{8901, 4567, 123}));
  EXPECT_EQ(Z("0000"), make_integer(0));
  // Zero counts no digits although its text is "0", so code that sizes a result from this count
  // must allow for it.
  EXPECT_EQ(integer_ndigits(make_integer(0)), 0u);
  std::string most(INTEGER_MAX_DECIMAL_DIGITS, '7');
  // The longest permitted decimal text fills a dag to its maximum length exactly, which is why one
  // more digit is refused.
  EXPECT_EQ(Z(most).length(), DAG_MAX_LENGTH);
  EXPECT_EQ(raised_message([&] { Z(most + "7"); }), "object too large");
}

// The third argument is the number of decimal places the second number takes up, so the result is
// a * 10^n + b: 12, 5 and 3 give 12005, with the missing zeros filled in.
TEST_F(Integers, AppendDigitsBuildsMantissas) {
  EXPECT_EQ(text_of(integer_append_digits(Z("12"), Z("5"), 3)), "12005");
  EXPECT_EQ(text_of(integer_append_digits(Z("123456789"), Z("98765432123"), 11)),
            "12345678998765432123");
  Dag b = Z("42");
  // With nothing in front, the second number itself comes back, not a copy.
  EXPECT_EQ(integer_append_digits(make_integer(0), b, 4), b);
  Dag a = make_integer(3);
  EXPECT_EQ(integer_negate(a).tag(), TAG_INTNEG);
  // There is no negative zero: negating zero gives the shared zero, whose tag is INTPOS.
  EXPECT_EQ(integer_negate(make_integer(0)), make_integer(0));
  EXPECT_EQ(a.tag(), TAG_INTPOS) << "the argument is not changed";
}

TEST_F(Integers, AdditionAndSubtractionMatchTheOracle) {
  DigitSource source(2);
  // The first 200 rounds use up to 20 digits, where signs, cancellation and unequal lengths meet
  // often; the rest go up to 600 digits for long carry and borrow chains.
  for (int round = 0; round < 400; ++round) {
    std::string a = source.signed_digits(1 + source.below(round < 200 ? 20 : 600));
    std::string b = source.signed_digits(1 + source.below(round < 200 ? 20 : 600));
    Dag sum = integer_add(Z(a), Z(b));
    Dag difference = integer_subtract(Z(a), Z(b));
    ASSERT_TRUE(well_formed(sum) && well_formed(difference));
    ASSERT_EQ(text_of(sum), (Decimal(a) + Decimal(b)).text()) << a << " + " << b;
    ASSERT_EQ(text_of(difference), (Decimal(a) - Decimal(b)).text()) << a << " - " << b;
    ASSERT_EQ(integer_compare(Z(a), Z(b)), compare(Decimal(a), Decimal(b)));
  }
  // The carry runs through two full words and makes a third: 9999, 9999 becomes 0, 0, 1.
  EXPECT_EQ(words_of(integer_add(Z("99999999"), make_integer(1))),
            (std::vector<std::uint32_t>{0, 0, 1}));
  Dag zero = integer_add(Z("-123456789"), Z("123456789"));
  EXPECT_EQ(zero.tag(), TAG_INTPOS);
  EXPECT_EQ(words_of(zero), (std::vector<std::uint32_t>{0}));
  // In place: the buffer is one of the operands.
  Dag buffer = integer_copy_into_buffer(Z("99999999"), 5);
  // The sum is written over the operand being read and grows from two words to three, so the
  // buffer must have been made larger than the number copied into it.
  integer_add_into(buffer, make_integer(1), buffer);
  EXPECT_EQ(text_of(buffer), "100000000");
  // The size given is the one the buffer was made with, not the length the number has now.
  integer_shrink(buffer, 5);
}

TEST_F(Integers, NormalizeCarriesBorrowsAndFlipsANegativeTotal) {
  Dag buffer = integer_buffer(6);
  // Puts raw signed words into the buffer, which need not be digits below 10000, and lets the
  // normalization settle them. The same buffer serves every call, so each one sets the length
  // afresh.
  auto load = [&](std::vector<std::int32_t> words, Word tag) {
    for (std::size_t i = 0; i < words.size(); ++i) buffer[1 + i] = static_cast<Word>(words[i]);
    // The generation bits must stay as they are; only tag and length are replaced. The length
    // counts the header itself, hence the 1 added to the number of words.
    buffer.header() = (buffer.header() & HDR_GENERATION_MASK) | tag | (1 + words.size());
    integer_normalize(buffer);
    return text_of(buffer);
  };
  EXPECT_EQ(load({12345, 0}, TAG_INTPOS), "12345");
  // The total is -1 + 1 * 10000 = 9999, so the top word vanishes and has to be trimmed.
  EXPECT_EQ(load({-1, 1}, TAG_INTPOS), "9999");
  // Two words near the int32 limit become four digits words, 0, 0, 20 and 20, so carries can
  // lengthen the number by more than one word.
  EXPECT_EQ(load({2000000000, 2000000000}, TAG_INTPOS), "20002000000000");
  // The total 5 - 10000 is negative under a positive tag; the words are complemented to 9995 and
  // the tag turns to INTNEG.
  EXPECT_EQ(load({5, -1}, TAG_INTPOS), "-9995");
  EXPECT_EQ(load({0, 0, 0}, TAG_INTNEG), "0");
  EXPECT_EQ(buffer.tag(), TAG_INTPOS);
  integer_shrink(buffer, 6);
}

TEST_F(Integers, DivisionMatchesTheOracle) {
  DigitSource source(3);
  for (int round = 0; round < 250; ++round) {
    std::size_t nb = 1 + source.below(round < 150 ? 12 : 300);
    std::size_t na = nb + source.below(round < 150 ? 12 : 300);
    std::string a = source.signed_digits(na), b = source.signed_digits(nb);
    // Every tenth divisor becomes a power of 10000 with its sign kept, so all words but the top
    // one are zero. In the short rounds it is often longer than the dividend, which also covers a
    // quotient of zero.
    if (round % 10 == 0) b = with_sign(b[0] == '-', std::string("1").append(4 * (1 + source.below(20)), '0'));
    Dag q;
    Dag r = integer_divrem(Z(a), Z(b), &q);
    Decimal eq, er;
    divide(Decimal(a), Decimal(b), &eq, &er);
    ASSERT_TRUE(well_formed(q) && well_formed(r));
    ASSERT_EQ(text_of(q), eq.text()) << a << " / " << b;
    ASSERT_EQ(text_of(r), er.text()) << a << " / " << b;
  }
  Dag q;
  // Division truncates toward zero and the remainder takes the dividend's sign: -7 = -3 * 2 - 1,
  // not -4 * 2 + 1.
  EXPECT_EQ(text_of(integer_divrem(make_integer(-7), make_integer(2), &q)), "-1");
  EXPECT_EQ(text_of(q), "-3");
  Dag small = Z("12345678901234");
  // A dividend smaller than the divisor is its own remainder and is returned as the same object,
  // with the shared zero as quotient.
  EXPECT_EQ(integer_divrem(small, Z("99999999999999999"), &q), small);
  EXPECT_EQ(q, make_integer(0));
  EXPECT_EQ(raised_message([] { integer_divrem(make_integer(5), make_integer(0), nullptr); }),
            "division by zero");
}

// A divisor of top word 1 and a long dividend: trial quotients are cut to 214748 and the
// division still comes out exact.
TEST_F(Integers, ClampedTrialQuotientsStillDivideExactly) {
  Dag b = Z("10000000000000001");
  // Building the dividend as quotient * b + 5 makes both results known beforehand, so this needs
  // no oracle.
  Dag a = integer_multiply(Z(std::string(200, '9')), b);
  Dag q;
  Dag r = integer_divrem(integer_add(a, make_integer(5)), b, &q);
  EXPECT_EQ(text_of(q), std::string(200, '9'));
  EXPECT_EQ(text_of(r), "5");
}

// The long division's trial quotients come from a few top words and are mended by the next
// word: divisors whose top words barely tell them apart (1 followed by zeros or by nines, all
// nines), quotients of all nines or alternating zeros and nines, remainders of zero and of the
// divisor less one, and a divisor far longer than its quotient.
TEST_F(Integers, LongDivisionOfAwkwardShapes) {
  auto words = [](const char* word, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += word;
    return s;
  };
  // Digits group into words from the right, so the text's pieces are not always the words. The
  // first divisor has 162 digits and its top word is 10, while the second has 161 and its top word
  // is 1.
  std::string divisors[] = {"1" + words("0000", 40) + "1", "1" + words("9999", 40), words("9999", 41),
                            "1" + words("0000", 3), "10000" + words("9999", 150) + "7",
                            "9999" + words("0000", 300) + "1"};
  std::string quotients[] = {words("9999", 60), "1" + words("00009999", 30), "9998", words("9999", 2)};
  for (const std::string& b : divisors) {
    for (const std::string& q : quotients) {
      Dag product = integer_multiply(Z(q), Z(b));
      for (bool largest : {false, true}) {
        // A remainder of b - 1 leaves the dividend one short of the next multiple, so a quotient
        // word guessed one too high and not mended shows at once; a remainder of 0 catches one
        // guessed too low.
        Dag r = largest ? integer_subtract(Z(b), make_integer(1)) : make_integer(0);
        Dag quotient;
        Dag rest = integer_divrem(integer_add(product, r), Z(b), &quotient);
        ASSERT_TRUE(well_formed(quotient) && well_formed(rest));
        EXPECT_EQ(text_of(quotient), q) << b.size() << " digits, quotient " << q.size();
        EXPECT_EQ(text_of(rest), text_of(r)) << b.size() << " digits, quotient " << q.size();
        Dag negative;
        // Negating the dividend must flip both results and change no digit, except that a zero
        // remainder stays plain "0".
        rest = integer_divrem(integer_negate(integer_add(product, r)), Z(b), &negative);
        EXPECT_EQ(text_of(negative), "-" + q);
        EXPECT_EQ(text_of(rest), largest ? "-" + text_of(r) : "0");
      }
    }
  }
}

// Without the symmetric flag the result lies in 0 to m - 1. With it the result lies above -m/2 and
// up to m/2 inclusive, so 2 and -2 modulo 4 both give 2, while 3 gives -1. The modulus 300000
// takes two words, where 2 and 4 take one.
TEST_F(Integers, ResiduesInBothRanges) {
  struct Case {
    const char* a;
    const char* m;
    bool symmetric;
    const char* expected;
  } cases[] = {
      {"-7", "2", false, "1"},       {"2", "4", true, "2"},          {"-2", "4", true, "2"},
      {"3", "4", true, "-1"},        {"-3", "4", true, "1"},         {"0", "4", true, "0"},
      {"-7", "300000", false, "299993"}, {"150000", "300000", true, "150000"},
      {"-150000", "300000", true, "150000"}, {"160000", "300000", true, "-140000"},
      {"-123456789012345", "1000000000007", true, "-456789011484"},
      {"-123456789012345", "1000000000007", false, "543210988523"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text_of(integer_mod(Z(c.a), Z(c.m), c.symmetric)), c.expected)
        << c.a << " mod " << c.m << (c.symmetric ? " symmetric" : "");
  DigitSource source(4);
  for (int round = 0; round < 300; ++round) {
    std::string a = source.signed_digits(1 + source.below(60));
    std::string m = source.digits(1 + source.below(round % 2 ? 6 : 40));
    bool symmetric = source.below(2);
    Decimal dm(m), r = Decimal(a) % dm;
    // The oracle's remainder has the sign of a, so it is first lifted into 0 to m - 1. The strict
    // comparison then keeps exactly m/2 positive: modulo 4, 2 stays because 2 + 2 is not above 4,
    // and 3 becomes -1.
    if (r.negative) r = r + dm;
    if (symmetric && compare(r + r, dm) > 0) r = r - dm;
    ASSERT_EQ(text_of(integer_mod(Z(a), Z(m), symmetric)), r.text()) << a << " mod " << m;
  }
  Dag a = make_integer(3);
  // A number already in range comes back as the same object, so callers must not treat the result
  // as a fresh copy they may overwrite.
  EXPECT_EQ(integer_mod(a, make_integer(10), false), a) << "already a residue";
}

TEST_F(Integers, GcdAndCancellation) {
  EXPECT_EQ(small_gcd(0, -12), 12u);
  // The result is unsigned because this gcd, 2^31, does not fit an int32.
  EXPECT_EQ(small_gcd(INT32_MIN, 0), 2147483648u);
  EXPECT_EQ(small_gcd(-84, 36), 12u);
  DigitSource source(5);
  for (int round = 0; round < 60; ++round) {
    Decimal g(source.digits(1 + source.below(round < 30 ? 10 : 150)));
    Decimal a = g * Decimal(source.signed_digits(1 + source.below(120)));
    Decimal b = g * Decimal(source.signed_digits(1 + source.below(120)));
    // The planted g is only a divisor of the true gcd, since the random cofactors may share
    // factors too, so the oracle works it out again.
    Decimal expected = gcd(a, b);
    Dag za = Z(a), zb = Z(b);
    ASSERT_EQ(text_of(integer_gcd(za, zb)), expected.text());
    ASSERT_EQ(text_of(za), a.text()) << "arguments unchanged";
    IntegerPair pair;
    integer_cancel(za, zb, &pair);
    // Cancelling divides by the positive gcd, so each number keeps its own sign.
    ASSERT_EQ(text_of(pair.first), (a / expected).text());
    ASSERT_EQ(text_of(pair.second), (b / expected).text());
  }
  IntegerPair pair;
  Dag a = Z("35"), b = Z("-12");
  integer_cancel(a, b, &pair);
  EXPECT_EQ(pair.first, a) << "coprime: the arguments themselves";
  EXPECT_EQ(pair.second, b);
  EXPECT_EQ(text_of(integer_gcd(make_integer(0), make_integer(0))), "0");
  // The gcd of two zeros is 0 and cannot be divided by, so this pair has to be caught before the
  // division.
  integer_cancel(make_integer(0), make_integer(0), &pair);
  EXPECT_EQ(pair.first, make_integer(0));
}

TEST_F(Integers, PowersMatchTheOracle) {
  DigitSource source(6);
  // Bases whose leading digits sit at the edges of the size estimate's bands.
  std::vector<std::string> bases = {"2", "3", "-7", "9", "10", "11", "99", "-12", "109", "1099",
                                    "9999", "10000", "20000001", "86999", "87000", "-99999999999"};
  for (int i = 0; i < 8; ++i) bases.push_back(source.signed_digits(1 + source.below(40)));
  for (const std::string& base : bases) {
    Decimal expected(base);
    // The step grows with n, giving 2, 3, 4, 5, 6, 8, 10, 12, 15 and so on to 37: odd and even
    // exponents with varied bit patterns, without the cost of trying all of them.
    for (std::int32_t n = 2; n <= 40; n += 1 + n / 6) {
      Decimal p(1);
      // The expected power is a plain repeated product, so it shares no shortcut with the function
      // under test.
      for (std::int32_t i = 0; i < n; ++i) p = p * expected;
      Dag x = integer_power(Z(base), n);
      ASSERT_TRUE(well_formed(x));
      ASSERT_EQ(text_of(x), p.text()) << base << "^" << n;
    }
  }
  EXPECT_EQ(text_of(integer_power(make_integer(10), 30)), std::string("1").append(30, '0'));
  EXPECT_EQ(integer_ndigits(integer_power(make_integer(3), 100000)), 47713u);
  EXPECT_EQ(raised_message([] { integer_power(make_integer(2), 1741621); }), "object too large");
  // The exponent alone is enough for a refusal: 1 to any power is 1, yet this exponent raises the
  // same error as for base 2.
  EXPECT_EQ(raised_message([] { integer_power(make_integer(1), 1741621); }), "object too large");
  // Here the exponent is far smaller and the size of the result decides: about 200000 * 5.09
  // digits, over a million.
  EXPECT_EQ(raised_message([] { integer_power(Z("123456"), 200000); }), "object too large");
  EXPECT_EQ(raised_message([] { integer_power(make_integer(2), 1741620); }), "object too large")
      << "2^1741620 has 524280 + 1 digits";
  EXPECT_EQ(integer_ndigits(integer_power(make_integer(2), 1741000)), 524094u);
}

TEST_F(Integers, FactorialsAndTheirLimit) {
  const char* small[] = {"1", "1", "2", "6", "24", "120", "720", "5040", "40320", "362880",
                         "3628800", "39916800", "479001600"};
  for (int n = 0; n <= 12; ++n) EXPECT_EQ(text_of(integer_factorial(n)), small[n]);
  // A small result is the shared object for its value, not a new integer.
  EXPECT_EQ(integer_factorial(5), make_integer(120));
  Decimal f(1);
  // One running product serves all the checks, so the oracle does 1000 multiplications in total;
  // only the listed n are compared. 13! is the first factorial beyond int32.
  for (int n = 1; n <= 1000; ++n) {
    f = f * Decimal(n);
    if (n == 13 || n == 20 || n == 99 || n == 463 || n == 464 || n == 465 || n == 1000) {
      ASSERT_EQ(text_of(integer_factorial(n)), f.text()) << n << "!";
    }
  }
  // The size estimate must hold up to the limit: the digit count from the log-gamma function.
  for (int n : {1001, 5000, 32176}) {
    Dag x = integer_factorial(n);
    // lgamma(n + 1) is the natural logarithm of n!, so dividing by log 10 gives its decimal
    // logarithm, and the floor plus one is the digit count.
    EXPECT_EQ(integer_ndigits(x), static_cast<std::uint32_t>(std::floor(std::lgamma(n + 1.0) / std::log(10.0))) + 1);
  }
  EXPECT_EQ(raised_message([] { integer_factorial(32177); }), "object too large");
  EXPECT_NE(raised_message([] { integer_factorial(-1); }), "<none>");
}

// A negative shift drops digits. Plain scaling cuts toward zero and the rounding form goes half
// away from zero, so -15 by -1 gives -1 and -2. Rounding may carry into a new digit, as 99999 to
// 10000. When the shift drops every digit both forms give 0, even for 7 by -1.
TEST_F(Integers, DecimalShiftsTruncateOrRound) {
  struct Case {
    const char* x;
    std::int32_t n;
    const char* truncated;
    const char* rounded;
  } cases[] = {
      {"15", -1, "1", "2"},          {"-15", -1, "-1", "-2"},      {"14", -1, "1", "1"},
      {"99999", -1, "9999", "10000"}, {"7", -1, "0", "0"},           {"123456789", -4, "12345", "12346"},
      {"123456789", 3, "123456789000", "123456789000"},           {"-5", 9, "-5000000000", "-5000000000"},
      {"99995", -1, "9999", "10000"}, {"999999999999", -3, "999999999", "1000000000"},
      {"0", 5, "0", "0"},            {"123", -3, "0", "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_of(integer_scale10(Z(c.x), c.n)), c.truncated) << c.x << " " << c.n;
    EXPECT_EQ(text_of(integer_scale10_round(Z(c.x), c.n)), c.rounded) << c.x << " " << c.n;
  }
  DigitSource source(7);
  for (int round = 0; round < 200; ++round) {
    std::string x = source.signed_digits(1 + source.below(50));
    std::int32_t n = static_cast<std::int32_t>(source.below(60)) - 30;
    // The oracle's division truncates too, so negative numbers agree with the shift without any
    // correction.
    Decimal expected = n >= 0 ? Decimal(x) * power_of_ten(n) : Decimal(x) / power_of_ten(-n);
    Dag shifted = integer_scale10(Z(x), n);
    ASSERT_TRUE(well_formed(shifted));
    ASSERT_EQ(text_of(shifted), expected.text()) << x << " " << n;
  }
  Dag x = Z("42");
  EXPECT_EQ(integer_scale10(x, 0), x);
  EXPECT_NE(integer_scale10_round(x, 0), x) << "rounding by 0 copies";
  // 10^524280 would have 524281 digits, one more than an integer can hold; the last line of this
  // test makes the largest power that fits.
  EXPECT_EQ(raised_message([] { integer_scale10(make_integer(1), 524280); }), "overflow in shifting");
  EXPECT_EQ(raised_message([] { integer_scale10_round(make_integer(1), 524280); }),
            "overflow in rounding");
  EXPECT_EQ(integer_ndigits(integer_scale10(make_integer(1), 524279)), 524280u);
}

// The root is only promised to within one and is not the floor: 3 gives 2, and 30 gives 6 although
// its root is about 5.48. A negative argument gives 0.
TEST_F(Integers, SquareRoots) {
  struct Case {
    const char* x;
    const char* root;
  } cases[] = {{"-5", "0"}, {"0", "0"},   {"2", "1"},    {"3", "2"},
               {"20", "4"}, {"30", "6"},  {"1000000", "1000"}, {"999999999", "31623"}};
  for (const Case& c : cases) EXPECT_EQ(text_of(integer_isqrt(Z(c.x))), c.root) << c.x;
  // Larger values: within one of the square root.
  DigitSource source(8);
  for (int round = 0; round < 100; ++round) {
    Decimal x(source.digits(10 + source.below(300)));
    Decimal r(text_of(integer_isqrt(Z(x))));
    // The error is checked without knowing the true root: (r - 1)^2 <= x <= (r + 1)^2 holds
    // exactly when r is within one of it.
    Decimal low = (r - Decimal(1)) * (r - Decimal(1)), high = (r + Decimal(1)) * (r + Decimal(1));
    ASSERT_TRUE(compare(low, x) <= 0 && compare(x, high) <= 0) << x.text() << " -> " << r.text();
  }
  for (std::int32_t v = 0; v < 200000; ++v) {
    std::int32_t r = integer_to_int(integer_isqrt(make_integer(v)));
    ASSERT_LE(std::abs(static_cast<double>(r) - std::sqrt(static_cast<double>(v))), 1.0) << v;
  }
}

// The root as its definition spells it: the root of x rounded to its top a - s/2 digits,
// scaled by 10^(s/4), and one Newton step with a full division of x.
Dag defined_isqrt(Dag x) {
  std::int32_t a = static_cast<std::int32_t>(integer_ndigits(x));
  // Up to nine digits the function under test supplies the value itself, so this definition checks
  // only the longer numbers; the small ones have their own test above.
  if (a <= 9) return integer_isqrt(x);
  // The largest multiple of 4 not above a - 1, so that s / 2 and s / 4 are whole. For a = 10, s is
  // 8: four digits are dropped, the root of the remaining six is taken and scaled by 10^2. From
  // ten digits on at least four go each time, so the recursion ends even if rounding adds one.
  std::int32_t s = (a - 1) / 4 * 4;
  Dag q = integer_scale10_round(defined_isqrt(integer_scale10_round(x, -s / 2)), s / 4);
  Dag quotient;
  integer_divrem(x, q, &quotient);
  Dag half;
  // The mean of q and x / q is one Newton step; the added 1 makes the halving round up when the
  // sum is odd.
  integer_divrem(integer_add(integer_add(quotient, q), make_integer(1)), make_integer(2), &half);
  return half;
}

TEST_F(Integers, SquareRootsAreTheDefinedNewtonStep) {
  // The step's guess comes from the top digits rounded: values that round up into a new digit
  // there, squares of such roots and their neighbours, and the sizes of float square roots
  // (twice Digits) on each path of the division.
  DigitSource source(81);
  std::vector<Dag> values;
  for (std::size_t n : {10, 11, 12, 13, 17, 18, 40, 41, 99, 100, 101, 499, 500, 2001, 5000}) {
    for (int k = 0; k < 6; ++k) values.push_back(Z(source.digits(n)));
    // Half the digits, rounded up, so that the square has about n digits and lies in the same size
    // range as the random values.
    Dag root = Z(source.digits((n + 1) / 2));
    Dag square = integer_multiply(root, root);
    values.push_back(square);
    values.push_back(integer_add(square, make_integer(1)));
    values.push_back(integer_subtract(square, make_integer(1)));
    values.push_back(integer_add(square, root));
    values.push_back(integer_scale10(make_integer(1), static_cast<std::int32_t>(n)));
    values.push_back(integer_subtract(integer_scale10(make_integer(1), static_cast<std::int32_t>(n)),
                                      make_integer(1)));
    // ...49999 and ...50000 just below the rounding place of the first guess
    std::string digits = source.digits(n);
    // The number of leading digits the first rounding keeps. For n = 10 that is 10 - 8 / 2 = 6, so
    // the tail starts at the seventh digit: 4999 must round down and 5000 up.
    std::size_t place = n - ((n - 1) / 4 * 4) / 2;
    for (const char* tail : {"4", "5"}) {
      std::string v = digits.substr(0, place) + tail + std::string(n - place - 1, tail[0] == '4' ? '9' : '0');
      values.push_back(Z(v));
    }
  }
  // The texts must agree digit for digit; being within one of the root, as in the test before, is
  // not enough here.
  for (Dag x : values) ASSERT_EQ(text_of(integer_isqrt(x)), text_of(defined_isqrt(x))) << text_of(x);
}

// Expected lengths can be compared as objects because integers this small are shared. Numbers
// count their digits without the sign, and zero counts none; strings and names count their
// characters.
TEST_F(Integers, LengthOfDags) {
  EXPECT_EQ(numbers_length(make_integer(0)), make_integer(0));
  EXPECT_EQ(numbers_length(Z("12345")), make_integer(5));
  EXPECT_EQ(numbers_length(Z(with_sign(true, std::string(40, '3')))), make_integer(40));
  EXPECT_EQ(numbers_length(intern_string("abc")), make_integer(3));
  EXPECT_EQ(numbers_length(intern_name("hello")), make_integer(5));
  // A list [12345, x] is LIST(EXPSEQ(12345, x)): 2 + (3 + 5 + 1) words and digits.
  Dag x = intern_name("x");
  Dag list = new_dag2(TAG_LIST, new_dag3(TAG_EXPSEQ, Z("12345").ref, x.ref).ref);
  EXPECT_EQ(numbers_length(list), make_integer(2 + 3 + 5 + 1));
  // Shared operands count every time they occur.
  Dag seq = new_dag3(TAG_EXPSEQ, list.ref, list.ref);
  EXPECT_EQ(numbers_length(seq), make_integer(3 + 2 * 11));
  // The operand 7 is a plain index and not a reference, so it is not followed and only the two
  // words of the dag count.
  EXPECT_EQ(numbers_length(new_dag2(TAG_LOCAL, 7)), make_integer(2));
}

}  // namespace
