// The product rule: numeric bases and exponents, nested products, infinity, complex factors.
#include <cstdint>

#include "kernel/core/errors.h"
#include "kernel/simpl/simpl_internal.h"

using namespace simpl;

namespace {

using namespace simpl_messages;

// The running numeric coefficient of a product: the first numeric factor, and every later one
// multiplied into it. Null while there is none.
struct Coefficient {
  Dag value;

  void absorb(Dag n) {
    if (!value)
      value = n;
    else if (!integer_is_one(n))
      value = number_multiply(value, n);
  }
  // A factor 1: the slot exists from now on, its value unchanged.
  void absorb_one() {
    if (!value) value = int_one();
  }
  bool is_zero() const { return value && integer_is_zero(value); }
};

// Integer division rounding down: p = k*q + r with 0 <= r < q (q > 0).
void floor_divide(Dag p, Dag q, Dag* k, Dag* r) {
  Dag quotient;
  Dag remainder = integer_divrem(p, q, &quotient);
  if (integer_compare(remainder, int_zero()) < 0) {
    remainder = integer_add(remainder, q);
    quotient = integer_subtract(quotient, int_one());
  }
  *k = quotient;
  *r = remainder;
}

void set_pair(Dag e, std::uint32_t i, Dag base, Dag exponent) {
  e.set_op(i, base);
  e.set_op(i + 1, exponent);
}

// What the scan does after a pair's rule.
enum class Next { keep, rescan, deleted };

struct ProdScan {
  Dag e;
  Coefficient coef;
  bool infinity_seen = false;
  Dag result;  // set when a rule decides the whole product

  Next delete_pair(std::uint32_t i) {
    dag_delete_pair(e, i);
    return Next::deleted;
  }

  Next replace_base(std::uint32_t i, Dag base) {
    set_pair(e, i, simpl_simplify(base), int_one());
    return Next::rescan;
  }

  // Two pairs in place of the one at i.
  Next split(std::uint32_t i, Dag b1, Dag x1, Dag b2, Dag x2) {
    e = dag_insert_gap(e, i + 1, 2);
    set_pair(e, i, simpl_simplify(b1), simpl_simplify(x1));
    set_pair(e, i + 2, simpl_simplify(b2), simpl_simplify(x2));
    return Next::rescan;
  }

  Next rational_base(std::uint32_t i, Dag b, Dag x);
  Next float_base(std::uint32_t i, Dag b, Dag x);
  Next prod_base(std::uint32_t i, Dag b, Dag x);
  Next sum_base(std::uint32_t i, Dag b, Dag x);
  Next scan_pair(std::uint32_t i);
  bool scan();
};

// Integer and rational bases.
Next ProdScan::rational_base(std::uint32_t i, Dag b, Dag x) {
  if (integer_is_zero(b)) {
    if (integer_is_zero(x)) kernel_error(zero_to_zero);
    if (number_is_negative(x)) kernel_error(number_messages::division_by_zero);
    coef.absorb(int_zero());
    return delete_pair(i);
  }
  if (integer_is_one(b)) {
    coef.absorb_one();
    return delete_pair(i);
  }
  if (integer_is_minus_one(b)) {
    if (dag_is_integer(x)) {
      coef.absorb(integer_is_odd(x) ? int_minus_one() : int_one());
      return delete_pair(i);
    }
    if (is_rational(x) && integer_equals_int(rational_denominator(x), 2)) {
      Dag p = rational_numerator(x);
      std::uint32_t m = integer_mod4(p);
      bool negate = number_is_negative(p) ? m == 1 : m == 3;
      e.set_op(i + 1, simpl_one_half);
      if (negate) coef.value = coef.value ? number_negate(coef.value) : int_minus_one();
      return Next::keep;
    }
  }
  if (dag_is_integer(x)) {
    if (integer_is_zero(x))
      coef.absorb_one();
    else
      coef.absorb(number_power_int(b, integer_to_int(x)));
    return delete_pair(i);
  }
  if (is_float(x)) return replace_base(i, evalf_power(b, x));
  if (is_rational(x) && dag_is_integer(b)) {
    Dag p = rational_numerator(x);
    Dag q = rational_denominator(x);
    if (number_is_negative(p) || integer_compare(p, q) > 0) {
      Dag k, r;
      floor_divide(p, q, &k, &r);
      coef.absorb(number_power_int(b, integer_to_int(k)));
      e.set_op(i + 1, simpl_simplify(number_multiply(r, number_power_int(q, -1))));
    }
    return Next::keep;
  }
  if (is_rational(x) && is_rational(b)) {
    Dag a = rational_numerator(b);
    Dag d = rational_denominator(b);
    Dag minus_x = number_negate(x);
    if (integer_is_one(a)) {
      set_pair(e, i, simpl_simplify(d), simpl_simplify(minus_x));
      return Next::rescan;
    }
    return split(i, a, x, d, minus_x);
  }
  return Next::keep;
}

Next ProdScan::float_base(std::uint32_t i, Dag b, Dag x) {
  if (integer_is_one(x)) {
    coef.absorb(b);
    return delete_pair(i);
  }
  if (dag_is_integer(x)) {
    if (coef.value && number_is_negative(x)) {
      Dag magnitude = number_negate(x);
      Dag divisor = integer_is_small(magnitude)
                        ? number_power_int(b, integer_to_int(magnitude))
                        : evalf_power(b, magnitude);
      coef.value = float_divide(evalf_number(coef.value), divisor);
      return delete_pair(i);
    }
    if (!integer_is_small(x)) return replace_base(i, evalf_power(b, x));
    return replace_base(i, number_power_int(b, integer_to_int(x)));
  }
  if (number_is_negative(b)) return replace_base(i, evalf_power(b, x));
  if (is_rational(x) && integer_equals_int(rational_denominator(x), 2)) {
    Dag p = rational_numerator(x);
    if (!integer_is_small(p)) return replace_base(i, evalf_power(b, x));
    return replace_base(i, number_power_int(float_sqrt(b), integer_to_int(p)));
  }
  return replace_base(i, evalf_power(b, x));
}

Next ProdScan::prod_base(std::uint32_t i, Dag b, Dag x) {
  if (b == simpl_imaginary_unit && is_float(x)) return replace_base(i, evalf_power(b, x));
  if (dag_is_integer(x)) {
    e = flatten_pairs(e, PairKind::prod, i);
    return Next::rescan;
  }
  if (b.length() == 3) {
    Dag r = b.op(2);
    if (dag_is_number(r) && number_compare(r, int_minus_one()) > 0 &&
        number_compare(r, int_one()) <= 0) {
      set_pair(e, i, b.op(1), simpl_simplify(number_multiply(r, x)));
      return Next::rescan;
    }
  }
  return Next::keep;
}

Next ProdScan::sum_base(std::uint32_t i, Dag b, Dag x) {
  if (!integer_is_one(x)) {
    if (simpl_is_complex_float(b)) {
      if (dag_is_integer(x) && !number_is_negative(x)) {
        if (integer_is_small(x)) return replace_base(i, complex_power_int(b, integer_to_int(x)));
        return replace_base(i, evalf_power(b, x));
      }
      if (dag_is_integer(x) && !integer_is_minus_one(x)) {
        Dag magnitude = number_negate(x);
        Dag z = integer_is_small(magnitude) ? complex_power_int(b, integer_to_int(magnitude))
                                            : evalf_power(b, magnitude);
        set_pair(e, i, simpl_simplify(z), int_minus_one());
        return Next::rescan;
      }
      if (!dag_is_integer(x)) return replace_base(i, evalf_power(b, x));
      return Next::keep;  // z^-1: the complex step divides by it
    }
    if (simpl_is_complex_number(b)) {
      if (dag_is_integer(x)) return replace_base(i, complex_power_int(b, integer_to_int(x)));
      if (is_float(x)) return replace_base(i, evalf_power(b, x));
    }
  }
  // c*y raised to x is c^x * y^x, except that a negative c keeps a fractional power whole.
  if (b.length() == 3) {
    Dag y = b.op(1);
    Dag c = b.op(2);
    if (!(number_is_negative(c) && !dag_is_integer(x))) return split(i, c, x, y, x);
  }
  return Next::keep;
}

Next ProdScan::scan_pair(std::uint32_t i) {
  Dag b = e.op(i);
  Dag x = e.op(i + 1);
  std::uint32_t type = b.type();
  if (is_non_arithmetic_type(type)) kernel_error(invalid_terms_in_product);
  Next next = Next::keep;
  if (type <= RATIONAL) {
    next = rational_base(i, b, x);
  } else if (type == FLOAT) {
    next = float_base(i, b, x);
  } else if (b == simpl_name_FAIL) {
    result = simpl_name_FAIL;
    return Next::keep;
  } else if (b == simpl_name_infinity) {
    if (integer_is_zero(x)) kernel_error(infinity_to_zero);
    infinity_seen = true;
  } else if (type == PROD) {
    next = prod_base(i, b, x);
  } else if (type == SUM) {
    next = sum_base(i, b, x);
  } else if (is_relation_type(type)) {
    // The coefficient goes in front, so that the procedure sees every factor.
    if (coef.value) {
      e = dag_insert_gap(e, 0, 2);
      set_pair(e, 1, simpl_simplify(coef.value), int_one());
    }
    result = relation_in_pairs(e, "simpl/", "reloprod");
    return Next::keep;
  } else if (type == SET) {
    kernel_error(sets_in_product);
  }
  if (next == Next::keep && integer_is_zero(e.op(i + 1))) {
    coef.absorb_one();
    return delete_pair(i);
  }
  return next;
}

// Step 1 and the scan; false when a rule decided the product (see result).
bool ProdScan::scan() {
  std::uint32_t len = e.length();
  if ((len & 1u) == 0) kernel_error(invalid_terms_in_product);
  for (std::uint32_t i = 1; i + 1 < len; i += 2) {
    if (e[i] == 0 || e[i + 1] == 0) kernel_error(invalid_terms_in_product);
    Dag b = simpl_simplify(e.op(i));
    Dag x = simpl_simplify(e.op(i + 1));
    // A pair is a power with a numeric exponent; any other exponent makes it a POWER factor.
    if (!dag_is_number(x)) {
      b = simpl_simplify(new_dag3(TAG_POWER, b.ref, x.ref));
      x = int_one();
    }
    set_pair(e, i, b, x);
  }
  for (std::uint32_t i = 1; i + 1 < e.length();) {
    Next next = scan_pair(i);
    if (result) return false;
    if (next == Next::keep) i += 2;
  }
  return true;
}

// Equal bases (by address) add their exponents; true when any pair merged.
bool merge_bases(Dag e) {
  bool merged = false;
  for (std::uint32_t i = 1; i + 1 < e.length(); i += 2) {
    for (std::uint32_t j = i + 2; j + 1 < e.length();) {
      if (e[j] != e[i]) {
        j += 2;
        continue;
      }
      e.set_op(i + 1, number_add(e.op(i + 1), e.op(j + 1)));
      dag_delete_pair(e, j);
      merged = true;
    }
  }
  return merged;
}

bool is_minus_one_to_half(Dag b, Dag x) { return integer_is_minus_one(b) && is_one_half(x); }

// Step 6: I, complex numbers and one complex divisor move into the coefficient.
void absorb_complex_factors(Dag e, Coefficient& coef) {
  bool divided = false;
  for (std::uint32_t i = e.length() - 2; i >= 1; i -= 2) {
    Dag b = e.op(i);
    Dag x = e.op(i + 1);
    if (is_minus_one_to_half(b, x)) {
      dag_delete_pair(e, i);
      if (!coef.value)
        coef.value = simpl_imaginary_unit;
      else if (is_float(coef.value))
        coef.value = simpl_simplify(new_dag3(TAG_SUM, simpl_imaginary_unit.ref, simpl_simplify(coef.value).ref));
      else
        coef.value = complex_multiply(coef.value, simpl_imaginary_unit);
    } else if (simpl_is_complex_number(b) && integer_is_one(x)) {
      dag_delete_pair(e, i);
      coef.value = coef.value ? complex_multiply(coef.value, b) : b;
    } else if (simpl_is_complex_number(b) && integer_is_minus_one(x) && !divided) {
      divided = true;
      dag_delete_pair(e, i);
      coef.value = coef.value ? complex_divide(coef.value, b) : complex_power_int(b, -1);
    }
    if (i < 3) break;
  }
}

// The product of pairs e with a complex coefficient c in front.
Dag with_complex_front(Dag e, Dag c) {
  Dag front = e.length() >= 3 ? dag_insert_gap(e, 0, 2) : new_dag3(TAG_PROD, 0, 0);
  if (c == simpl_imaginary_unit) {
    set_pair(front, 1, int_minus_one(), simpl_one_half);
    return simpl_enter(front);
  }
  if (c.length() == 3) {  // c*I: the product carries I, the sum the real factor
    set_pair(front, 1, int_minus_one(), simpl_one_half);
    return simpl_simplify(new_dag3(TAG_SUM, simpl_enter(front).ref, c[2]));
  }
  set_pair(front, 1, c, int_one());
  return simpl_enter(front);
}

}  // namespace

Dag simplify_prod(Dag e) {
  ProdScan scan{e, {}, false, {}};
  for (;;) {
    scan.infinity_seen = false;
    if (!scan.scan()) return scan.result;
    e = scan.e;

    // 3. Infinity.
    if (scan.infinity_seen) {
      if (scan.coef.is_zero()) kernel_error(zero_times_infinity);
      std::uint32_t first = 0;
      bool negative = false;
      for (std::uint32_t i = 1; i + 1 < e.length();) {
        if (e.op(i) != simpl_name_infinity) {
          i += 2;
          continue;
        }
        bool neg = number_is_negative(e.op(i + 1));
        if (first == 0) {
          first = i;
          negative = neg;
          i += 2;
        } else {
          if (neg != negative) kernel_error(infinity_cancellation);
          dag_delete_pair(e, i);
        }
      }
      e.set_op(first + 1, negative ? int_minus_one() : int_one());
    }

    // 4. A zero coefficient: a list factor takes it as its list of zeros, else the product is 0.
    if (scan.coef.is_zero()) {
      std::uint32_t list_at = 0;
      for (std::uint32_t i = 1; i + 1 < e.length() && list_at == 0; i += 2)
        if (e.op(i).type() == LIST && integer_is_one(e.op(i + 1))) list_at = i;
      if (list_at == 0) return int_zero();
      e.set_op(list_at, simpl_list_scale(e.op(list_at), int_zero()));
      scan.coef.value = Dag();
    }

    // 5. Equal bases; after a merge the whole product is simplified again.
    if (!merge_bases(e)) break;
  }

  // 6. Complex factors.
  Coefficient& coef = scan.coef;
  if (e.length() >= 3) absorb_complex_factors(e, coef);

  // 7. A coefficient 1 is no coefficient.
  if (coef.value && integer_is_one(coef.value)) coef.value = Dag();

  // 8. The canonical form.
  std::uint32_t pairs = (e.length() - 1) / 2;
  if (pairs == 0) return coef.value ? simpl_simplify(coef.value) : int_one();
  bool lone_base = pairs == 1 && integer_is_one(e.op(2));
  if (!coef.value) return lone_base ? e.op(1) : simpl_enter(e);
  Dag c = simpl_simplify(coef.value);
  if (dag_is_number(c)) {
    Dag rest = lone_base ? e.op(1) : simpl_enter(e);
    return simpl_simplify(new_dag3(TAG_SUM, rest.ref, c.ref));
  }
  return with_complex_front(e, c);
}
