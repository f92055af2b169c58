// The special functions computed by the kernel itself, so that their accuracy, overflow and
// special values are the same on every platform: sine and cosine with their own argument
// reduction, the hyperbolic functions and their inverses, the guarded exponential, erfc and
// lnGAMMA.
#include <bit>
#include <cmath>
#include <cstdint>

#include "kernel/core/errors.h"
#include "kernel/hfloat/hfloat.h"
#include "kernel/hfloat/messages.h"
#include "kernel/numbers/ieee.h"

// Computes each function by splitting its range into pieces, with a closed formula, a short series
// or a fitted quotient of polynomials on each. Negative arguments are mostly folded onto positive
// ones by symmetry. Sine and cosine share one routine built on reduce_half_pi and hf_scale2, and
// sinh and cosh go through the guarded hf_exp. hf_lngamma and hf_lngamma1p call each other, each
// passing on arguments the other covers. hf_lngamma leaves the sign of GAMMA in this shared
// variable, so it must be read before another call replaces it.
int hf_sign = 1;

namespace {

// Slightly below 709.78, where e^x leaves the double range. hf_exp answers infinity above it, so
// sinh and cosh must take another route from here on.
constexpr double LN_MAX = 706.893;
constexpr double HALF_PI = 1.5707963267948966;
constexpr double LN_2 = 0.6931471805599453;
constexpr double LN_PI = 1.1447298858494002;
constexpr double HUGE_VALUE = 9.9999999e307;
// At this point e^x / 2 is about 1e308 and still finite, so sinh and cosh reach further than
// hf_exp does.
constexpr double HYPERBOLIC_OVERFLOW = 709.889355812726;
// Beyond this e^-x is less than about 2^-52 of e^x, so sinh and cosh drop it.
constexpr double HYPERBOLIC_ONE_EXP = 18.202044961504164;

// pi/2 truncated: four base-2^26 digits, and base-2^17 digits T_i (pi/2 = sum T_i 2^(-17(i+1)))
// with zeros past the 64th so the deepest reduction level reads zeros.
constexpr double HALF_PI_26[4] = {105414357, 4467992, 18506339, 12916481};
constexpr double HALF_PI_17[72] = {
    205887, 54545,  5772,   18072,  78232, 83392, 56348, 107090, 2360,   17491,  31943,  32833,
    61353,  73097,  105250, 41620,  8678,  29088, 19934, 127651, 27891,  40225,  72496,  22036,
    112585, 63649,  95486,  9901,   88916, 57634, 124037, 92908, 100729, 128567, 83140, 23860,
    101883, 46469,  130908, 93672,  6879,  94065, 100031, 93009, 26601,  55119,  74769,  63638,
    32665,  18755,  25886,  105611, 53104, 65598, 47265,  51070, 5731,   53825,  90565,  47731,
    39493,  73684,  64804,  106175, 0,     0,     0,      0,     0,      0,      0,      0};
constexpr double HALF_PI_26_SCALE[4] = {0x1p-26, 0x1p-52, 0x1p-78, 0x1p-104};
constexpr double DIRECT_REDUCTION_LIMIT = 105414357.06657827;  // about pi/2 * 2^26
constexpr double LEVEL_LIMIT = 131072;                         // 2^17

// The quadrant's remainder r = x - n pi/2 for x >= 0; n comes back through *quadrant.
double reduce_half_pi(double x, double* quadrant) {
  if (x <= DIRECT_REDUCTION_LIMIT) {
    // Each n * d_i is exact and its scaled value normal, so multiplying by the power of two
    // gives the bits hf_scale2 would, without the round trip through the integer unit.
    double n = std::floor(x / HALF_PI + 0.5);
    // The digits are subtracted from the largest down, so the leading parts cancel first and the
    // small ones refine the rest. For x = 10, n is 6 and about 0.5752 remains. Since n is the
    // nearest integer, the remainder stays within about pi/4 of zero.
    for (int i = 0; i < 4; ++i) x = x - n * HALF_PI_26[i] * HALF_PI_26_SCALE[i];
    *quadrant = n;
    return x;
  }
  int levels = 0;
  // Each level removes a factor 2^17. An x near 1e308 needs 60 levels, which fits the 72 entries
  // of q.
  while (x > LEVEL_LIMIT) {
    x = hf_scale2(x, -17);
    ++levels;
  }
  double q[72];
  for (int k = 0; k <= levels; ++k) {
    // Long division in base 2^17: each pass takes one quotient digit, subtracts its multiple of
    // pi/2 and scales the remainder up for the next. Earlier digits stand for multiples of 2^17
    // quadrants, whole turns, so the last digit alone decides the quadrant.
    q[k] = std::floor(x / HALF_PI + 0.5);
    x = x - hf_scale2(q[k] * HALF_PI_17[0], -17);
    x = x - hf_scale2(q[k] * HALF_PI_17[1], -34);
    double sum = 0;
    // Collects the products whose weight is 2^-51 at this level. An earlier digit q[d] has been
    // scaled up k - d times, so it meets a digit of pi/2 that much further along.
    for (int d = 0; d <= k; ++d) sum += q[d] * HALF_PI_17[k - d + 2];
    x = x - hf_scale2(sum, -51);
    if (k < levels) x = hf_scale2(x, 17);
  }
  // Two more digits of pi/2 are brought in for the final remainder. The smaller sum is added to
  // the larger before either touches x, so fewer of its bits are lost.
  double low = 0, high = 0;
  for (int d = 0; d <= levels; ++d) low += q[d] * HALF_PI_17[levels - d + 4];
  for (int d = 0; d <= levels; ++d) high += q[d] * HALF_PI_17[levels - d + 3];
  double s = hf_scale2(low, -17) + high;
  x = x - hf_scale2(s, -68);
  *quadrant = q[levels];
  return x;
}

}  // namespace

// 1.0 gives 0 and 0.75 gives -1; the sign bit is masked off. Zero and subnormals give -1023,
// infinity and NaN 1024.
int hf_exponent(double x) {
  auto high = static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(x) >> 32);
  return static_cast<int>((high >> 20) & 0x7ffu) - 1023;
}

// Adds n to the exponent field and keeps sign and fraction. The field wraps instead of saturating,
// so the caller must make sure that the result is a normal number. Zero is returned early because
// a changed exponent field would turn it into a power of two.
double hf_scale2(double x, int n) {
  if (x == 0) return x;
  auto bits = std::bit_cast<std::uint64_t>(x);
  std::uint64_t exponent = ((bits >> 52) + static_cast<std::uint64_t>(n)) & 0x7ffu;
  bits = (bits & ~(std::uint64_t{0x7ff} << 52)) | (exponent << 52);
  return std::bit_cast<double>(bits);
}

double hf_exp(double x) {
  // A NaN fails both comparisons and reaches std::exp.
  if (x < -LN_MAX) return 0.0;
  if (x > LN_MAX) return PosInfinity;
  return std::exp(x);
}

double hf_sincos(double x, int sine) {
  if (std::isnan(x)) return x;
  // Sine is odd and cosine even, so only sine gives the sign back.
  if (x < 0) {
    if (sine) return -hf_sincos(-x, 1);
    x = -x;
  }
  // Infinity is caught here as well, so it never enters the reduction loop.
  if (x > HUGE_VALUE) return QuietNaN;
  double n;
  double r = reduce_half_pi(x, &n);
  double r2 = r * r;
  // r2 runs from 0 to about 0.617. Shifting it by a value near the middle keeps z small on both
  // sides, which suits the polynomials below.
  double z = r2 - 0.30517578125;
  // cos(x) = sin(x + pi/2), so cosine is sine one quadrant on. For x = 10, n = 6 gives quadrant 2
  // and -sin(0.5752) = -0.544 for the sine; n = 7 gives quadrant 3 and -cos(0.5752) = -0.839 for
  // the cosine.
  if (!sine) n = n + 1;
  // n is integral, non-negative and far below 2^53: its residue mod 4 is fmod(n, 4) exactly.
  int quadrant = static_cast<int>(static_cast<std::int64_t>(n) & 3);
  if (quadrant == 0 || quadrant == 2) {
    double p = z * (0.049277993605796204 +
                    z * (-0.0011754222233936113 +
                         z * (1.6351799178278313e-05 +
                              z * (-1.4884879393618655e-07 +
                                   z * (9.551769460107162e-10 + z * -4.552262715201963e-12))))) -
               0.9848516140381092;
    double s = r + r * r2 * p / 6;
    return quadrant == 2 ? -s : s;
  }
  double q = z * (-0.03297187100982742 +
                  z * (0.0005892109400254662 +
                       z * (-6.55284997887607e-06 +
                            z * (4.9685908210079844e-08 + z * -2.731975380959291e-10)))) +
             0.9898827222854583;
  double c4 = q * r2 * r2 / 24;
  double a = std::fabs(r);
  double c;
  if (a < 0.39269908169872414) {
    c = (1 - 0.5 * r2) + c4;
  } else {
    // 1 - r^2/2 formed exactly around 0.59375.
    double d = a - 0.59375;
    // With a = 0.59375 + d, 1 - a^2/2 equals 0.82373046875 - d (0.59375 + d/2), whose leading
    // constant is exact in binary.
    c = 0.82373046875 + (c4 - d * (0.59375 + 0.5 * d));
  }
  return quadrant == 3 ? -c : c;
}

double hf_sinh(double x) {
  if (std::isnan(x)) return x;
  if (x < 0) return -hf_sinh(-x);
  if (x > HYPERBOLIC_OVERFLOW) return PosInfinity;
  // Below 2^-14 the next term of the series, x^5/120, is too small beside x to matter.
  if (hf_exponent(x) < -14) return x + x * (x * x / 6);
  if (x > LN_MAX) {
    double a = hf_exp(x / 2);
    // e^x is built as the square of e^(x/2). Halving one factor first keeps the product finite
    // where the full square would overflow, as at x = 709.8.
    return a * (a / 2);
  }
  if (x > HYPERBOLIC_ONE_EXP) return hf_exp(x) / 2;
  // For small x, e^x and e^-x nearly agree and their difference would lose digits, so a polynomial
  // gives the part beyond x.
  if (x <= 0.1) {
    // The two coefficients near 1.001 cancel to a tiny linear term.
    double r = ((((((2.757086577682046e-06 * x - 1.1525067954873329e-10) * x +
                    0.0001984126883344588) * x + 1.6326219097081348e-12) * x +
                  0.008333333333269036) * x - 1.0009765624999993) * x + 0.16666666666666666) +
               1.0009765625 * x;
    return x + x * x * x * r;
  }
  double a = hf_exp(x);
  return (a - 1 / a) * 0.5;
}

double hf_cosh(double x) {
  if (std::isnan(x)) return x;
  x = std::fabs(x);
  if (hf_exponent(x) < -14) return 1 + 0.5 * x * x;
  if (x > HYPERBOLIC_OVERFLOW) return PosInfinity;
  if (x > LN_MAX) {
    double a = hf_exp(x / 2);
    return a * (a / 2);
  }
  if (x > HYPERBOLIC_ONE_EXP) return hf_exp(x) / 2;
  double a = hf_exp(x);
  return (a + 1 / a) * 0.5;
}

double hf_tanh(double x) {
  if (std::isnan(x)) return x;
  if (x < 0) return -hf_tanh(-x);
  // Here 1 - tanh(x), about 2 e^(-2x), is at most about 4.4e-16, and 1 is returned outright.
  if (x > 18.021826694558577) return 1;
  return std::tanh(x);
}

double hf_arcsinh(double x) {
  if (std::isnan(x)) return x;
  if (x < 0) return -hf_arcsinh(-x);
  if (x > HUGE_VALUE) return PosInfinity;
  // Once x - 1 rounds to x, sqrt(x^2 + 1) is x to working precision and the result is ln(2x). Near
  // the top of the range 2x is avoided by adding ln 2 separately.
  if (x - 1 == x) return x >= 4.99999995e307 ? std::log(x) + LN_2 : std::log(2 * x);
  if (x > 200) {
    double v = (1 / x) / x;
    return std::log(x) + LN_2 +
           v * (0.25 + v * (-0.09375 + v * (0.052083333333333336 +
                                            v * (-0.0341796875 + v * 63 / 2560))));
  }
  // Near zero the logarithm's argument is close to 1, and rounding it there would cost digits of
  // x.
  if (x < 0.005) {
    double s = x * x;
    return x + x * s * (-0.16666666666666666 +
                        s * (0.075 + s * (-0.044642857142857144 + s * 35 / 1152)));
  }
  return std::log(x + std::sqrt(x * x + 1));
}

double hf_arctanh(double x) {
  if (std::isnan(x)) return x;
  // Tested before the sign is folded, so both ends of the range are refused here.
  if (x <= -1 || x >= 1) kernel_error(hfloat_messages::arctanh_argument);
  if (x < 0) return -hf_arctanh(-x);
  // The two logarithms below are tiny for such x and would carry the rounding of 1 + x and 1 - x,
  // so the series is used.
  if (x < 0.005) {
    double s = x * x;
    return x + x * s * (0.3333333333333333 + s * (0.2 + s * (0.14285714285714285 + s / 9)));
  }
  return (std::log(1 + x) - std::log(1 - x)) / 2;
}

double hf_erfc(double x) {
  if (std::isnan(x)) return x;
  if (x < 0) return 1 + std::erf(-x);
  // Beyond 1.6 erf is so near 1 that the subtraction would cancel leading digits, so the ranges
  // below compute erfc directly.
  if (x <= 1.6) return 1 - std::erf(x);
  if (x < 10) {
    double t = x - 4.5;
    double n = (((((((((2.990742962519911e-10 * t + 1.047725962216617e-08) * t +
                       1.4679749691625546e-07) * t + 9.577951449340098e-07) * t +
                     1.6029489474146187e-06) * t - 1.713196336956766e-05) * t -
                   0.00011900254615291227) * t - 0.00030155785487878727) * t -
                 0.00027026946603060756) * t + 1.847161027462819e-05);
    double d = (((((((((-6.103558906556306e-18 * t + 3.425675513398058e-16) * t +
                       1.5312602980604528e-07) * t + 6.283113362291081e-06) * t +
                     0.00011180777380304866) * t + 0.0011181038258221132) * t +
                   0.006783880607512045) * t + 0.024964307838885924) * t +
                 0.051576368281245205) * t + 0.04613643803032216);
    double r = n / d + (0.01171875 * t - 0.001953125 * (t * t) + 0.55078125);
    return (r / x) / hf_exp(x * x);
  }
  // At this limit erfc is about 1e-307. Also x * x stays near 703, below LN_MAX, so hf_exp never
  // answers infinity in the division below.
  if (x > 26.51496839688018) return 0;
  double u = 1 / x;
  double n = ((((((-0.7961833502980499 * u + 2.512084191376088) * u + 4.14363745294392) * u +
                 5.371967221037699) * u + 3.7759697812689432) * u + 1.1447192947394786) * u +
              0.48984805127988973);
  double d = (((((8.198852333916427 * u + 10.25665575034112) * u + 10.536045048617536) * u +
                7.126848712139546) * u + 2.0289621221668317) * u + 0.8682330648496033);
  return (n / d) * u / hf_exp(x * x);
}

double hf_lngamma(double x) {
  if (std::isnan(x)) return x;
  if (x > 1.4146412399047663e305) return PosInfinity;
  // Negative infinity equals its own floor, so it is refused as well.
  if (x == std::floor(x) && x <= 0) kernel_error(hfloat_messages::lngamma_singularity);
  hf_sign = 1;
  if (x < 0) {
    // Reflection: ln|GAMMA(x)| = ln(pi / |sin(pi x)|) - ln GAMMA(1 - x).
    double k = std::floor(0.5 - 0.5 * x);
    double r = x + 2 * k;
    int sign = 1;
    if (r < 0) {
      sign = -1;
      r = -r;
    }
    // sin(pi r) = sin(pi (1 - r)), so the sine is taken of pi/2 at most.
    if (r > 0.5) r = 1 - r;
    double result = (LN_PI - std::log(hf_sincos(ieee_pi * r, 1))) - hf_lngamma1p(-x);
    // Stored last, because hf_lngamma1p may call hf_lngamma, which sets hf_sign to 1.
    hf_sign = sign;
    return result;
  }
  // Uses GAMMA(x) = GAMMA(1 + x) / x. Up to about 0.33 hf_lngamma1p answers itself; above that it
  // calls back with 1.33 to 1.67, which the fitted ranges below handle, so the recursion ends.
  if (x < 0.6618409925110637) return hf_lngamma1p(x) - std::log(x);
  // Here x - 1 lies between about -0.338 and 0.33, inside the range hf_lngamma1p computes itself.
  if (x < 1.33) return hf_lngamma1p(x - 1);
  if (x < 1.6) {
    double t = x - 1.46484375;
    double n = (((((0.018966209378065563 * t + 0.1965623601878648) * t + 0.5642467111948865) * t +
                  0.4805945802959166) * t - 0.003222449826858709) * t - 0.004264588531323184);
    double d = (((((-5.494814991997545e-05 * t + 0.0060509405384919284) * t +
                   0.1304302404743009) * t + 0.7213790555870461) * t + 1.46829149747918) * t +
                0.9931956843798462);
    return n / d - 0.1171875;
  }
  if (x < 2.3) {
    double t = x - 2;
    double n = (((((0.00044960526362959065 * t + 0.014439549990983614) * t + 0.120191871789842) *
                    t + 0.3678078281424361) * t + 0.39264179285623985) * t +
                0.04916998095064879);
    double d = (((((0.00011444372961963872 * t + 0.007128342754325451) * t +
                   0.10253874040632545) * t + 0.5577194819855013) * t + 1.2728834516455518) *
                    t + 1.028997910075055);
    // lnGAMMA is zero at 2. With t as a factor of both terms the result is exactly 0 there and
    // stays accurate close by.
    return t * n / d + 0.375 * t;
  }
  if (x < 7) {
    double t = x - 4.5;
    double n = (((((((((-8.598167066115491e-09 * t - 6.021020699482499e-07) * t -
                       1.5229875639172766e-05) * t - 0.0001835432224928249) * t -
                     0.0011113253248378212) * t - 0.002903311456129458) * t +
                   0.0006023783867773351) * t + 0.016721239050309557) * t +
                 0.02124377728716964) * t + 0.0015553042208004758);
    double d = (((((((((1.5634275957112846e-13 * t - 2.3783937606610655e-11) * t +
                       7.067151769634897e-08) * t + 6.2747652227293325e-06) * t +
                     0.0002046577757223252) * t + 0.0033309506149329887) * t +
                   0.029962135880200608) * t + 0.1514369312348061) * t +
                 0.40292907295691077) * t + 0.4391953566787403);
    // The quadratic 2.4501953125 + 1.34375 t + 0.12890625 t^2 added exactly.
    double th = std::floor(1024 * t + 0.5) / 1024;
    // th is t rounded to a multiple of 1/1024 and tl the remainder, at most about 1/2048. The
    // large part of the quadratic needs th only; the terms with tl join the small quotient.
    // 0.2578125 is twice 0.12890625, from expanding the square.
    double tl = t - th;
    return (2.4501953125 + th * (1.34375 + 0.12890625 * th)) +
           (n / d + tl * (1.34375 + 0.2578125 * th + 0.12890625 * tl));
  }
  double u = 1 / x;
  double n = (((((-0.0011361673041694418 * u + 0.025055432140441043) * u + 0.051764736884664014) *
                  u + 0.159041920040346) * u + 0.07006196985218395) * u + 0.07703942359489994);
  double d = ((((0.35650460216827934 * u + 0.6492016313742578) * u + 1.93931880991322) * u +
               0.840743638226245) * u + 0.9244730831387993);
  // Stirling's formula: (x - 1/2) ln x - x + ln(2 pi)/2, where 0.9189385332046728 is the last term
  // and the quotient times 1/x is the correction, close to 1/(12x).
  return ((n / d) * u - x + 0.9189385332046728) + (x - 0.5) * std::log(x);
}

double hf_lngamma1p(double x) {
  // Written as a negated range test so that a NaN also goes to hf_lngamma, which returns it.
  // Inside the range hf_sign is left untouched.
  if (!(x >= -0.3381600074889363 && x <= 0.330001)) return hf_lngamma(x + 1);
  double n = ((((((-0.002838211420741308 * x - 0.0566769606019417) * x - 0.33180584455685114) * x -
                 0.8026545705890032) * x - 0.8519551402578699) * x - 0.3286678867818342) * x +
              3.726495152469541e-18);
  double d = ((((((0.0035386688855684953 * x + 0.08451764165984917) * x + 0.6289843997237783) * x +
                 2.0762853272908135) * x + 3.3885526391385987) * x + 2.6801628685223964) * x +
              0.8202637144329874);
  // What remains after the linear and quadratic terms; the factor x * x keeps it small near zero.
  double r = x * x * n / d;
  // -gamma x + pi^2/12 x^2 with both constants split into a short and a tail part.
  double xh = std::floor(1024 * x + 0.5) / 1024;
  // As in hf_lngamma, xh is x rounded to 1/1024, so its products with the short constants are
  // exact. The tails of the constants, the terms with xl and r are summed apart and added last.
  double xl = x - xh;
  return xh * (-0.5771484375 + 0.822265625 * xh) +
         (xh * (-6.72274015328606e-05 + 0.00020140842411321824 * xh) +
          (xl * (-0.5772156649015329 + 1.6449340668482264 * xh + 0.8224670334241132 * xl) + r));
}
