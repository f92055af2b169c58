// The numbers' error texts, in one place.
#pragma once

#include "kernel/core/messages.h"

namespace number_messages {
// Being inline constexpr, each text is one object shared by every source file that includes this
// header.
inline constexpr const char* too_large_in_context = "integer too large in context";
using core_messages::object_too_large;
// The integer division text, which integer_divrem raises for a zero divisor; the floating-point
// one below is worded differently, so code that compares texts must tell them apart.
inline constexpr const char* division_by_zero = "division by zero";
// Belongs to integer_scale10, while the rounding text that follows belongs to
// integer_scale10_round; integer_isqrt calls both.
inline constexpr const char* overflow_in_shifting = "overflow in shifting";
inline constexpr const char* overflow_in_rounding = "overflow in rounding";
inline constexpr const char* not_a_number = "number expected";
inline constexpr const char* negative_factorial = "factorial of a negative integer";
inline constexpr const char* digits_not_positive = "Digits has to be an integer greater than 0";
inline constexpr const char* division_by_zero_float = "Division by 0.0";
inline constexpr const char* evalf_of_hfarray = "evalf of HFARRAY not implemented yet";
inline constexpr const char* big_endian = "machine is big endian but Orvex was not compiled as such";
// Unlike the plain texts around it this is a printf format: the caller must pass a string, a
// double and an int, in that order, or the output is undefined.
inline constexpr const char* ieee_failure_format = "IEEE Math: %s, %g, %d, ";
// The hypergeometric series.
inline constexpr const char* hypergeom_first_list = "first argument of hypergeom must be a list";
inline constexpr const char* hypergeom_second_list = "second argument of hypergeom must be a list";
inline constexpr const char* hypergeom_terms = "optional fourth argument must be a positive integer";
inline constexpr const char* hypergeom_numerator = "non-numeric numerator";
inline constexpr const char* hypergeom_denominator = "non-numeric denominator";
inline constexpr const char* hypergeom_argument = "hypergeom argument (third) must be numeric";
inline constexpr const char* hypergeom_divergent = "series is divergent";
// A separate text from the lack-of-convergence one below, so the two endings can be told apart by
// message.
inline constexpr const char* hypergeom_no_convergence = "Too many iterations without convergence";
inline constexpr const char* hypergeom_lack_of_convergence = "hypergeom: lack of convergence";
// The polynomial root finder.
inline constexpr const char* roots_leading_zero = "0 leading coefficient";
inline constexpr const char* roots_too_extreme = "evalhf_polynom: values too extreme, normalize coefficients";
}  // namespace number_messages
