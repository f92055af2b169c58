// The two ways of long division behind integer_divide_inplace, with its contract: s becomes the
// remainder (the dividend's sign, zero INTPOS), q (optional) the normalised quotient.
#pragma once

#include <cstdint>

#include "kernel/core/dag.h"

// Trial quotients from the top words, one subtraction step after another.
Dag integer_classic_divide_inplace(Dag s, Dag d, Dag q);

// Division by a Newton reciprocal over the fast products, for long divisors and quotients.
bool integer_reciprocal_division_applies(std::uint32_t dividend_words, std::uint32_t divisor_words);
Dag integer_reciprocal_divide_inplace(Dag s, Dag d, Dag q);

// Lehmer's step on magnitudes u >= v (fresh, unshared integers rewritten in place; v of at least
// eight words and at most one word shorter): (u, v) becomes (A u + B v, C u + D v), the cofactors
// stored at cofactors[0..3] when given. False, with nothing changed, when the leading words give
// no certain quotient.
bool integer_lehmer_step(Dag u, Dag v, std::int64_t* cofactors);
constexpr std::uint32_t LEHMER_MIN_WORDS = 8;  // the leading words Lehmer's step reads

// Replaces a >= b (magnitudes; the objects themselves are not changed) by a pair of the same gcd
// whose smaller member has at most integer_thresholds.half_gcd_words words, by the recursive
// half-gcd.
void integer_half_gcd_reduce(Dag* a, Dag* b);
