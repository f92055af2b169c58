// The hardware-float evaluator: one DAG to one double by its type, the per-run caches, powers,
// conditions and the built-in evalhf.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/core/roots.h"
#include "kernel/core/storage.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/hfloat/hfarray.h"
#include "kernel/hfloat/hfloat.h"
#include "kernel/hfloat/hfloat_internal.h"
#include "kernel/hfloat/messages.h"
#include "kernel/numbers/ieee.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/rational.h"
#include "kernel/simpl/simplify.h"

using namespace hfloat_messages;

// Evaluates a DAG recursively to one double: evalhf_eval switches on the node type, handles sums,
// products, names, powers and conditions here, and passes statements, functions and element access
// on to their own evaluators. Arrays and procedures travel through the same double results as bit
// patterns that hold a tag and a heap address. evalhf_double wraps an evaluation in
// NestedRunScope, which gives it empty caches and no frame, then puts the outer run's state back.
// evalhf_builtin enters that way and turns the final double into a DAG again. The caches, the
// frame pointer and the array list are shared global state, so a separate evaluation has to start
// through that scope.
EvalhfFrame* hf_frame = nullptr;
double hf_return_value = 0;

namespace {

constexpr std::uint32_t CACHE_SLOTS = 64;

// Direct-mapped by DAG address; a new entry overwrites its slot.
struct HfCache {
  Word keys[CACHE_SLOTS];
  double values[CACHE_SLOTS];

  // Uses address bits 3 to 8, so DAGs 512 bytes apart compete for one slot: 0x1008 and 0x1208 both
  // give slot 1.
  static std::uint32_t slot_of(Dag d) { return (d.ref >> 3) & (CACHE_SLOTS - 1); }
  bool find(Dag d, double* v) const {
    std::uint32_t s = slot_of(d);
    if (keys[s] != d.ref) return false;
    *v = values[s];
    return true;
  }
  void put(Dag d, double v) {
    std::uint32_t s = slot_of(d);
    keys[s] = d.ref;
    values[s] = v;
  }
};

// values is keyed by numbers and names, arrays by tables. NestedRunScope copies the whole struct,
// so whatever is added here is saved and restored with it.
struct HfRun {
  HfCache values;
  HfCache arrays;
  EvalhfFrame* frame;
};
HfRun hf_run;
std::uint8_t hf_tick_counter = 0;

// Raises on a signalling NaN before storing, so a later cache hit needs no such check. A quiet NaN
// is an ordinary result and is stored.
double cached(Dag e, double v) {
  if (is_signal_nan(v)) kernel_error(not_a_number);
  hf_run.values.put(e, v);
  return v;
}

// Only numbers and names are ever cached, so only they look in the cache.
inline bool cached_value(Dag e, double* v) { return hf_run.values.find(e, v); }

// Puts the tag in the high 32 bits and the address in the low 32. Such a double may only be
// copied, since arithmetic on it would not keep the address; referenced() takes it apart again.
double reference(std::uint32_t tag, Dag d) {
  return std::bit_cast<double>((std::uint64_t{tag} << 32) | d.ref);
}

// The DAG a reference double of the tag names, when its address lies in the heap.
Dag referenced(double x, std::uint32_t tag) {
  auto bits = std::bit_cast<std::uint64_t>(x);
  if (static_cast<std::uint32_t>(bits >> 32) != tag) return Dag();
  auto address = static_cast<Word>(bits);
  // The range is half open: heap_low is accepted, heap_high is not. The bounds test comes before a
  // Dag is built from the address, so callers can read the node's header.
  if (address < storage_state.heap_low || address >= storage_state.heap_high) return Dag();
  return Dag(address);
}

// The shape combines type and length, so length 2 means a header and a single digit word.
// Comparing that word is then enough to recognise a small integer.
bool is_integer_word(Dag d, Word tag, Word value) { return d.shape() == (tag | 2) && d[1] == value; }

bool text_is(Dag name, const char* text) { return std::strcmp(names_symbol_text(name), text) == 0; }

// The names with a fixed value by their text.
bool named_constant(Dag name, double* value) {
  static const struct {
    const char* text;
    double value;
  } constants[] = {
      {"LNMAXFLOAT", 706.893},        {"FLT_RADIX", 2},         {"DBL_MANT_DIG", 53},
      {"DBL_DIG", 15},                {"DBL_EPSILON", 2.220446049250313e-16},
      {"DBL_MIN_EXP", -1021},         {"DBL_MIN", 1.0000001e-307},
      {"DBL_MIN_10_EXP", -307},       {"DBL_MAX_EXP", 1024},
      {"DBL_MAX", 9.9999999e307},     {"DBL_MAX_10_EXP", 308},
  };
  const char* text = names_symbol_text(name);
  // A cheap first-letter filter before the string comparisons. A constant starting with another
  // letter would never be found unless its initial is added here.
  if (text[0] != 'L' && text[0] != 'F' && text[0] != 'D') return false;
  for (const auto& c : constants)
    if (std::strcmp(text, c.text) == 0) {
      *value = c.value;
      return true;
    }
  return false;
}

double evalhf_name(Dag name) {
  if (name == eval_predefined(PN_Pi)) return ieee_pi;
  if (name == eval_predefined(PN_gamma)) return ieee_euler_gamma;
  if (name == eval_predefined(PN_Catalan)) return ieee_catalan;
  if (name == eval_predefined(PN_true_name)) return 1.0;
  if (name == eval_predefined(PN_false_name)) return 0.0;
  if (name == eval_predefined(PN_break_name) || name == eval_predefined(PN_next_name)) {
    // A nested run begins with a null frame, so break or next evaluated directly in it raises this
    // error instead of jumping into a loop of the outer run.
    if (!hf_frame) kernel_error(break_not_in_loop);
    throw HfJump{name == eval_predefined(PN_break_name) ? HF_JUMP_BREAK : HF_JUMP_NEXT};
  }
  if (name == eval_predefined(PN_infinity)) return PosInfinity;
  if (name == eval_predefined(PN_undefined)) return QuietNaN;
  double constant;
  if (named_constant(name, &constant)) return constant;
  if (name == eval_predefined(PN_Digits)) return 15.0;
  if (name == eval_predefined(PN_Order)) return evalhf_eval(eval_current_dag(ACT_ORDER));
  for (int i = 0; i < 3; ++i) {
    // Relies on the three ditto names being consecutive in PredefinedName. With a frame the value
    // comes from its ditto array; without one, the session value is simplified and evaluated.
    if (name != eval_predefined(static_cast<PredefinedName>(PN_PERCENT + i))) continue;
    if (hf_frame) return hf_frame->ditto[i];
    return evalhf_eval(simpl_simplify(eval_dag(name)));
  }
  Dag v = name_value(name, false, nullptr);
  // Getting the name itself back means it has no value, and going on would recurse without end.
  if (v == name) kernel_error_fmt(unevaluated_name, names_symbol_text(name));
  // Only this path caches. Dittos, Digits and Order return earlier, so they are looked up again at
  // each use.
  return cached(name, evalhf_eval(v));
}

// Operands come in pairs, term then coefficient: 3*x - y is held as x, 3, y, -1. Coefficients 1
// and -1 skip the multiplication. An empty sum gives 0.
double evalhf_sum(Dag e) {
  std::uint32_t n = e.length();
  double acc = 0;
  for (std::uint32_t i = 1; i + 1 < n; i += 2) {
    Dag c = e.op(i + 1);
    if (i == 1) {
      // The first term is assigned rather than added to 0, which keeps a negative zero, because 0
      // + -0.0 is 0.
      acc = integer_is_one(c) ? evalhf_eval(e.op(1)) : evalhf_eval(e.op(1)) * evalhf_eval(c);
    } else if (integer_is_one(c)) {
      acc += evalhf_eval(e.op(i));
    } else if (integer_is_minus_one(c)) {
      acc -= evalhf_eval(e.op(i));
    } else {
      double t = evalhf_eval(e.op(i));
      acc += t * evalhf_eval(c);
    }
  }
  return acc;
}

// Operands are base and exponent pairs. Exponents 1, -1, 2, -2, 1/2 and -1/2 are done with plain
// arithmetic and sqrt; the others go through hf_power. For b = 4 and exponent -1/2, p is divided
// by 2.
double evalhf_prod(Dag e) {
  double p = 1.0;
  for (std::uint32_t i = 1; i + 1 < e.length(); i += 2) {
    double b = evalhf_eval(e.op(i));
    Dag x = e.op(i + 1);
    // Must come before the division branches below, which would otherwise turn a zero base into an
    // infinity or NaN without an error.
    if (b == 0 && dag_is_number(x) && number_is_negative(x)) kernel_error(division_by_zero);
    if (integer_is_one(x)) {
      p = p * b;
    } else if (integer_is_minus_one(x)) {
      p = p / b;
    } else if (is_integer_word(x, TAG_INTPOS, 2)) {
      p = p * (b * b);
    } else if (is_integer_word(x, TAG_INTNEG, 2)) {
      p = p / (b * b);
    } else if (x.type() == RATIONAL && is_integer_word(x.op(2), TAG_INTPOS, 2) &&
               (integer_is_one(x.op(1)) || integer_is_minus_one(x.op(1)))) {
      if (b < 0) kernel_error(sqrt_negative);
      p = integer_is_one(x.op(1)) ? p * std::sqrt(b) : p / std::sqrt(b);
    } else {
      p = p * hf_power(b, evalhf_eval(x));
    }
  }
  return p;
}

double evalhf_sequence(Dag e) {
  if (e.length() == 1) return QuietNaN;
  if (e.length() == 2) return evalhf_eval(e.op(1));
  kernel_error(sequences);
}

bool both_quiet_nans(double a, double b) { return is_quiet_nan(a) && is_quiet_nan(b); }

bool evalhf_type_test(Dag x, Dag t) {
  if (t.type() != NAME) kernel_error(unsupported_type);
  // Answers without evaluating x, so an error inside x does not show up here.
  if (text_is(t, "rational") || text_is(t, "float") || text_is(t, "numeric")) return true;
  if (text_is(t, "integer")) {
    double v = evalhf_eval(x);
    return std::floor(v) == v;
  }
  if (text_is(t, "odd") || text_is(t, "even")) {
    double v = evalhf_eval(x);
    if (std::floor(v) != v) return false;
    // Compares with 0 rather than 1 because fmod keeps the sign: for -3 it gives -1, which still
    // counts as odd. For "even" both sides must be false.
    return (std::fmod(v, 2) != 0) == text_is(t, "odd");
  }
  if (text_is(t, "hfarray") || text_is(t, "array")) return bool(evalhf_hfarray_of(evalhf_eval(x)));
  kernel_error(unsupported_type);
}

// The arrays a run made: referenced only by doubles while it lasts, so they are collector roots
// until it ends.
std::vector<Word> run_arrays;

// The run state of an outer run, kept across a nested one and given back however it ends.
class NestedRunScope {
 public:
  // Clearing the keys is enough, since values are read only after a key matches. The outer caches
  // are already copied into saved_ by then.
  NestedRunScope() : saved_(hf_run), arrays_mark_(run_arrays.size()) {
    std::memset(hf_run.values.keys, 0, sizeof hf_run.values.keys);
    std::memset(hf_run.arrays.keys, 0, sizeof hf_run.arrays.keys);
    hf_frame = nullptr;
    hf_dispatch_forget();
  }
  ~NestedRunScope() {
    // Releases only the arrays added since this run began; those below the mark belong to outer
    // runs and stay protected.
    for (std::size_t i = arrays_mark_; i < run_arrays.size(); ++i) gc_unprotect(Dag(run_arrays[i]));
    run_arrays.resize(arrays_mark_);
    saved_.frame = saved_frame_;
    hf_run = saved_;
    hf_frame = saved_frame_;
  }
  NestedRunScope(const NestedRunScope&) = delete;
  NestedRunScope& operator=(const NestedRunScope&) = delete;

 private:
  HfRun saved_;
  std::size_t arrays_mark_;
  // Initialised before the constructor body sets hf_frame to null, so it holds the outer frame.
  EvalhfFrame* saved_frame_ = hf_frame;
};

}  // namespace

void hf_tick() {
  // The 8-bit counter wraps to 0 once in 256 calls, and only then is the interrupt check made.
  if (++hf_tick_counter == 0 && check_interrupt()) raise_interrupted();
}

double hf_proc_reference(Dag proc) { return reference(PROC_REF_TAG, proc); }

double evalhf_hfarray_ref(Dag h) { return reference(HFARRAY_REF_TAG, h); }

Dag evalhf_hfarray_of(double x) {
  Dag h = referenced(x, HFARRAY_REF_TAG);
  // Checks the node as well as the tag and address. The length must be odd and at most 131;
  // anything else gives a null Dag, which callers test for.
  if (!h || h.type() != HFARRAY || h.length() % 2 == 0 || h.length() >= 132) return Dag();
  return h;
}

Dag evalhf_expect_hfarray(double x) {
  Dag h = evalhf_hfarray_of(x);
  if (!h) kernel_error(not_an_array);
  return h;
}

// Call this only during a run: the enclosing NestedRunScope undoes the protection, using the entry
// pushed here.
double evalhf_run_array(Dag h) {
  gc_protect(h);
  run_arrays.push_back(h.ref);
  return evalhf_hfarray_ref(h);
}

bool hf_array_cached(Dag table, double* reference_double) { return hf_run.arrays.find(table, reference_double); }

void hf_array_cache_put(Dag table, double reference_double) { hf_run.arrays.put(table, reference_double); }

Dag evalhf_proc_of(double x) {
  Dag p = referenced(x, PROC_REF_TAG);
  if (!p || p.shape() != (TAG_PROC | 9)) return Dag();
  return p;
}

Dag evalhf_expect_proc(double x) {
  Dag p = evalhf_proc_of(x);
  if (!p) kernel_error(procedure);
  return p;
}

double evalhf_eval(Dag e) {
  std::uint32_t type = e.type();
  double known;
  // Depends on the type numbering, with the number types at or below FLOAT.
  if ((type <= FLOAT || type == NAME) && cached_value(e, &known)) return known;
  switch (type) {
    case INTNEG:
    case INTPOS: return cached(e, hfloat_of_integer(e));
    case RATIONAL: {
      double n = evalhf_eval(e.op(1));
      return cached(e, n / evalhf_eval(e.op(2)));
    }
    case FLOAT: return cached(e, hfloat_of_float(e));
    case NAME: return evalhf_name(e);
    case TABLEREF: {
      Dag h = evalhf_expect_hfarray(evalhf_eval(e.op(1)));
      return hfarray_get(evalhf_element(h, e.op(2)), 0);
    }
    case DCOLON: return evalhf_eval(e.op(1));
    case EQUATION:
    case INEQUAT:
    case LESSEQ:
    case LESSTHAN:
    case AND:
    case NOT:
    case OR: return evalhf_bool(e) ? 1.0 : 0.0;
    case EXPSEQ: return evalhf_sequence(e);
    case SUM: return evalhf_sum(e);
    case PROD: return evalhf_prod(e);
    case POWER: {
      // The exponent is evaluated before the base, in a separate statement that fixes the order.
      double y = evalhf_eval(e.op(2));
      return hf_power(evalhf_eval(e.op(1)), y);
    }
    case FUNCTION: return evalhf_function(e);
    case LOCAL: return evalhf_local(e);
    case PARAM: return evalhf_param(e);
    case LEXICAL: kernel_error(lexical);
    case PROC: return hf_proc_reference(e);
    case ASSIGN: return evalhf_assign(e);
    case FOR: return evalhf_for(e);
    case IF: return evalhf_if(e);
    case STATSEQ: return evalhf_statseq(e);
    case TABLE:
      if (e.op(2) == eval_predefined(PN_false_name)) kernel_error(tables);
      return evalhf_array_copy(e);
    case HFARRAY: return evalhf_hfarray_ref(e);
    default: kernel_error(not_hardware);
  }
}

double evalhf_double(Dag e) {
  NestedRunScope run;
  return evalhf_eval(e);
}

bool evalhf_bool(Dag c) {
  switch (c.type()) {
    case NAME:
      if (c == eval_predefined(PN_true_name)) return true;
      if (c == eval_predefined(PN_false_name)) return false;
      break;
    case EQUATION:
    case INEQUAT: {
      double a = evalhf_eval(c.op(1));
      double b = evalhf_eval(c.op(2));
      // Two quiet NaNs count as equal, so undefined = undefined is true, unlike plain == on
      // doubles.
      bool equal = (a == b || both_quiet_nans(a, b)) && (std::isnan(a) == std::isnan(b));
      return c.type() == EQUATION ? equal : !equal;
    }
    case LESSTHAN: {
      double a = evalhf_eval(c.op(1));
      double b = evalhf_eval(c.op(2));
      if (std::isnan(a) || std::isnan(b)) return false;
      return a < b;
    }
    case LESSEQ: {
      double a = evalhf_eval(c.op(1));
      double b = evalhf_eval(c.op(2));
      // Agrees with the equality rule: undefined <= undefined is true, while undefined < undefined
      // is false.
      if (std::isnan(a) || std::isnan(b)) return both_quiet_nans(a, b);
      return a <= b;
    }
    case AND: return evalhf_bool(c.op(1)) && evalhf_bool(c.op(2));
    case OR: return evalhf_bool(c.op(1)) || evalhf_bool(c.op(2));
    case NOT: return !evalhf_bool(c.op(1));
    case DCOLON: return evalhf_type_test(c.op(1), c.op(2));
    case FUNCTION:
      if (c.op(1).type() == NAME && text_is(c.op(1), "type") && eval_seq_count(c.op(2)) == 2)
        return evalhf_type_test(c.op(2).op(1), c.op(2).op(2));
      break;
    default: break;
  }
  // Any other expression must come out as exactly 1 or 0; a value such as 2 or a NaN raises an
  // error.
  double x = evalhf_eval(c);
  if (x == 1.0) return true;
  if (x == 0.0) return false;
  kernel_error(boolean);
}

// Settles NaN, infinite and zero arguments first, and the order matters because later branches
// assume those cases are gone. Undefined forms such as 0^0 and infinity^0 give a quiet NaN,
// whereas 0 to a finite negative power raises an error.
double hf_power(double x, double y) {
  if (std::isnan(x) || std::isnan(y)) return QuietNaN;
  bool y_integer = std::floor(y) == y;
  bool y_infinite = std::isinf(y);
  if (is_pos_infinity(x)) return y > 0 ? PosInfinity : y == 0 ? QuietNaN : 0.0;
  if (is_neg_infinity(x) && !y_integer) return QuietNaN;
  if ((is_neg_infinity(x) || x == 0) && (y_infinite || y == 0)) return QuietNaN;
  if (x <= -1 && is_pos_infinity(y)) return QuietNaN;
  if (x >= -1 && x < 0 && is_neg_infinity(y)) return QuietNaN;
  if (is_neg_infinity(x)) {
    if (y < 0) return 0.0;
    return std::fmod(y, 2) == 0 ? PosInfinity : NegInfinity;
  }
  if (y_infinite) {
    bool up = is_pos_infinity(y);
    // The negative bases left here are those between -1 and 0 with y = +infinity, and those below
    // -1 with y = -infinity. Both tend to 0.
    if (x < 0) return 0.0;
    if (x < 1) return up ? 0.0 : PosInfinity;
    if (x == 1) return 1.0;
    return up ? PosInfinity : 0.0;
  }
  if (x < 0 && !y_integer) kernel_error(fractional_power);
  if (x == 0) {
    if (y < 0) kernel_error(division_by_zero);
    return 0.0;
  }
  // Inverting makes y positive, so the overflow test below has one direction to handle. x cannot
  // be 0 at this point.
  if (y < 0) {
    x = 1 / x;
    y = -y;
  }
  for (;;) {
    double e = std::fabs(x) < HFLOAT_ZERO_BOUND ? -1023 : hf_exponent(std::fabs(x));
    // y * (e + 1) bounds the exponent of the result. When the bound is too coarse, squaring x and
    // halving y keeps the power but shrinks the extra y. If e is 1 for x = 2, then 2^1000 starts
    // at 2000 and reaches 2^64 to the 15.625, where 1000 + 15.625 passes.
    if (y * e + y < 1024) break;
    // A negative x raises here rather than being squared, so its y is still an integer at the sign
    // test after the loop.
    if (!(y * e <= 1024 && y > 5 && x > 0)) kernel_error(power_overflow);
    x = x * x;
    y = y / 2;
  }
  if (x >= 0) return std::pow(x, y);
  // pow gets the positive base and the sign is added for odd y: (-2)^3 becomes -(2^3) = -8.
  return std::fmod(y, 2) > 0.5 ? -std::pow(-x, y) : std::pow(-x, y);
}

Dag evalhf_builtin(Dag argument) {
  double d = evalhf_double(argument);
  // References are tried before the numeric conversion, which would treat the pattern as a number.
  // The run has ended and its arrays are no longer protected, so nothing should allocate before
  // this.
  if (Dag h = evalhf_hfarray_of(d)) return h;
  if (Dag p = evalhf_proc_of(d)) return p;
  return hfloat_to_dag(d);
}

Dag builtin_evalhf(BuiltinCall& call) { return evalhf_builtin(call.args.op(1)); }

