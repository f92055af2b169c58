// The sparse product of two polynomials with integer coefficients: exponents packed in machine
// words, coefficients in machine words until they overflow, DAGs made only for result terms.
#pragma once

#include "kernel/core/dag.h"

// Which operand's terms run in the outer loop, and so which term of a product comes first.
enum class SparseOuter { first, shorter };

// The simplified product of the SUMs a and b, with its terms in the order the term-by-term
// multiplication gives them, or null when the operands are not polynomials in names and table
// references with integer coefficients, or when the result is one the term-by-term way must
// build (more terms than a SUM holds; few terms out of a product long enough to be folded).
// `folded`: the term-by-term way would have built the product in several pieces.
Dag sparse_product(Dag a, Dag b, SparseOuter outer, bool folded);
// The simplified n-th power of the SUM base by the multinomial formula, or null when the base
// is not such a polynomial, the expansion is very long before like terms merge, or the result
// is short (its order is the one repeated products give) or longer than a SUM holds.
Dag sparse_power(Dag base, std::int64_t n);
