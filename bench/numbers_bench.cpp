// Timings of integer arithmetic: products from 10^2 to 10^5 digits, schoolbook against Karatsuba,
// long division, gcd, a factorial, and decimal conversion both ways. Prints "name seconds"
// lines (seconds per operation) that numbers_vs_python.sh sets beside Python's.
#include <ctime>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "kernel/core/core_init.h"
#include "kernel/numbers/ntt.h"
#include "kernel/numbers/numbers.h"

namespace {

// Times the integer routines on random operands, from whole kernel integers down to the
// multiplication routines on bare digit vectors. Operands are built outside the timed calls, and
// results that are kernel integers go to release inside them, so repeated calls do not pile up
// memory. The last case also checks its result: the decimal text written must equal the text that
// was read, or the program exits with 1.
std::mt19937_64 rng(20240601);

// The first digit is drawn from 1 to 9, so the number has exactly n digits. The round trip at the
// end of main depends on this, as a leading zero would not be written back.
std::string random_digits(std::size_t n) {
  std::string s(n, '0');
  for (auto& c : s) c = static_cast<char>('0' + rng() % 10);
  s[0] = static_cast<char>('1' + rng() % 9);
  return s;
}

Dag random_integer(std::size_t digits) {
  std::string s = random_digits(digits);
  return integer_from_decimal(s.data(), s.size());
}

// Frees results longer than two words; a null dag or a shorter one is left alone.
void release(Dag x) {
  if (x && x.length() > 2) dag_free(x, static_cast<std::int32_t>(x.length()));
}

void report(const char* name, double seconds) { std::printf("%s %.9f\n", name, seconds); }

}  // namespace

int main() {
  kernel_core_init();
  numbers_init();

  for (std::size_t digits : {100, 1000, 10000, 100000}) {
    Dag a = random_integer(digits), b = random_integer(digits);
    char name[32];
    std::snprintf(name, sizeof name, "mul_%zu", digits);
    report(name, time_per_call([&] { release(integer_multiply(a, b)); }));
  }

  // Schoolbook rows against Karatsuba on the same digit vectors, above the threshold.
  for (std::uint32_t words : {25u, 100u, 1000u, 4000u, 25000u}) {
    // The product of two numbers of this many words can fill twice as many, hence the size of d.
    std::vector<std::int32_t> p(words), q(words), d(2 * words);
    for (auto& w : p) w = static_cast<std::int32_t>(rng() % 10000);
    for (auto& w : q) w = static_cast<std::int32_t>(rng() % 10000);
    // The extra element keeps the buffer non-empty even if the estimate is zero.
    std::vector<std::int32_t> scratch(integer_karatsuba_scratch_estimate(words, words) + 1);
    char name[48];
    std::snprintf(name, sizeof name, "schoolbook_words_%u", words);
    report(name, time_per_call([&] { schoolbook_multiply(p.data(), words, q.data(), words, d.data()); }));
    std::snprintf(name, sizeof name, "karatsuba_words_%u", words);
    // The argument order differs from schoolbook_multiply: both operands and the destination come
    // first, then the two lengths.
    report(name, time_per_call([&] {
      karatsuba_multiply(p.data(), q.data(), d.data(), words, words, scratch.data(), MulMode::store);
    }));
  }

  // The transform product against Karatsuba, for its switch-over.
  for (std::uint32_t words : {3000u, 4000u, 4200u, 8500u, 12000u, 17000u, 25000u, 40000u, 65000u}) {
    std::vector<std::int32_t> p(words), q(words), d(2 * words);
    for (auto& w : p) w = static_cast<std::int32_t>(rng() % 10000);
    for (auto& w : q) w = static_cast<std::int32_t>(rng() % 10000);
    std::vector<std::int32_t> scratch(integer_karatsuba_scratch_estimate(words, words) + 1);
    char name[48];
    std::snprintf(name, sizeof name, "karatsuba_vs_ntt_words_%u", words);
    report(name, time_per_call([&] {
      karatsuba_multiply(p.data(), q.data(), d.data(), words, words, scratch.data(), MulMode::store);
    }));
    std::snprintf(name, sizeof name, "ntt_words_%u", words);
    report(name, time_per_call([&] { ntt_multiply(p.data(), words, q.data(), words, d.data()); }));
  }

  {
    // Dividing 200000 digits by 100000 leaves a quotient of 100000 or 100001 digits, so both
    // quotient and remainder are long.
    Dag a = random_integer(200000), b = random_integer(100000);
    report("divmod_200000_100000", time_per_call([&] {
      // Quotient and remainder are separate results, one through the pointer and one returned, and
      // both are released in each call.
      Dag q;
      Dag r = integer_divrem(a, b, &q);
      release(q);
      release(r);
    }, 0.5, 3));
  }
  {
    Dag a = random_integer(10000), b = random_integer(10000);
    report("gcd_10000", time_per_call([&] { release(integer_gcd(a, b)); }));
  }
  report("factorial_20000", time_per_call([] { release(integer_factorial(20000)); }));
  {
    std::string text = random_digits(100000);
    Dag x = integer_from_decimal(text.data(), text.size());
    report("from_decimal_100000", time_per_call([&] { release(integer_from_decimal(text.data(), text.size())); }));
    // integer_write_decimal is given no length, so the buffer must already have room for all the
    // digits of x.
    std::string out(text.size(), '\0');
    report("to_decimal_100000", time_per_call([&] { integer_write_decimal(x, out.data()); }));
    // Compares what the last timed call left in the buffer.
    if (out != text) {
      std::fprintf(stderr, "decimal round trip failed\n");
      return 1;
    }
  }
  return 0;
}
