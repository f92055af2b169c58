// Helpers shared by the simplifier's rules: messages, number tests, exact complex arithmetic.
#pragma once

#include <cstdint>

#include "kernel/core/dag.h"
#include "kernel/numbers/float.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/messages.h"
#include "kernel/numbers/rational.h"
#include "kernel/simpl/complex.h"
#include "kernel/simpl/simplify.h"

// The simplifier's error texts, in one place.
namespace simpl_messages {
inline constexpr const char* invalid_types_in_sum = "invalid types in sum";
inline constexpr const char* zero_times_infinity = "0*infinity is undefined";
inline constexpr const char* infinity_cancellation = "invalid cancellation of infinity";
inline constexpr const char* sets_in_sum = "use union and minus for sets";
inline constexpr const char* list_lengths_differ = "adding lists of different length";
inline constexpr const char* row_plus_column = "adding a row list to a column list";
inline constexpr const char* invalid_terms_in_product = "invalid terms in product";
inline constexpr const char* zero_to_zero = "0^0 is undefined";
inline constexpr const char* infinity_to_zero = "infinity^0 is undefined";
inline constexpr const char* sets_in_product = "use intersect for sets";
inline constexpr const char* non_algebraic_base = "non-algebraic base in a power";
inline constexpr const char* non_algebraic_exponent = "non-algebraic exponent";
inline constexpr const char* power_types_must_match =
    "non-algebraic terms in a power must be of the same type";
inline constexpr const char* power_types_should_match =
    "non algebraic terms in power should be of the same type";
inline constexpr const char* simplbool_internal = "simplbool";
inline constexpr const char* factorial_one_argument = "factorial only takes one argument";
inline constexpr const char* factorial_negative = "the argument to factorial should be non-negative";
inline constexpr const char* invalid_series_substitution = "invalid substitution in series";
inline constexpr const char* no_rule_for_type = "%s structures cannot be simplified";
}  // namespace simpl_messages

// The rules' own helpers.
namespace simpl {

// ---- Small integers by value ----
inline Dag int_zero() { return make_integer(0); }
inline Dag int_one() { return make_integer(1); }
inline Dag int_minus_one() { return make_integer(-1); }

// Integers of at most two digit words (magnitude below 10^8) fit machine arithmetic everywhere.
inline bool integer_is_small(Dag x) { return dag_is_integer(x) && x.length() <= 3; }
inline bool integer_is_odd(Dag x) { return (x[1] & 1u) != 0; }  // base 10000 is even
inline std::uint32_t integer_mod4(Dag x) { return x[1] & 3u; }   // of the magnitude
inline bool is_rational(Dag x) { return x.type() == RATIONAL; }
inline bool is_float(Dag x) { return x.type() == FLOAT; }
inline Dag rational_numerator(Dag x) { return x.op(1); }
inline Dag rational_denominator(Dag x) { return x.op(2); }
inline bool is_one_half(Dag x) {
  return is_rational(x) && integer_is_one(x.op(1)) && integer_equals_int(x.op(2), 2);
}
inline bool float_is_zero(Dag x) { return is_float(x) && integer_is_zero(x.op(1)); }

// x * y and x + y that keep exact zeros and ones out of the arithmetic, so that a float is never
// multiplied by an exact 1 or added to an exact 0.
Dag mul_exact_aware(Dag x, Dag y);
Dag add_exact_aware(Dag x, Dag y);

// ---- Library procedures ----
Dag evalf_power(Dag base, Dag exponent);  // "evalf/power" on (base, exponent), simplified
// The relation rule shared by sums and products: the pairs of d (the live ones, from position 1)
// go to the library procedure prefix+name, or, while a procedure with local references is
// being simplified, d itself comes back unentered.
Dag relation_in_pairs(Dag d, const char* prefix, const char* name);

// ---- Rules of the types this file's helpers serve ----
Dag simplify_boolean(Dag e);   // AND, NOT, OR
Dag simplify_set(Dag e);
Dag simplify_function(Dag e);
Dag simplify_series(Dag e);
Dag simplify_float(Dag e);     // a float with mantissa 0 is the integer 0
// The statements: ASSIGN, FOR, IF and STATSEQ have their own; READ, SAVE and STOP only
// simplify their operands.
Dag simplify_assign(Dag e);
Dag simplify_for(Dag e);
Dag simplify_if(Dag e);
Dag simplify_statseq(Dag e);
Dag simplify_plain_statement(Dag e);
// Simplifies every non-zero operand word of e in place (head to last word).
void simplify_operand_words(Dag e);

// Types that may not stand as a term of a sum or a factor of a product.
inline bool is_non_arithmetic_type(std::uint32_t t) {
  return t == STRING || t == AND || t == NOT || t == OR || t == EXPSEQ || t == RANGE ||
         t >= HFARRAY || t == 0;
}
inline bool is_relation_type(std::uint32_t t) { return t >= EQUATION && t <= LESSTHAN; }

}  // namespace simpl
