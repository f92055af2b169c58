// Function calls in hardware floats: mathematical functions by name and argument count, the
// kernel operations with a hardware-float meaning, and the hand-over to user procedures.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/core/roots.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/gc/collector.h"
#include "kernel/hfloat/hfloat.h"
#include "kernel/hfloat/hfloat_internal.h"
#include "kernel/hfloat/messages.h"
#include "kernel/iolib/iolib.h"
#include "kernel/numbers/ieee.h"
#include "kernel/numbers/integer.h"
#include "kernel/simpl/simplify.h"
#include "kernel/struct/struct.h"

using namespace hfloat_messages;

namespace {

// The functions, one id per meaning; the tables below map names to them by argument count.
enum HfName : int {
  F_NONE,
  // one argument
  F_SIN, F_COS, F_TAN, F_SEC, F_CSC, F_COT, F_SINH, F_COSH, F_TANH, F_SECH, F_CSCH, F_COTH,
  F_ARCSIN, F_ARCCOS, F_ARCTAN, F_ARCCSC, F_ARCSEC, F_ARCCOT, F_ARCSINH, F_ARCCOSH, F_ARCTANH,
  F_ARCCSCH, F_ARCSECH, F_ARCCOTH, F_EXP, F_LN, F_LOG10, F_SQRT, F_ABS, F_SIGNUM, F_HEAVISIDE,
  F_DIRAC, F_FLOOR, F_CEIL, F_TRUNC, F_FRAC, F_ROUND, F_ERF, F_ERFC, F_GAMMA, F_FACTORIAL,
  F_LNGAMMA, F_EVALHF, F_EVALB, F_LENGTH, F_RETURN,
  // two arguments
  F_FLOAT, F_ARCTAN2, F_DERIVATIVE, F_BINOMIAL, F_EVALF2, F_IQUO, F_IREM, F_MODP, F_MODS, F_ADD,
  F_MUL, F_SURD, F_AND_TIMES, F_AND_POWER,
  // three arguments
  F_SIGNUM3,
  // any count
  F_PRINTING, F_TIME, F_MAX, F_MIN, F_PLUS, F_TIMES, F_POWER, F_POLYNOM, F_PIECEWISE,
};

using NameTable = std::unordered_map<std::string_view, HfName>;

// Built on the first call and kept. The keys are views of string literals, so they stay valid for
// as long as the table does.
const NameTable& one_argument_names() {
  static const NameTable table = {
      {"sin", F_SIN},         {"cos", F_COS},         {"tan", F_TAN},
      {"sec", F_SEC},         {"csc", F_CSC},         {"cot", F_COT},
      {"sinh", F_SINH},       {"cosh", F_COSH},       {"tanh", F_TANH},
      {"sech", F_SECH},       {"csch", F_CSCH},       {"coth", F_COTH},
      {"arcsin", F_ARCSIN},   {"arccos", F_ARCCOS},   {"arctan", F_ARCTAN},
      {"arccsc", F_ARCCSC},   {"arcsec", F_ARCSEC},   {"arccot", F_ARCCOT},
      {"arcsinh", F_ARCSINH}, {"arccosh", F_ARCCOSH}, {"arctanh", F_ARCTANH},
      {"arccsch", F_ARCCSCH}, {"arcsech", F_ARCSECH}, {"arccoth", F_ARCCOTH},
      {"exp", F_EXP},         {"ln", F_LN},           {"log", F_LN},
      {"log10", F_LOG10},     {"sqrt", F_SQRT},       {"abs", F_ABS},
      {"signum", F_SIGNUM},   {"csgn", F_SIGNUM},     {"Heaviside", F_HEAVISIDE},
      {"Dirac", F_DIRAC},     {"floor", F_FLOOR},     {"ceil", F_CEIL},
      {"trunc", F_TRUNC},     {"frac", F_FRAC},       {"round", F_ROUND},
      {"erf", F_ERF},         {"erfc", F_ERFC},       {"GAMMA", F_GAMMA},
      {"factorial", F_FACTORIAL}, {"lnGAMMA", F_LNGAMMA}, {"evalhf", F_EVALHF},
      {"evalf", F_EVALHF},    {"evalb", F_EVALB},     {"length", F_LENGTH},
      {"RETURN", F_RETURN},
  };
  return table;
}

// The same text can mean something else with two arguments: arctan becomes the quadrant-aware
// form, and signum, abs, floor and their like take a derivative order first, as in abs(1, x).
const NameTable& two_argument_names() {
  static const NameTable table = {
      {"Float", F_FLOAT},       {"arctan", F_ARCTAN2},    {"signum", F_DERIVATIVE},
      {"csgn", F_DERIVATIVE},   {"abs", F_DERIVATIVE},    {"floor", F_DERIVATIVE},
      {"ceil", F_DERIVATIVE},   {"round", F_DERIVATIVE},  {"trunc", F_DERIVATIVE},
      {"frac", F_DERIVATIVE},   {"Dirac", F_DERIVATIVE},  {"binomial", F_BINOMIAL},
      {"evalf", F_EVALF2},      {"iquo", F_IQUO},         {"irem", F_IREM},
      {"modp", F_MODP},         {"mods", F_MODS},         {"sum", F_ADD},
      {"Sum", F_ADD},           {"add", F_ADD},           {"product", F_MUL},
      {"Product", F_MUL},       {"mul", F_MUL},           {"surd", F_SURD},
      {"&*", F_AND_TIMES},      {"&^", F_AND_POWER},
  };
  return table;
}

// Names whose argument count is checked later, in general or in the function it calls, or not at
// all.
const NameTable& general_names() {
  static const NameTable table = {
      {"ERROR", F_PRINTING}, {"print", F_PRINTING}, {"lprint", F_PRINTING},
      {"userinfo", F_PRINTING}, {"time", F_TIME}, {"max", F_MAX}, {"min", F_MIN},
      {"+", F_PLUS}, {"*", F_TIMES}, {"**", F_POWER}, {"^", F_POWER},
      {"evalhf_polynom", F_POLYNOM}, {"piecewise", F_PIECEWISE},
  };
  return table;
}

HfName lookup(const NameTable& table, std::string_view text) {
  auto it = table.find(text);
  return it == table.end() ? F_NONE : it->second;
}

const char* head_text(Dag head) { return names_symbol_text(head); }

bool integral(double x) { return std::floor(x) == x; }

// Gamma from its logarithm: hf_lngamma leaves the sign of the result in the shared hf_sign, which
// must be read before another hf_lngamma call replaces it. A NaN or infinite logarithm is handed
// back unchanged.
double gamma_rule(double y) {
  double g = hf_lngamma(y);
  if (std::isnan(g) || std::isinf(g)) return g;
  return hf_exp(g) * hf_sign;
}

// A call h(args) rebuilt with a new argument sequence and evaluated in hardware floats.
double evalhf_rebuilt(Dag head, Dag args) {
  // The new call is held only here, so it has to stay rooted while it is evaluated.
  GcRoot call(new_dag3(TAG_FUNCTION, head.ref, args.ref));
  return evalhf_eval(call);
}

// Evaluates a one-argument function. The ids tested before the switch need the argument
// unevaluated or evaluate it their own way; the rest share the single evaluation into x. Domain
// errors go through wrong(), which names the head, and the code after those calls relies on it not
// returning.
double unary(HfName id, Dag head, Dag a) {
  if (id == F_EVALHF) return evalhf_eval(a);
  if (id == F_EVALB) return evalhf_bool(a) ? 1.0 : 0.0;
  if (id == F_LENGTH) return 15;
  if (id == F_RETURN) {
    if (!hf_frame) kernel_error(return_out_of_context);
    // The value must be stored before the throw, because the jump itself carries only its kind.
    hf_return_value = evalhf_eval(a);
    throw HfJump{HF_JUMP_RETURN};
  }
  double x = evalhf_eval(a);
  auto wrong = [head]() { hf_wrong_arguments(head); };
  // Reciprocal functions refuse a zero denominator here, so coth(0) is an error and not an
  // infinity.
  auto inverse = [&](double d) {
    if (d == 0) wrong();
    return 1 / d;
  };
  switch (id) {
    case F_SIN: return hf_sincos(x, 1);
    case F_COS: return hf_sincos(x, 0);
    case F_TAN: return hf_sincos(x, 1) / hf_sincos(x, 0);
    case F_SEC: return inverse(hf_sincos(x, 0));
    case F_CSC: return inverse(hf_sincos(x, 1));
    case F_COT: return inverse(hf_sincos(x, 1) / hf_sincos(x, 0));
    case F_SINH: return hf_sinh(x);
    case F_COSH: return hf_cosh(x);
    case F_TANH: return hf_tanh(x);
    case F_SECH: return inverse(hf_cosh(x));
    case F_CSCH: return inverse(hf_sinh(x));
    case F_COTH: return inverse(hf_tanh(x));
    case F_ARCSIN:
    case F_ARCCOS:
      // NaN makes both comparisons false and so passes through to the library function, which
      // returns NaN. The other range tests written this way behave alike.
      if (x > 1 || x < -1) wrong();
      return id == F_ARCSIN ? std::asin(x) : std::acos(x);
    case F_ARCTAN: return std::atan(x);
    case F_ARCCSC:
    case F_ARCSEC:
      if (x > -1 && x < 1) wrong();
      return id == F_ARCCSC ? std::asin(1 / x) : std::acos(1 / x);
    case F_ARCCOT: return ieee_pi * 0.5 - std::atan(x);
    case F_ARCSINH: return hf_arcsinh(x);
    case F_ARCCOSH:
      if (x < 1) wrong();
      return std::acosh(x);
    case F_ARCTANH:
      if (x <= -1 || x >= 1) wrong();
      return hf_arctanh(x);
    case F_ARCCSCH:
      if (x == 0) wrong();
      return hf_arcsinh(1 / x);
    case F_ARCSECH:
      if (x <= 0 || x > 1) wrong();
      return std::acosh(1 / x);
    case F_ARCCOTH:
      if (x >= -1 && x <= 1) wrong();
      return hf_arctanh(1 / x);
    case F_EXP: return hf_exp(x);
    case F_LN:
      if (x <= 0) wrong();
      return std::log(x);
    case F_LOG10:
      if (x <= 0) wrong();
      return std::log10(x);
    case F_SQRT:
      if (x < 0) wrong();
      return std::sqrt(x);
    case F_ABS: return x < 0 ? -x : x;
    case F_SIGNUM:
      if (std::isnan(x)) return x;
      return x < 0 ? -1 : x > 0 ? 1 : 0;
    case F_HEAVISIDE:
      if (std::isnan(x)) return x;
      // The step has no value at 0 itself, so NaN is returned there; Dirac does the same.
      return x == 0 ? QuietNaN : x < 0 ? 0 : 1;
    case F_DIRAC:
      if (std::isnan(x)) return x;
      return x == 0 ? QuietNaN : 0;
    case F_FLOOR: return std::floor(x);
    // Ceiling by reflection: 2.3 gives -floor(-2.3) = 3. trunc and frac use the same reflection
    // for negative x, so -2.7 truncates to -2 and leaves the fraction -0.7.
    case F_CEIL: return -std::floor(-x);
    case F_TRUNC: return x < 0 ? -std::floor(-x) : std::floor(x);
    case F_FRAC: return x < 0 ? x + std::floor(-x) : x - std::floor(x);
    case F_ROUND: return std::floor(x + 0.5);
    case F_ERF: return std::erf(x);
    case F_ERFC: return hf_erfc(x);
    case F_GAMMA:
      // Gamma has poles at zero and the negative integers. Factorial tests only x < 0, because it
      // is gamma(x + 1) and its poles start at -1.
      if (x <= 0 && integral(x)) wrong();
      // Close to 0, gamma(x) behaves as 1/x, so the logarithm is not needed.
      if (hf_exponent(x) < -55) return 1 / x;
      return gamma_rule(x);
    case F_FACTORIAL:
      if (x < 0 && integral(x)) wrong();
      return gamma_rule(x + 1);
    case F_LNGAMMA: {
      if (x <= 0) wrong();
      double g = hf_lngamma(x);
      // The logarithm belongs to the absolute value, so a negative gamma has no real answer here.
      if (hf_sign < 0) wrong();
      return g;
    }
    default: wrong();
  }
  return 0;
}

// Float(m, e): the mantissa times the exact power of ten when e is a machine integer.
double float_call(Dag args) {
  double e = evalhf_eval(args.op(2));
  if (std::isnan(e)) return e;
  double truncated = std::trunc(e);
  // Clamped before the cast, since converting a double outside the 32-bit range is undefined. NaN
  // has already left above.
  std::int32_t n = truncated >= INT32_MAX ? INT32_MAX : truncated <= INT32_MIN ? INT32_MIN
                                                                            : static_cast<std::int32_t>(truncated);
  // These two exits keep n inside -307..308 for the table index below. They return without
  // evaluating the mantissa; for the infinity, its sign is read from the DAG type alone.
  if (n < -307) return 0.0;
  if (n > 308) return args.op(1).type() == INTPOS ? PosInfinity : NegInfinity;
  // True only for a whole exponent: 3 uses the table, while 2.5 truncates to 2, differs from it
  // and goes to hf_power.
  if (e == n) {
    double v = evalhf_eval(args.op(1));
    const DecimalPower& p = decimal_power_table[n - DECIMAL_POWER_LOW];
    // The power is stored in two parts, and multiplying them separately lets the low part add what
    // the high one cannot hold.
    return v * p.hi + v * p.lo;
  }
  return evalhf_eval(args.op(1)) * hf_power(10, e);
}

// f(k, x) as the k-th derivative of f at x. Order 0 is the function itself, looked up again in the
// one-argument table; for higher orders these functions are flat or linear between their jumps, so
// the answer is a constant, or an error at a jump or kink. For example, abs(1, -3) gives -1 and
// frac(1, 2.5) gives 1.
double derivative_call(Dag head, Dag args) {
  double k = evalhf_eval(args.op(1));
  if (std::isnan(k)) return k;
  double x = evalhf_eval(args.op(2));
  if (std::isnan(x)) return x;
  std::string_view name = head_text(head);
  if (k == 0) return unary(lookup(one_argument_names(), name), head, args.op(2));
  if (name == "signum" || name == "csgn" || name == "abs") {
    if (x == 0) kernel_error_fmt(not_differentiable_zero, head_text(head));
    if (k != 1) return 0;
    if (name == "abs") return x > 0 ? 1 : -1;
    return 0;
  }
  if (name == "floor" || name == "ceil" || name == "trunc" || name == "frac") {
    if (integral(x)) kernel_error_fmt(not_differentiable_integers, head_text(head));
    return k == 1 && name == "frac" ? 1 : 0;
  }
  if (name == "round") {
    // round jumps at the halves, so x = 2.5 is refused: 2.5 - 0.5 = 2 is whole.
    if (integral(x - 0.5)) kernel_error_fmt(not_differentiable_halves, head_text(head));
    return 0;
  }
  return x == 0 ? QuietNaN : 0;  // Dirac
}

// Computes the coefficient as gamma(n+1) / (gamma(k+1) * gamma(n-k+1)) through logarithms, after
// the special values have been settled. For n = 5, k = 2 the gammas are 120, 2 and 6, so the
// answer is 120 / (6 * 2) = 10.
double binomial_call(Dag head, Dag args) {
  double n = evalhf_eval(args.op(1));
  double k = evalhf_eval(args.op(2));
  if (std::isinf(n)) return QuietNaN;
  if (std::isinf(k)) return 0;
  if (k == 0 || k == n) return 1;
  if (n == 0) {
    if (integral(k)) return 0;
    // With n = 0 the gamma quotient reduces to sin(pi k) / (pi k): k = 0.5 gives 1 / 1.5708, about
    // 0.6366.
    return hf_sincos(ieee_pi * k, 1) / (ieee_pi * k);
  }
  double s = 1;
  if (integral(n)) {
    if (integral(k) && k < 0) {
      if (n > 0 || n < k) return 0;
      double n2 = -1 - k, k2 = n - k;
      s = integral((n2 - k2) / 2) ? 1 : -1;
      n = n2;
      k = k2;
    } else if (integral(k)) {
      if (k > n) return 0;
    } else if (n < 0) {
      hf_wrong_arguments(head);
    }
  }
  // Each hf_lngamma call overwrites hf_sign, so the sign is folded into s before the next call.
  // Signs are +1 or -1, so multiplying serves for the divisors too.
  double g1 = hf_lngamma(n - k + 1);
  s *= hf_sign;
  double g2 = hf_lngamma(n + 1);
  s *= hf_sign;
  double g3 = hf_lngamma(k + 1);
  s *= hf_sign;
  auto inside = [](double g) { return g >= -706.893 && g <= 706.893; };
  // While each logarithm is moderate the gammas are formed separately. Otherwise the logarithms
  // are subtracted first, so that large gammas can cancel before hf_exp; only a difference that is
  // itself out of range is refused.
  if (inside(g1) && inside(g2) && inside(g3)) return s * hf_exp(g2) / (hf_exp(g1) * hf_exp(g3));
  double d = g2 - (g3 + g1);
  if (!inside(d)) hf_wrong_arguments(head);
  return s * hf_exp(d);
}

// The truncation of x to a 32-bit integer, false when it does not fit.
bool to_int32(double x, std::int32_t* out) {
  double t = std::trunc(x);
  // Written as a negated test so that NaN, which fails both comparisons, is refused before the
  // cast.
  if (!(t >= INT32_MIN && t <= INT32_MAX)) return false;
  *out = static_cast<std::int32_t>(t);
  return true;
}

// iquo, irem, modp and mods share one truncating division. For 7 and 4 the quotient is 1 and the
// remainder 3, which mods moves to -1. For -7 and 4 they are -1 and -3, which modp and mods both
// move to 1. NaN in either argument is returned as it is.
double integer_division_call(HfName id, Dag head, Dag args) {
  double b = evalhf_eval(args.op(2));
  if (std::isnan(b)) return b;
  if (b == 0) hf_wrong_arguments(head);
  double a = evalhf_eval(args.op(1));
  if (std::isnan(a)) return a;
  std::int32_t ia, ib;
  // Never trap: a divisor truncating to 0, INT_MIN / -1 and values outside 32 bits are refused.
  if (!to_int32(a, &ia) || !to_int32(b, &ib) || ib == 0 || (ia == INT32_MIN && ib == -1))
    hf_wrong_arguments(head);
  double q = ia / ib;
  if (id == F_IQUO) return q;
  double r = a - q * b;
  if (id == F_IREM) return r;
  double big = std::fabs(b);
  // modp lifts a negative remainder by |b|, so for whole arguments the result lies in 0..|b|-1
  // whatever the signs.
  if (id == F_MODP) return r < 0 ? r + big : r;
  // mods keeps the range above -|b|/2 up to and including |b|/2: with b = 4, a remainder of -2
  // becomes 2, while 2 stays.
  if (r <= -big / 2) return r + big;
  if (r > big / 2) return r - big;
  return r;
}

// add, sum, mul, product: the control variable is a local of the current frame (a frame made
// for the purpose at top level).
double summation_call(HfName id, Dag head, Dag args) {
  // At top level the locals and parameters of an interpreted caller become its names first, so
  // that the control variable's local cannot be mistaken for one of them.
  GcRoot own_args(hf_frame ? args : eval_frame_refs(args));
  Dag f = own_args.get().op(1);
  Dag eq = own_args.get().op(2);
  if (eq.type() != EQUATION || eq.op(2).type() != RANGE) hf_wrong_arguments(head);
  Dag var = eq.op(1);
  EvalhfFrame top_frame;
  EvalhfFrame* frame = hf_frame;
  // Saves the caller's frame before hf_frame may be pointed at top_frame, and puts it back on
  // every exit, exceptions included. Otherwise hf_frame would go on pointing at a dead stack
  // object.
  struct FrameRestore {
    EvalhfFrame* saved = hf_frame;
    ~FrameRestore() { hf_frame = saved; }
  } restore;
  if (!frame) frame = hf_frame = &top_frame;
  std::uint32_t locals_before = frame->locals_in_use;
  // Gives back the slot taken for the control variable. It is declared after top_frame, so it is
  // destroyed first and its frame pointer is still valid then.
  struct LocalsRestore {
    EvalhfFrame* frame;
    std::uint32_t count;
    ~LocalsRestore() { frame->locals_in_use = count; }
  } locals_restore{frame, locals_before};
  GcRoot body(f);
  GcRoot range(eq.op(2));
  std::uint32_t control;
  // An existing local is used in place, so after the loop it holds the first value beyond the
  // upper bound.
  if (var.type() == LOCAL) {
    control = var[1];
  } else if (var.type() == NAME || var.type() == TABLEREF) {
    if (frame->locals_in_use + 1 > EVALHF_MAX_LOCALS) kernel_error(control_variable);
    // Counting the new slot as used before the body runs makes a nested sum take the next one
    // instead of overwriting this control variable.
    control = ++frame->locals_in_use;
    GcRoot local(new_dag2(TAG_LOCAL, control));
    GcRoot eqs(new_dag2(TAG_EXPSEQ, new_dag3(TAG_EQUATION, var.ref, local.get().ref).ref));
    // The body reads its control variable as a local, so the name is replaced by the new slot. The
    // result is held only by this root.
    body = struct_subs(eqs, f);
  } else {
    hf_wrong_arguments(head);
  }
  bool additive = id == F_ADD;
  // A reference into the frame: each step of the loop writes the slot that the body reads.
  double& local = hf_frame_local(control);
  local = evalhf_eval(range.get().op(1));
  // Evaluated after the lower bound has been stored, so an upper bound that mentions the control
  // local sees that value.
  double t = evalhf_eval(range.get().op(2));
  // A lower end of minus infinity never grows by adding 1, and an upper end of infinity is never
  // passed, so neither loop would finish.
  if (is_neg_infinity(local) || is_pos_infinity(t)) hf_wrong_arguments(head);
  if (std::isnan(local) || std::isnan(t)) return additive ? 0 : 1;
  double acc = additive ? 0 : 1;
  // For i^2 over 1..3 this adds 1, 4 and 9 and stops at 4 with 14. An empty range such as 3..1
  // never enters the loop and leaves 0 for a sum, 1 for a product.
  while (t >= local) {
    double v = evalhf_eval(body);
    acc = additive ? acc + v : acc * v;
    local = local + 1;
  }
  return acc;
}

// The real n-th root. A negative x is allowed for odd n only: surd(-8, 3) is computed as
// -(8^(1/3)) = -2. Zero with n <= 0 is refused, as it would mean a negative power of 0.
double surd_call(Dag head, Dag args) {
  double x = evalhf_eval(args.op(1));
  double n = evalhf_eval(args.op(2));
  if (std::isnan(n)) return n;
  if (n == 0 || !integral(n)) hf_wrong_arguments(head);
  if (x < 0 && (std::isinf(n) || std::fmod(n, 2) == 0)) hf_wrong_arguments(head);
  if (x == 0 && n <= 0) hf_wrong_arguments(head);
  if (x < 0) return -hf_power(-x, 1 / n);
  return hf_power(x, 1 / n);
}

double binary(HfName id, Dag head, Dag args) {
  switch (id) {
    case F_FLOAT: return float_call(args);
    case F_ARCTAN2: {
      double y = evalhf_eval(args.op(1));
      double x = evalhf_eval(args.op(2));
      // The library would return a diagonal angle for two infinities; here the direction counts as
      // undefined.
      if (std::isinf(y) && std::isinf(x)) return QuietNaN;
      return std::atan2(y, x);
    }
    case F_DERIVATIVE: return derivative_call(head, args);
    case F_BINOMIAL: return binomial_call(head, args);
    // The precision argument is neither used nor evaluated.
    case F_EVALF2: return evalhf_eval(args.op(1));
    case F_IQUO:
    case F_IREM:
    case F_MODP:
    case F_MODS: return integer_division_call(id, head, args);
    case F_ADD:
    case F_MUL: return summation_call(id, head, args);
    case F_SURD: return surd_call(head, args);
    case F_AND_TIMES: {
      double a = evalhf_eval(args.op(1));
      return a * evalhf_eval(args.op(2));
    }
    case F_AND_POWER: {
      // The exponent is evaluated before the base, as for the general power operators; the order
      // shows when both arguments have side effects or errors.
      double y = evalhf_eval(args.op(2));
      return hf_power(evalhf_eval(args.op(1)), y);
    }
    default: hf_wrong_arguments(head);
  }
}

double signum3_call(Dag head, Dag args) {
  double k = evalhf_eval(args.op(1));
  if (std::isnan(k)) return k;
  double x = evalhf_eval(args.op(2));
  if (std::isnan(x)) return x;
  // Only order 0 uses the third argument, as the value at x = 0. Any other order is dispatched
  // again as the two-argument derivative form.
  if (k != 0) {
    GcRoot two(new_dag3(TAG_EXPSEQ, args[1], args[2]));
    return evalhf_rebuilt(head, two);
  }
  if (x == 0) return evalhf_eval(args.op(3));
  return x > 0 ? 1 : -1;
}

// An argument of ERROR, print, lprint and userinfo as the interpreter should see it.
Dag printable(Dag a);

Dag printable_sequence(Dag args, std::uint32_t first) {
  // Works on a copy because args belongs to the call being evaluated, which may run again. The
  // copy is rooted, since converting an element can allocate. Elements before `first` stay
  // unevaluated.
  GcRoot copy(dag_copy(args));
  for (std::uint32_t i = first; i <= eval_seq_count(args); ++i) {
    Dag converted = printable(args.op(i));
    copy.get().set_op(i, converted);
  }
  return copy;
}

Dag printable(Dag a) {
  // A name that stands for itself is passed on as a name, since it has no numeric value to print.
  if (a.type() == NAME && name_value(a, false, nullptr) == a) return a;
  if (a.type() == STRING) return a;
  // A nested printing call is not run here: only its arguments are converted, and the interpreter
  // receives the call itself.
  if (a.type() == FUNCTION &&
      (is_name_text(a.op(1), "print") || is_name_text(a.op(1), "lprint") || is_name_text(a.op(1), "ERROR"))) {
    GcRoot args(printable_sequence(a.op(2), 1));
    return new_dag3(TAG_FUNCTION, a[1], args.get().ref);
  }
  Dag v = hfloat_to_dag(evalhf_eval(a));
  // A float with exponent zero is passed on as its integer mantissa, so Float(3, 0) reaches the
  // interpreter as 3.
  if (v.type() == FLOAT && integer_is_zero(v.op(2))) return v.op(1);
  return v;
}

double printing_call(Dag head, Dag args) {
  // The first two arguments of userinfo are left as written; conversion starts at the third.
  GcRoot converted(printable_sequence(args, is_name_text(head, "userinfo") ? 3 : 1));
  GcRoot call(new_dag3(TAG_FUNCTION, head.ref, converted.get().ref));
  eval_dag(call);
  return 0;
}

double extreme_call(bool largest, Dag args) {
  double best = 0;
  for (std::uint32_t i = 1; i <= eval_seq_count(args); ++i) {
    double v = evalhf_eval(args.op(i));
    if (std::isnan(v)) return v;
    // The first value always replaces the starting 0; without that, the maximum of -3 and -5 would
    // come out as 0. A NaN ends the scan at once, leaving later arguments unevaluated.
    if (i == 1 || (largest ? v > best : v < best)) best = v;
  }
  return best;
}

// Walks condition and value pairs, evaluating a value only when its condition gives 1. With an odd
// count the last argument is the default: for c1, v1, d the walk reaches i = 3 = n and returns d,
// and the test i < n keeps a default equal to 1 from being taken for a condition.
double piecewise_call(Dag args) {
  std::uint32_t n = eval_seq_count(args);
  double c = QuietNaN;
  for (std::uint32_t i = 1; i <= n; i += 2) {
    c = evalhf_eval(args.op(i));
    if (c == 1 && i < n) return evalhf_eval(args.op(i + 1));
  }
  return c;
}

// The general names; false when the name is none of them.
bool general(HfName id, Dag head, Dag args, double* result) {
  std::uint32_t n = eval_seq_count(args);
  switch (id) {
    case F_PRINTING: *result = printing_call(head, args); return true;
    case F_TIME: *result = cpu_time(); return true;
    case F_MAX:
    case F_MIN:
      // With no arguments there is no extreme to give; false lets the caller go on to aliases and
      // procedures. The same holds for an empty + or *.
      if (n == 0) return false;
      *result = extreme_call(id == F_MAX, args);
      return true;
    case F_PLUS:
    case F_TIMES: {
      if (n == 0) return false;
      double acc = id == F_PLUS ? 0 : 1;
      for (std::uint32_t i = 1; i <= n; ++i) {
        double v = evalhf_eval(args.op(i));
        acc = id == F_PLUS ? acc + v : acc * v;
      }
      *result = acc;
      return true;
    }
    case F_POWER: {
      if (n != 2) hf_wrong_arguments(head);
      double y = evalhf_eval(args.op(2));
      *result = hf_power(evalhf_eval(args.op(1)), y);
      return true;
    }
    case F_POLYNOM:
      if (n != 4) hf_wrong_arguments(head);
      *result = evalhf_polynom(args);
      return true;
    case F_PIECEWISE: *result = piecewise_call(args); return true;
    default: return false;
  }
}

}  // namespace

void hf_wrong_arguments(Dag head) {
  // A head that is not a NAME is turned into its printed form first, so the message has text to
  // show.
  kernel_error_fmt(wrong_arguments, head.type() == NAME ? names_symbol_text(head) : names_symbol_text(expr_to_string(head, 0)));
}

namespace {

// What a head NAME means for a count of arguments, remembered by the NAME's address: the
// lookups by text cost more than the functions themselves. A NAME's address names the same text
// until a collection frees it, so the entries go with every collection and every new run.
struct DispatchSlot {
  Word ref = 0;
  std::uint32_t nargs = 0;
  HfName id = F_NONE;       // in the table of its count
  HfName general = F_NONE;  // among the general names
  bool array = false;       // array (filled with 0) or hfarray (filled with undefined)
  bool zero_filled = false;
  bool bare_return = false; // RETURN()
};
// Must stay a power of two, because resolve masks with DISPATCH_SLOTS - 1.
constexpr std::uint32_t DISPATCH_SLOTS = 64;
DispatchSlot dispatch_cache[DISPATCH_SLOTS];
std::uint64_t dispatch_epoch = 0;

// Returns the meaning of a head for n arguments, filling its slot on a miss. The result refers to
// a shared slot that a nested call may overwrite, so callers must take what they need before
// evaluating arguments.
const DispatchSlot& resolve(Dag head, std::uint32_t n) {
  // The stored epoch is the collection count plus 1, so 0 matches no count and can mean "forget
  // everything".
  if (dispatch_epoch != gc_state.statistics.collections + 1) {
    for (auto& slot : dispatch_cache) slot = DispatchSlot();
    dispatch_epoch = gc_state.statistics.collections + 1;
  }
  // Address and count are mixed so that one name with different counts uses different slots.
  // Colliding heads simply replace each other, and the full comparison below tells them apart.
  DispatchSlot& slot = dispatch_cache[((head.ref >> 2) ^ n) & (DISPATCH_SLOTS - 1)];
  if (slot.ref == head.ref && slot.nargs == n) return slot;
  std::string_view text = names_symbol_text(head);
  slot = DispatchSlot();
  slot.ref = head.ref;
  slot.nargs = n;
  slot.array = text == "array" || text == "hfarray";
  slot.zero_filled = text == "array";
  slot.bare_return = n == 0 && text == "RETURN";
  slot.id = n == 1   ? lookup(one_argument_names(), text)
            : n == 2 ? lookup(two_argument_names(), text)
            : n == 3 && (text == "signum" || text == "csgn") ? F_SIGNUM3
                                                             : F_NONE;
  // Looked up for every count, but used only when the table for the count has no entry.
  slot.general = lookup(general_names(), text);
  return slot;
}

}  // namespace

// Sets the epoch that no collection count can produce, so the next resolve clears the whole cache.
void hf_dispatch_forget() { dispatch_epoch = 0; }

// Evaluates a call by trying, for each name on the alias chain, array creation, the bare return,
// the functions of that argument count and then the general names. What none of them knows goes to
// evalhf_call.
double evalhf_function(Dag call) {
  hf_tick();
  Dag head = call.op(1);
  Dag args = call.op(2);
  std::uint32_t n = eval_seq_count(args);
  // The hop limit ends circular aliases, such as two names that stand for each other.
  for (std::uint32_t hops = 0; head.type() == NAME && hops < EVALHF_ALIAS_HOPS; ++hops) {
    const DispatchSlot& meaning = resolve(head, n);
    if (meaning.array) return evalhf_new_array(args, meaning.zero_filled ? 0.0 : QuietNaN);
    if (meaning.bare_return) return QuietNaN;
    if (meaning.id != F_NONE) {
      if (n == 1) return unary(meaning.id, head, args.op(1));
      if (n == 2) return binary(meaning.id, head, args);
      return signum3_call(head, args);
    }
    double result;
    if (general(meaning.general, head, args, &result)) return result;
    // An alias of a function: dispatch again under the name it stands for.
    Dag value = name_value(head, false, nullptr);
    // Alias values are read afresh on every call and are not cached, so reassigning a name takes
    // effect without clearing the slots.
    if (value.type() != NAME || value == head) break;
    head = value;
  }
  // Without an alias the original call is passed on and nothing is allocated; otherwise the call
  // is rebuilt under the last name reached and rooted while it runs.
  if (head == call.op(1)) return evalhf_call(call);
  GcRoot renamed(new_dag3(TAG_FUNCTION, head.ref, args.ref));
  return evalhf_call(renamed);
}
