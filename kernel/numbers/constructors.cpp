// Constructors of the storage manager that need number arithmetic: new_float and prod_merge.
#include "kernel/core/errors.h"
#include "kernel/numbers/digits.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/messages.h"
#include "kernel/numbers/rational.h"

using namespace numbers_detail;

Dag new_float(Dag mantissa, Dag exponent) {
  std::int64_t e = integer_to_int(exponent);
  std::int64_t d = integer_ndigits(mantissa);
  // The digit count of the mantissa plus the size of the exponent must fit in 32 bits; the 64-bit
  // sums cannot wrap. A 5-digit mantissa with exponent 2147483645 gives 2147483650, above
  // 2147483647, and is refused.
  if ((e > 0 && e + d > INT32_MAX) || (e < 0 && d - e > INT32_MAX))
    kernel_error(number_messages::too_large_in_context);
  return new_dag3(TAG_FLOAT, mantissa.ref, exponent.ref);
}

namespace {

// Index of the pair whose base is `base` among the first `pairs` pairs of a PROD, or 0.
std::uint32_t find_base(Dag prod, std::uint32_t pairs, Dag base) {
  // Bases sit at odd indices, each followed by its exponent. Index 0 is the header, so 0 is free
  // to mean absent. Bases match by reference alone, not by structure.
  for (std::uint32_t i = 1; i < 1 + 2 * pairs; i += 2)
    if (prod[i] == base.ref) return i;
  return 0;
}

}  // namespace

Dag prod_merge(Dag a, Dag b) {
  bool a_number = dag_is_number(a), b_number = dag_is_number(b);
  if (a_number && b_number) return number_multiply(a, b);
  if (a_number || b_number) {
    Dag c = a_number ? a : b, e = a_number ? b : a;
    // The coefficients are multiplied to avoid nesting a sum: 3 times 2*x becomes the single term
    // x with coefficient 6.
    if (e.shape() == SHAPE_ONE_TERM_SUM) return new_dag3(TAG_SUM, e[1], number_multiply(c, e.op(2)).ref);
    return new_dag3(TAG_SUM, e.ref, c.ref);
  }
  bool a_prod = a.tag() == TAG_PROD, b_prod = b.tag() == TAG_PROD;
  if (a_prod && b_prod) {
    std::uint32_t a_pairs = (a.length() - 1) / 2, b_pairs = (b.length() - 1) / 2;
    std::uint32_t length = a.length();
    // Counts the bases of b missing from a, so the result is allocated at its exact length.
    for (std::uint32_t j = 1; j < 1 + 2 * b_pairs; j += 2)
      if (find_base(a, a_pairs, b.op(j)) == 0) length += 2;
    if (length > DAG_MAX_LENGTH) kernel_error(number_messages::object_too_large);
    // Made whole first, so that an error in an exponent sum leaves a well-formed PROD behind.
    Dag r = new_dag_zeroed(length, TAG_PROD);
    for (std::uint32_t i = 1; i < a.length(); ++i) r[i] = a[i];
    std::uint32_t next = a.length();
    for (std::uint32_t j = 1; j < 1 + 2 * b_pairs; j += 2) {
      std::uint32_t i = find_base(a, a_pairs, b.op(j));
      if (i != 0) {
        // The pairs of a keep their indices in r, so an index found in a is valid here. For x^2*y
        // times x^3*z, x gets exponent 5 and z goes to index 5 of a length-7 PROD. An exponent sum
        // of 0 stays as a pair.
        r[i + 1] = number_add(r.op(i + 1), b.op(j + 1)).ref;
      } else {
        r[next] = b[j];
        r[next + 1] = b[j + 1];
        next += 2;
      }
    }
    return r;
  }
  if (a_prod || b_prod) {
    Dag prod = a_prod ? a : b, e = a_prod ? b : a;
    std::uint32_t i = find_base(prod, (prod.length() - 1) / 2, e);
    if (i != 0) {
      // Works on a copy, leaving the operand's own exponent unchanged.
      Dag r = dag_copy(prod);
      r[i + 1] = number_add(prod.op(i + 1), make_integer(1)).ref;
      return r;
    }
  }
  // Nothing is flattened here: a PROD that lacks the other operand as a base becomes a base
  // itself, with exponent 1.
  Dag one = make_integer(1);
  return new_dag5(TAG_PROD, a.ref, one.ref, b.ref, one.ref);
}
