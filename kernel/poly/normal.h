// The normal form of rational expressions and the coefficient/numerator/denominator split.
#pragma once

#include "kernel/core/dag.h"

struct NumDen {
  Dag coefficient;
  Dag numerator;
  Dag denominator;
};
// e split into a numeric coefficient, a numerator and a denominator, each simplified
// ("invalid arguments to normal/numden" for non-integer exponents).
NumDen poly_numden(Dag e);
// The normal form of e; with expanded, numerator and denominator expanded by "normal/expanded".
Dag poly_normal(Dag e, bool expanded);
// The common monomial factor of the terms of a SUM and the cofactor.
struct Split2 {
  Dag first;
  Dag second;
};
Split2 common_monomial(Dag p);
// The signed integer content part and the primitive part of a SUM.
Split2 poly_icontsign(Dag p);
