// Coefficients and degrees read straight from the canonical sums and products.
#pragma once

#include <cstdint>

#include "kernel/core/dag.h"

// The degree (leading) or lowest degree of p in vars (one expression or an EXPSEQ): an integer,
// infinity, -infinity or FAIL. Degree sums beyond a machine integer are "integer too large in
// context".
Dag poly_degree(Dag p, Dag vars, bool leading);
// The coefficient of x^n in p, simplified; p need not be expanded.
Dag poly_coeff(Dag p, Dag x, std::int32_t n);
// The leading (trailing) coefficient of p in vars; *monomial (when given) gets the matching
// monomial, simplified.
Dag lcoeff_tcoeff(bool leading, Dag p, Dag vars, Dag* monomial);
