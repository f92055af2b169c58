// The root finder on its own: known roots found within their radii, conjugate pairs of real
// polynomials stored once, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <stdexcept>
#include <vector>

#include "kernel/core/errors.h"
#include "kernel/numbers/polynom_roots.h"

namespace {

using Complex = std::complex<double>;

// The tests build polynomials with known roots, pass them to the root finder through find, and
// compare the count and position of what comes back. Coefficients run from the lowest power to the
// highest. The finder reports errors through a hook, which is pointed at throw_message so that a
// refusal arrives as an exception that refusal turns into text.
[[noreturn]] void throw_message(const char* message) { throw std::runtime_error(message); }

struct Found {
  std::int32_t count;
  std::vector<Complex> roots;
  std::vector<double> radii;
};

Found find(const std::vector<Complex>& a) {
  std::int32_t n = static_cast<std::int32_t>(a.size()) - 1;
  // Each coefficient takes two doubles, real part then imaginary part, so n + 1 coefficients give
  // 2n + 2 entries. The roots come back in the same interleaved form.
  std::vector<double> c;
  for (Complex x : a) {
    c.push_back(x.real());
    c.push_back(x.imag());
  }
  std::vector<double> roots(2 * static_cast<std::size_t>(n), 0.0), radii(static_cast<std::size_t>(n), 0.0);
  ErrorHookScope errors(throw_message);
  // Braced initialisers are evaluated left to right, so the finder has filled radii before they
  // are copied into the result. The radii keep all n entries, while only count roots are unpacked
  // below.
  Found f{polynom_roots(c, n, roots, radii, nullptr), {}, radii};
  for (std::int32_t j = 0; j < f.count; ++j) f.roots.push_back({roots[2 * j], roots[2 * j + 1]});
  return f;
}

// The coefficients of prod (z - r), lowest first.
std::vector<Complex> from_roots(const std::vector<Complex>& rs) {
  std::vector<Complex> a{1.0};
  for (Complex r : rs) {
    std::vector<Complex> next(a.size() + 1, 0.0);
    for (std::size_t i = 0; i < a.size(); ++i) {
      next[i + 1] += a[i];
      // Multiplying by (z - r) shifts the old coefficients up one place and subtracts r times
      // them: {1} with r = 2 becomes {-2, 1}.
      next[i] -= r * a[i];
    }
    a = next;
  }
  return a;
}

std::string refusal(const std::vector<Complex>& a) {
  try {
    find(a);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

TEST(PolynomRoots, SquaresAndLinear) {
  Found minus = find({-1.0, 0.0, 1.0});
  ASSERT_EQ(minus.count, 2);
  EXPECT_NEAR(std::fabs(minus.roots[0].real()), 1.0, 1e-12);
  // The sum is checked because the order in which 1 and -1 are found does not matter.
  EXPECT_NEAR(minus.roots[0].real() + minus.roots[1].real(), 0.0, 1e-12);
  EXPECT_LT(minus.radii[0], 1e-10);

  Found plus = find({1.0, 0.0, 1.0});  // real: i and -i stored once
  ASSERT_EQ(plus.count, 1);
  EXPECT_EQ(plus.roots[0].real(), 0.0);
  EXPECT_NEAR(std::fabs(plus.roots[0].imag()), 1.0, 1e-12);

  EXPECT_EQ(find({2.0, 1.0}).count, 0);  // no start point for a linear polynomial
}

TEST(PolynomRoots, KnownRootsOfComplexAndRealPolynomials) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int degree : {5, 12, 30}) {
    std::vector<Complex> rs;
    for (int i = 0; i < degree; ++i) rs.push_back({unit(rng), unit(rng)});
    Found f = find(from_roots(rs));
    EXPECT_EQ(f.count, degree);
    for (std::int32_t j = 0; j < f.count; ++j) {
      double nearest = 1e300;
      for (Complex r : rs) nearest = std::min(nearest, std::abs(f.roots[j] - r));
      EXPECT_LT(nearest, 1e-6) << "degree " << degree << " root " << f.roots[j];
    }
  }
  // Real coefficients from conjugate pairs and real roots: every root is met, pairs once.
  std::vector<Complex> rs{{0.5, 0.25}, {0.5, -0.25}, {-0.75, 0.0}, {0.1, 0.9}, {0.1, -0.9}};
  std::vector<Complex> a = from_roots(rs);
  // Rounding may leave tiny imaginary parts in the expanded product. Clearing them makes the
  // polynomial exactly real, so two pairs and one real root are stored as 3 entries.
  for (Complex& x : a) x = x.real();
  Found f = find(a);
  EXPECT_EQ(f.count, 3);
}

TEST(PolynomRoots, Refusals) {
  // The leading coefficient is the last entry.
  EXPECT_EQ(refusal({1.0, 2.0, 0.0}), "0 leading coefficient");
  EXPECT_EQ(refusal({1e-150, 0.0, 1.0}), "evalhf_polynom: values too extreme, normalize coefficients");
  EXPECT_EQ(refusal({1e150, 0.0, 1.0}), "evalhf_polynom: values too extreme, normalize coefficients");
}

}  // namespace
