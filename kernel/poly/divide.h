// Exact polynomial division.
#pragma once

#include "kernel/core/dag.h"

// The quotient a/b when b divides a exactly (a numeric b always does), else null. Both are
// expanded polynomials; b = 0 is "division by zero".
Dag poly_divide(Dag a, Dag b);
// Exact division without the content split: true with *quotient set, or false.
bool poly_divide_exact(Dag a, Dag b, Dag* quotient);
