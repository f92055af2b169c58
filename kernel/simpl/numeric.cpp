// Numeric services of the rules: exact complex arithmetic, floats and the library procedures.
//
// The complex operations here work on any numbers through the generic arithmetic; the complex
// number module will take them over.
#include <cstdint>

#include "kernel/core/errors.h"
#include "kernel/scope/scope.h"
#include "kernel/simpl/simpl_internal.h"

namespace simpl {

Dag mul_exact_aware(Dag x, Dag y) {
  if (integer_is_zero(x) || integer_is_zero(y)) return int_zero();
  if (integer_is_one(x)) return y;
  if (integer_is_one(y)) return x;
  return number_multiply(x, y);
}

Dag add_exact_aware(Dag x, Dag y) {
  if (integer_is_zero(x)) return y;
  if (integer_is_zero(y)) return x;
  return number_add(x, y);
}

namespace {

Dag sub_exact_aware(Dag x, Dag y) {
  if (integer_is_zero(y)) return x;
  return add_exact_aware(x, number_negate(y));
}

Dag divide_numbers(Dag x, Dag y) {
  if (integer_is_zero(y) || float_is_zero(y)) kernel_error(number_messages::division_by_zero);
  if (integer_is_zero(x)) return x;
  if (is_float(x) || is_float(y)) return call_float_divide(x, y);
  return number_multiply(x, number_power_int(y, -1));
}

}  // namespace

bool is_complex_number(Dag z) {
  if (z.type() != SUM) return false;
  if (z.length() == 3) return z.op(1) == imaginary_unit && is_number(z.op(2));
  return z.length() == 5 && is_number(z.op(1)) && integer_is_one(z.op(2)) &&
         z.op(3) == imaginary_unit && is_number(z.op(4));
}

bool is_complex_value(Dag z) { return z == imaginary_unit || is_complex_number(z); }

bool is_complex_float(Dag z) {
  if (!is_complex_number(z)) return false;
  return z.length() == 3 ? is_float(z.op(2)) : is_float(z.op(1));
}

bool complex_parts(Dag z, ComplexParts* out) {
  if (is_number(z)) {
    *out = {z, int_zero()};
  } else if (z == imaginary_unit) {
    *out = {int_zero(), int_one()};
  } else if (is_complex_number(z)) {
    if (z.length() == 3)
      *out = {int_zero(), z.op(2)};
    else
      *out = {z.op(1), z.op(4)};
  } else {
    return false;
  }
  return true;
}

Dag make_complex(Dag re, Dag im) {
  re = simplify(re);
  im = simplify(im);
  if (integer_is_zero(im)) return re;
  if (integer_is_zero(re)) return simplify(new_dag3(TAG_SUM, imaginary_unit.ref, im.ref));
  return simplify(new_dag5(TAG_SUM, re.ref, int_one().ref, imaginary_unit.ref, im.ref));
}

Dag exact_complex_multiply(Dag a, Dag b) {
  ComplexParts x, y;
  if (!complex_parts(a, &x) || !complex_parts(b, &y)) kernel_error(number_messages::not_a_number);
  Dag re = sub_exact_aware(mul_exact_aware(x.re, y.re), mul_exact_aware(x.im, y.im));
  Dag im = add_exact_aware(mul_exact_aware(x.re, y.im), mul_exact_aware(x.im, y.re));
  return make_complex(re, im);
}

Dag exact_complex_divide(Dag a, Dag b) {
  ComplexParts x, y;
  if (!complex_parts(a, &x) || !complex_parts(b, &y)) kernel_error(number_messages::not_a_number);
  if (integer_is_zero(y.im)) return make_complex(divide_numbers(x.re, y.re),
                                                 divide_numbers(x.im, y.re));
  Dag norm = add_exact_aware(mul_exact_aware(y.re, y.re), mul_exact_aware(y.im, y.im));
  Dag re = add_exact_aware(mul_exact_aware(x.re, y.re), mul_exact_aware(x.im, y.im));
  Dag im = sub_exact_aware(mul_exact_aware(x.im, y.re), mul_exact_aware(x.re, y.im));
  return make_complex(divide_numbers(re, norm), divide_numbers(im, norm));
}

Dag exact_complex_power_int(Dag z, std::int64_t n) {
  if (n == 0) return int_one();
  if (n < 0) {
    z = exact_complex_divide(int_one(), z);
    n = -n;
  }
  Dag result;
  Dag square = z;
  for (;;) {
    if (n & 1) result = result ? exact_complex_multiply(result, square) : square;
    n >>= 1;
    if (n == 0) break;
    square = exact_complex_multiply(square, square);
  }
  return result;
}

Dag evalf_power(Dag base, Dag exponent) {
  Dag args = new_dag3(TAG_EXPSEQ, base.ref, exponent.ref);
  return simplify(simpl_call_system_function("evalf/", "power", args));
}

Dag relation_in_pairs(Dag d, const char* prefix, const char* name) {
  std::uint32_t len = d.length();
  std::uint32_t live = 0;
  for (std::uint32_t i = 1; i + 1 < len; i += 2)
    if (d[i] != 0) live += 2;
  Dag seq = new_dag_zeroed(live + 1, TAG_EXPSEQ);
  std::uint32_t w = 1;
  for (std::uint32_t i = 1; i + 1 < len; i += 2) {
    if (d[i] == 0) continue;
    seq.set_op(w, simplify(d.op(i)));
    seq.set_op(w + 1, simplify(d.op(i + 1)));
    w += 2;
  }
  if (procedure_simplification_active() && has_local_references(seq)) {
    // Inside a procedure the relation's value is not known yet: the node comes back as it is,
    // unshared and unmarked.
    Dag node = dag_copy(seq);
    node.header() = (node.header() & ~HDR_TYPE_MASK) | d.tag();
    return node;
  }
  return simplify(simpl_call_system_function(prefix, name, seq));
}

Dag call_evalf(Dag x) {
  if (is_float(x)) return x;
  if (!float_simpl_hooks.evalf) kernel_error(number_messages::no_float_arithmetic);
  return float_simpl_hooks.evalf(x);
}

Dag call_float_divide(Dag x, Dag y) {
  if (!float_simpl_hooks.divide) kernel_error(number_messages::no_float_arithmetic);
  return float_simpl_hooks.divide(x, y);
}

Dag call_float_sqrt(Dag x) {
  if (!float_simpl_hooks.sqrt) kernel_error(number_messages::no_float_arithmetic);
  return float_simpl_hooks.sqrt(x);
}

}  // namespace simpl
