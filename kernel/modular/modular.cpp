// modp and mods: reduction of expressions modulo an integer, powers and inverses modulo m.
#include "kernel/modular/modular.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "kernel/core/errors.h"
#include "kernel/core/messages.h"
#include "kernel/core/roots.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/library/library.h"
#include "kernel/modular/messages.h"
#include "kernel/modular/modp1.h"
#include "kernel/numbers/digits.h"
#include "kernel/numbers/division.h"
#include "kernel/numbers/messages.h"
#include "kernel/numbers/numbers.h"
#include "kernel/simpl/series.h"
#include "kernel/simpl/simplify.h"
#include "kernel/struct/struct.h"

namespace {

using namespace modular_messages;
using numbers_detail::digit_count;
using numbers_detail::digits;
using numbers_detail::is_negative_integer;

bool same(Dag a, Dag b) { return a == b || simpl_same(a, b) != 0; }

// Halves a magnitude held in base-10000 digits, in place; returns the remainder.
int halve(std::vector<std::int32_t>& d) {
  std::int32_t carry = 0;
  for (std::size_t i = d.size(); i-- > 0;) {
    std::int32_t v = d[i] + carry * INTEGER_BASE;
    d[i] = v / 2;
    carry = v % 2;
  }
  while (!d.empty() && d.back() == 0) d.pop_back();
  return carry;
}

// target := target * factor rem m, through the product buffer; the two buffers change places.
void multiply_rem(Dag& target, Dag factor, Dag& product, Dag m) {
  integer_mul_into(target, factor, product);
  // Classic division works in place; the reciprocal one allocates afresh at every step.
  integer_classic_divide_inplace(product, m, DAG_NULLREF);
  Dag t = target;
  target = product;
  product = t;
}

// ---- Powers on 64-bit words ----
// Below MOD_POWER_WORDS_MAX words of m the residues are repacked into 64-bit words for the whole
// powering (O(n) each way): a product and its remainder then take some twenty times fewer digit
// operations than on base-10000 digits. The remainder is Knuth's division with a normalised m.

using Limbs = std::vector<std::uint64_t>;
using u128 = unsigned __int128;
constexpr std::size_t MOD_POWER_WORDS_MAX = 512;
constexpr std::uint64_t TEN_TO_16 = 10000000000000000ull;

void trim_limbs(Limbs& x) {
  while (!x.empty() && x.back() == 0) x.pop_back();
}

// The magnitude of an integer DAG, least significant word first.
Limbs to_limbs(Dag x) {
  const std::int32_t* d = digits(x);
  std::uint32_t n = digit_count(x);
  Limbs r;
  r.reserve(n / 4 + 2);
  // Up to four base-10000 digits at a time, most significant first: r := r * 10000^k + chunk.
  for (std::uint32_t end = n; end > 0;) {
    std::uint32_t take = end == n && n % 4 != 0 ? n % 4 : 4;
    std::uint64_t chunk = 0, scale = 1;
    for (std::uint32_t k = end; k-- > end - take;) {
      chunk = chunk * INTEGER_BASE + static_cast<std::uint64_t>(d[k]);
      scale *= INTEGER_BASE;
    }
    std::uint64_t carry = chunk;
    for (std::uint64_t& w : r) {
      u128 t = static_cast<u128>(w) * scale + carry;
      w = static_cast<std::uint64_t>(t);
      carry = static_cast<std::uint64_t>(t >> 64);
    }
    if (carry != 0) r.push_back(carry);
    end -= take;
  }
  trim_limbs(r);
  return r;
}

// A nonnegative integer DAG from its 64-bit words (which it consumes).
Dag from_limbs(Limbs x) {
  trim_limbs(x);
  std::vector<std::int32_t> out;
  while (!x.empty()) {
    std::uint64_t rem = 0;
    for (std::size_t i = x.size(); i-- > 0;) {
      u128 t = (static_cast<u128>(rem) << 64) | x[i];
      x[i] = static_cast<std::uint64_t>(t / TEN_TO_16);
      rem = static_cast<std::uint64_t>(t % TEN_TO_16);
    }
    trim_limbs(x);
    for (int k = 0; k < 4; ++k) {
      out.push_back(static_cast<std::int32_t>(rem % 10000));
      rem /= 10000;
    }
  }
  while (out.size() > 1 && out.back() == 0) out.pop_back();
  if (out.empty()) return make_integer(0);
  std::uint32_t count = static_cast<std::uint32_t>(out.size());
  Dag r = integer_buffer(count + 1);
  std::memcpy(digits(r), out.data(), count * sizeof(std::int32_t));
  numbers_detail::set_header(r, TAG_INTPOS, count + 1);
  return r;
}

// x mod m for a fixed m of n >= 2 words, shifted left by `shift` so that its top bit is set.
struct WordModulus {
  Limbs v;  // the shifted m
  unsigned shift = 0;
  Limbs u;  // the shifted dividend, n words longer than m plus one

  explicit WordModulus(const Limbs& m) : v(m.size()) {
    shift = static_cast<unsigned>(__builtin_clzll(m.back()));
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < m.size(); ++i) {
      v[i] = shift == 0 ? m[i] : (m[i] << shift) | carry;
      carry = shift == 0 ? 0 : m[i] >> (64 - shift);
    }
  }

  // a * b mod m into r; a and b hold n words (below m), r may be either.
  void multiply(const std::uint64_t* a, const std::uint64_t* b, std::uint64_t* r) {
    std::size_t n = v.size();
    Limbs& p = u;
    p.assign(2 * n + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
      if (a[i] == 0) continue;
      std::uint64_t carry = 0;
      for (std::size_t j = 0; j < n; ++j) {
        u128 t = static_cast<u128>(a[i]) * b[j] + p[i + j] + carry;
        p[i + j] = static_cast<std::uint64_t>(t);
        carry = static_cast<std::uint64_t>(t >> 64);
      }
      p[i + n] = carry;
    }
    if (shift != 0) {
      for (std::size_t i = 2 * n; i > 0; --i) p[i] = (p[i] << shift) | (p[i - 1] >> (64 - shift));
      p[0] <<= shift;
    }
    reduce();
    for (std::size_t i = 0; i < n; ++i)
      r[i] = shift == 0 ? p[i] : (p[i] >> shift) | (p[i + 1] << (64 - shift));
  }

  // Knuth's algorithm D on u (2n + 1 words), the quotient dropped: u's low n words (and the
  // shift) are left holding the remainder.
  void reduce() {
    std::size_t n = v.size();
    std::uint64_t top = v[n - 1], next = v[n - 2];
    for (std::size_t j = n + 1; j-- > 0;) {
      u128 num = (static_cast<u128>(u[j + n]) << 64) | u[j + n - 1];
      u128 qhat = num / top;
      u128 rhat = num - qhat * top;
      while ((qhat >> 64) != 0 ||
             qhat * next > ((rhat << 64) | u[j + n - 2])) {
        --qhat;
        rhat += top;
        if ((rhat >> 64) != 0) break;
      }
      if (qhat == 0) continue;
      std::uint64_t q = static_cast<std::uint64_t>(qhat);
      std::uint64_t carry = 0, borrow = 0;
      for (std::size_t i = 0; i < n; ++i) {
        u128 prod = static_cast<u128>(q) * v[i] + carry;
        carry = static_cast<std::uint64_t>(prod >> 64);
        std::uint64_t low = static_cast<std::uint64_t>(prod);
        std::uint64_t w = u[i + j];
        std::uint64_t d = w - low;
        std::uint64_t b1 = w < low;
        std::uint64_t d2 = d - borrow;
        std::uint64_t b2 = d < borrow;
        u[i + j] = d2;
        borrow = b1 + b2;
      }
      std::uint64_t w = u[j + n];
      std::uint64_t d = w - carry;
      std::uint64_t b1 = w < carry;
      std::uint64_t d2 = d - borrow;
      std::uint64_t b2 = d < borrow;
      u[j + n] = d2;
      if (b1 + b2 != 0) {  // q was one too large: add m back once
        std::uint64_t c = 0;
        for (std::size_t i = 0; i < n; ++i) {
          u128 t = static_cast<u128>(u[i + j]) + v[i] + c;
          u[i + j] = static_cast<std::uint64_t>(t);
          c = static_cast<std::uint64_t>(t >> 64);
        }
        u[j + n] += c;
      }
    }
  }
};

// |r|^|e| mod |m| on 64-bit words, with |r| < |m| and e nonzero.
Dag word_power(Dag r, Dag e, Dag m) {
  Limbs mod = to_limbs(m), base = to_limbs(r), exponent = to_limbs(e);
  std::size_t n = mod.size();
  if (n == 1) {
    std::uint64_t mm = mod[0], b = base.empty() ? 0 : base[0], acc = 1;
    for (std::size_t i = exponent.size(); i-- > 0;)
      for (int bit = 63; bit >= 0; --bit) {
        acc = static_cast<std::uint64_t>(static_cast<u128>(acc) * acc % mm);
        if ((exponent[i] >> bit) & 1) acc = static_cast<std::uint64_t>(static_cast<u128>(acc) * b % mm);
      }
    return from_limbs(Limbs{acc % mm});
  }
  base.resize(n, 0);
  WordModulus modulus(mod);
  Limbs acc(n, 0);
  acc[0] = 1;
  bool started = false;  // squaring 1 changes nothing until the first set bit
  for (std::size_t i = exponent.size(); i-- > 0;)
    for (int bit = 63; bit >= 0; --bit) {
      if (started) modulus.multiply(acc.data(), acc.data(), acc.data());
      if ((exponent[i] >> bit) & 1) {
        if (started) {
          modulus.multiply(acc.data(), base.data(), acc.data());
        } else {
          acc = base;
          started = true;
        }
      }
      if (bit == 0 && check_interrupt()) raise_interrupted();
    }
  return from_limbs(std::move(acc));
}

Dag reduce_integer_power(Dag base, Dag e, Dag m, bool symmetric) {
  return integer_mod(mod_power(base, e, m), m, symmetric);
}

Dag reduce(Dag x, Dag m, bool s);

// The reduced copy simplified; *changed tells whether the simplifier made it into something else.
Dag simplify_reduced(Dag copy, bool* changed) {
  Dag before = dag_copy(copy);
  Dag r = simpl_simplify(copy);
  *changed = r.length() != before.length() ||
             std::memcmp(r.words() + 1, before.words() + 1, (r.length() - 1) * sizeof(Word)) != 0;
  return r;
}

// A copy of d with the operands first, first + step, ... up to last reduced; d itself when none
// changed.
Dag reduce_operands(Dag d, std::uint32_t first, std::uint32_t last, Dag m, bool s,
                    std::uint32_t step = 1) {
  Dag copy;
  GcRoot keep_copy;  // extensions of later operands may run the collector
  for (std::uint32_t i = first; i <= last; i += step) {
    Dag r = reduce(d.op(i), m, s);
    if (same(r, d.op(i))) continue;
    if (!copy) keep_copy = copy = dag_copy(d);
    copy.set_op(i, r);
  }
  return copy ? simpl_simplify(copy) : d;
}

Dag reduce_prod(Dag x, Dag m, bool s) {
  Dag copy;
  GcRoot keep_copy;  // extensions of later operands may run the collector
  for (std::uint32_t i = 1; i + 1 < x.length(); i += 2) {
    Dag base = x.op(i), exponent = x.op(i + 1);
    Dag b = reduce(base, m, s);
    if (same(b, base)) continue;
    if (!copy) keep_copy = copy = dag_copy(x);
    if (dag_is_integer(b) && dag_is_integer(exponent)) {
      copy.set_op(i, reduce_integer_power(b, exponent, m, s));
      copy.set_op(i + 1, make_integer(1));
    } else {
      copy.set_op(i, b);
    }
  }
  if (!copy) return x;
  bool changed;
  Dag r = simplify_reduced(copy, &changed);
  return changed ? reduce(r, m, s) : r;
}

Dag reduce_sum(Dag x, Dag m, bool s) {
  Dag copy;
  GcRoot keep_copy;  // extensions of later operands may run the collector
  for (std::uint32_t i = 1; i + 1 < x.length(); i += 2) {
    Dag term = x.op(i), c = x.op(i + 1);
    Dag t = term, k = c;
    if (dag_is_number(term)) {
      t = reduce(term, m, s);
    } else {
      k = reduce(c, m, s);
      if (!is_simple_term(term)) t = reduce(term, m, s);
    }
    if (same(t, term) && same(k, c)) continue;
    if (!copy) keep_copy = copy = dag_copy(x);
    copy.set_op(i, t);
    copy.set_op(i + 1, k);
  }
  if (!copy) return x;
  bool changed;
  Dag r = simplify_reduced(copy, &changed);
  return changed ? reduce(r, m, s) : r;
}

Dag reduce_series(Dag x, Dag m, bool s) {
  if (series_pair_count(x) == 0) return x;
  return reduce_operands(x, SERIES_FIRST_PAIR, x.length() - 1, m, s, 2);
}

Dag reduce_call(Dag x, Dag m, bool s) {
  Dag head = x.op(1), args = x.op(2) ? x.op(2) : NULL_DAG;
  if ((is_name_text(head, "power") || is_name_text(head, "&^")) && eval_seq_count(args) == 2) {
    Dag base = args.op(1), exponent = args.op(2);
    Dag b = reduce(base, m, s);
    if (dag_is_integer(b) && dag_is_integer(exponent)) return reduce_integer_power(b, exponent, m, s);
    if (same(b, base)) return x;
    return simpl_simplify(new_dag3(TAG_FUNCTION, head.ref,
                             new_dag3(TAG_EXPSEQ, b.ref, exponent.ref).ref));
  }
  if (head.type() != NAME && head.type() != TABLEREF) return x;
  Dag with_modulus = dag_append(dag_copy(args), m.ref);
  Dag r = call_extension(extension_prefix, head, with_modulus);
  return !r || dag_is_null_value(r) ? x : r;
}

Dag reduce(Dag x, Dag m, bool s) {
  error_check_recursion_depth();
  GcRoot keep_x(x);
  switch (x.type()) {
    case INTNEG:
    case INTPOS:
      return integer_mod(x, m, s);
    case RATIONAL:
      return integer_mod(integer_multiply(x.op(1), mod_inverse(x.op(2), m)), m, s);
    case NAME:
    case TABLEREF:
    case CATENATE:
    case UNEVAL:
      return x;
    case DCOLON:
    case POWER:
      return reduce_operands(x, 1, 1, m, s);
    case PROD:
      return reduce_prod(x, m, s);
    case SERIES:
      return reduce_series(x, m, s);
    case SUM:
      return reduce_sum(x, m, s);
    case FUNCTION:
      return reduce_call(x, m, s);
    case EQUATION:
    case INEQUAT:
      return reduce_operands(x, 1, 2, m, s);
    case EXPSEQ:
      return x.length() > 1 ? reduce_operands(x, 1, x.length() - 1, m, s) : x;
    case LIST:
    case SET:  // the elements; attributes stay
      return reduce_operands(x, 1, 1, m, s);
    default:
      kernel_error(invalid_argument);
  }
}

// Keeps the current activation's `mod` and puts it back however the reduction ends.
class ModBinding {
 public:
  explicit ModBinding(Dag name)
      : activation_(eval_current_activation()), saved_(Dag(eval_activation_word(activation_, ACT_MOD))) {
    eval_activation_word(activation_, ACT_MOD) = name.ref;
  }
  ~ModBinding() { eval_activation_word(activation_, ACT_MOD) = saved_.get().ref; }
  ModBinding(const ModBinding&) = delete;
  ModBinding& operator=(const ModBinding&) = delete;

 private:
  Word activation_;
  GcRoot saved_;
};

}  // namespace

Dag builtin_modp_mods(BuiltinCall& c) {
  Dag a = c.args.op(1), b = c.args.op(2);
  if (dag_is_integer(b)) {
    if (integer_is_zero(b)) kernel_error(number_messages::division_by_zero);
    Dag m = is_negative_integer(b) ? integer_negate(b) : b;
    if (a.type() > RATIONAL) return eval_mod(a, m, c.number);
    return modp_mods(a, m, c.number == BI_mods);
  }
  if (dag_is_number(b)) builtin_argument_error(c);
  // A symbolic modulus: a multiple of it is 0, anything else stays a call.
  Dag ratio = simpl_simplify(new_dag5(TAG_PROD, a.ref, make_integer(1).ref, b.ref,
                                make_integer(-1).ref));
  if (dag_is_integer(ratio)) return make_integer(0);
  return builtin_unevaluated_call(c);
}

Dag modp_mods(Dag x, Dag m, bool symmetric) {
  GcRoot keep_x(x), keep_m(m);
  return reduce(x, m, symmetric);
}

Dag eval_mod(Dag x, Dag m, std::uint32_t builtin_number) {
  bool symmetric = builtin_number == BI_mods;
  ModBinding binding(eval_predefined(symmetric ? PN_mods : PN_modp));
  return modp_mods(x, m, symmetric);
}

Dag mod_power(Dag base, Dag e, Dag m) {
  Dag r = integer_divrem(base, m, nullptr);
  bool e_zero = integer_is_zero(e);
  if (integer_is_zero(r) && e_zero) kernel_error(zero_to_zero);
  if (e_zero || integer_is_one(r)) return make_integer(1);
  if (m.length() - 1 <= MOD_POWER_WORDS_MAX * 4) {
    // The sign of r^e is r's when e is odd; the magnitude comes from the word loop.
    GcRoot kept_r(r);
    Dag magnitude = word_power(r, e, m);
    if (is_negative_integer(r) && (digits(e)[0] & 1) != 0) magnitude = integer_negate(magnitude);
    if (is_negative_integer(e)) return mod_inverse(magnitude, m);
    return magnitude;
  }
  std::vector<std::int32_t> exponent(digits(e), digits(e) + digit_count(e));
  // Residues stay below m in magnitude, so every product fits twice m's digit words.
  std::uint32_t capacity = 2 * m.length();
  integer_mul_scratch_reserve(digit_count(m), digit_count(m), false);
  Dag square = integer_copy_into_buffer(r, capacity);
  Dag accumulator = integer_copy_into_buffer(make_integer(1), capacity);
  Dag product = integer_buffer(capacity);
  for (;;) {
    if (halve(exponent)) multiply_rem(accumulator, square, product, m);
    if (exponent.empty()) break;
    multiply_rem(square, square, product, m);
  }
  dag_free(square, static_cast<std::int32_t>(capacity));
  dag_free(product, static_cast<std::int32_t>(capacity));
  integer_shrink(accumulator, capacity);
  if (is_negative_integer(e)) return mod_inverse(accumulator, m);
  return accumulator;
}

Dag mod_inverse(Dag x, Dag m) {
  Dag r0 = integer_divrem(x, m, nullptr), r1 = m;
  Dag t0 = make_integer(1), t1 = make_integer(0);
  while (!integer_is_zero(r1)) {
    Dag q;
    Dag r = integer_divrem(r0, r1, &q);
    r0 = r1;
    r1 = r;
    Dag t = integer_subtract(t0, integer_multiply(q, t1));
    t0 = t1;
    t1 = t;
  }
  if (integer_is_one(r0)) return t0;
  if (integer_is_minus_one(r0)) return integer_negate(t0);
  kernel_error(no_inverse);
}

