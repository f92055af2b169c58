// Root finding in doubles, for evalhf_polynom.
#include "kernel/numbers/polynom_roots.h"

#include <cmath>
#include <complex>

#include "kernel/core/errors.h"
#include "kernel/numbers/messages.h"

namespace {

using Complex = std::complex<double>;

constexpr int NEWTON_EVALUATIONS_MAX = 300;
constexpr int BISECTION_STEPS = 5;
constexpr double START_ANGLE_STEP = 7.766444154901866;  // radians between start points
const double EPSILON = std::ldexp(1.0, -52);
const double AXIS_SNAP = std::ldexp(1.0, -104);
const double CONVERGED = std::ldexp(1.0, -156);

// |x| as Horner's bound counts it: the sum of the parts' magnitudes.
double taxicab(Complex x) { return std::fabs(x.real()) + std::fabs(x.imag()); }
double norm2(Complex x) { return x.real() * x.real() + x.imag() * x.imag(); }

struct Horner {
  Complex p, dp;
  double bound;
};

// The derivative has its own recurrence over j * a[j], and bound accumulates the magnitudes of the
// partial values. For 1 + 2z + 3z^2 at z = 2, p runs 3, 8, 17 and dp runs 0, 6, 14.
Horner horner(const std::vector<Complex>& a, std::int32_t n, Complex z, bool real_path) {
  Horner h{a[static_cast<std::size_t>(n)], 0.0, 0.0};
  if (real_path) {
    double x = z.real(), p = h.p.real(), dp = 0, bound = 0;
    for (std::int32_t j = n; j >= 1; --j) {
      p = p * x + a[static_cast<std::size_t>(j - 1)].real();
      dp = dp * x + j * a[static_cast<std::size_t>(j)].real();
      bound = bound * std::fabs(x) + std::fabs(p);
    }
    return {p, dp, bound};
  }
  double modulus = taxicab(z);
  for (std::int32_t j = n; j >= 1; --j) {
    h.p = h.p * z + a[static_cast<std::size_t>(j - 1)];
    h.dp = h.dp * z + static_cast<double>(j) * a[static_cast<std::size_t>(j)];
    h.bound = h.bound * modulus + taxicab(h.p);
  }
  return h;
}

// A radius b with every root inside |z| < b.
double root_bound(const std::vector<Complex>& a, std::int32_t n) {
  // Where this is positive, the leading term outweighs all the others together, so no root has
  // modulus y.
  auto f = [&](double y) {
    double v = std::abs(a[static_cast<std::size_t>(n)]);
    for (std::int32_t k = n - 1; k >= 0; --k) v = v * y - std::abs(a[static_cast<std::size_t>(k)]);
    return v;
  };
  double b = 1, lower = 0;
  while (f(b) <= 0 && std::isfinite(b)) {
    lower = b;
    b *= 2;
  }
  // Only a point with f > 0 replaces b, so b still encloses every root. For z^2 - 4, doubling
  // stops at b = 4 with lower = 2, and the halvings bring b to 2.0625.
  for (int i = 0; i < BISECTION_STEPS; ++i) {
    double y = (lower + b) / 2;
    if (f(y) > 0) b = y;
    else lower = y;
  }
  return b;
}

}  // namespace

std::int32_t polynom_roots(const std::vector<double>& coefficients, std::int32_t n,
                           std::vector<double>& roots, std::vector<double>& radii, void (*tick)()) {
  std::vector<Complex> a(static_cast<std::size_t>(n) + 1);
  bool real = true;
  for (std::int32_t k = 0; k <= n; ++k) {
    a[static_cast<std::size_t>(k)] = {coefficients[2 * static_cast<std::size_t>(k)],
                                      coefficients[2 * static_cast<std::size_t>(k) + 1]};
    real = real && a[static_cast<std::size_t>(k)].imag() == 0;
  }
  if (a[static_cast<std::size_t>(n)] == Complex(0, 0)) kernel_error(number_messages::roots_leading_zero);
  const double tiny = 1e10 * std::sqrt(1.0000001e-307);
  for (std::int32_t k = 0; k <= n; ++k) {
    for (double c : {a[static_cast<std::size_t>(k)].real(), a[static_cast<std::size_t>(k)].imag()}) {
      // The negated range test refuses a NaN as well; the limits are near 3.2e-144 and 3.2e143.
      if (c != 0 && !(std::fabs(c) >= tiny && std::fabs(c) <= 1 / tiny))
        kernel_error(number_messages::roots_too_extreme);
    }
  }
  double b = root_bound(a, n);
  std::int64_t starts = n >= 1 ? static_cast<std::int64_t>(std::floor(2.0 * n * std::log(n) / std::log(2.0) + 0.5)) : 0;
  std::int32_t stored = 0, counted = 0;
  std::int64_t last_new = 0;
  for (std::int64_t l = 1; l <= starts && counted < n; ++l) {
    if (tick) tick();
    // Once half the roots, or ten, are counted, the search ends when l passes three times the last
    // fruitful start: with last_new = 4 it stops at l = 13.
    if ((2 * counted >= n || counted > 9) && l - last_new > 2 * last_new) break;
    double t = static_cast<double>(l) * START_ANGLE_STEP;
    Complex z = b * Complex(std::cos(t), std::sin(t));
    double g = 0, e = 0, d = 0, q = 0;
    bool accepted = false;
    for (int evaluation = 0; evaluation < NEWTON_EVALUATIONS_MAX; ++evaluation) {
      Horner h = horner(a, n, z, real && z.imag() == 0);
      e = norm2(h.p);
      d = norm2(h.dp);
      q = (h.bound * EPSILON) * (h.bound * EPSILON) / 4;
      if (e == 0) {
        accepted = true;
        break;
      }
      z -= h.p / h.dp;
      // An exactly zero imaginary part lets the next evaluation of a real polynomial run in real
      // arithmetic.
      if (std::fabs(z.imag()) < std::fabs(z.real()) * AXIS_SNAP) z.imag(0);
      if (std::fabs(z.real()) < std::fabs(z.imag()) * AXIS_SNAP) z.real(0);
      // sqrt(e / d) is the length of the step just taken. A step of 1e-4 or more resets g to 1;
      // shorter ones in a row multiply up, so after a reset, lengths 2^-20, 2^-40, 2^-50 and 2^-50
      // give 2^-160, which passes CONVERGED.
      g = e < 1e-8 * d ? g * std::sqrt(e / d) : 1;
      if (!(norm2(z) <= b * b)) break;  // outside the circle, or no longer a number
      if (g < CONVERGED) {
        accepted = true;
        break;
      }
    }
    if (!accepted) continue;
    // Some root lies within n * |p / p'| of the point where p was evaluated, which is z before the
    // last step; q widens the radius by the rounding error of p.
    double r = 4.0 * n * std::sqrt((e + q) / d);
    bool same = false;
    for (std::int32_t j = 0; j < stored; ++j) {
      double& re = roots[2 * static_cast<std::size_t>(j)];
      double& im = roots[2 * static_cast<std::size_t>(j) + 1];
      double& w = radii[static_cast<std::size_t>(j)];
      // For a real polynomial, a find near the conjugate of a stored root is the same entry, since
      // that entry stands for both.
      if (!(std::fabs(re - z.real()) < w &&
            (std::fabs(im - z.imag()) < w || (real && std::fabs(im + z.imag()) < w))))
        continue;
      same = true;
      if (r < w) {
        w = r;
        re = std::fabs(z.real()) < r ? 0 : z.real();
        im = std::fabs(z.imag()) < r && real ? 0 : z.imag();
      }
      break;
    }
    if (same) continue;
    roots[2 * static_cast<std::size_t>(stored)] = std::fabs(z.real()) < r ? 0 : z.real();
    roots[2 * static_cast<std::size_t>(stored) + 1] = std::fabs(z.imag()) < r && real ? 0 : z.imag();
    radii[static_cast<std::size_t>(stored)] = r;
    // A cubic with one real root and a complex pair reaches counted = 3 with two entries stored.
    // As stored never exceeds counted, the loop's test counted < n also keeps these writes within
    // n entries.
    counted += roots[2 * static_cast<std::size_t>(stored) + 1] == 0 || !real ? 1 : 2;
    ++stored;
    last_new = l;
  }
  return stored;
}
