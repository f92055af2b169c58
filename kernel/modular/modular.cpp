// modp and mods: reduction of expressions modulo an integer, powers and inverses modulo m.
#include "kernel/modular/modular.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "kernel/core/errors.h"
#include "kernel/core/messages.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/gc/roots.h"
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

